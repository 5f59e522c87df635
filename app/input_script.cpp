/*
 * Turns the text of an input script into a list of InputLine steps and stops at the first line it
 * cannot accept. ParseInputScript cuts the text into lines, SplitWords cuts each line into words,
 * and the first word picks the branch that checks the rest and fills the fields a to d, text and
 * held. The meaning of those fields depends on the kind. The name lookups report an unknown button
 * or key as 0, which the checks treat as an error. Nothing is played here; the result is only data
 * for the caller.
 */
#include "app/input_script.h"

#include "platform/video/window.h"

#include <charconv>

namespace {

// The line's words; a word in double quotes keeps its blanks, a backslash
// before a quote or a backslash stands for that character. False for an
// unclosed quote.
bool SplitWords(std::string_view line, std::vector<std::string>& words) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        // A quote opens a quoted word only at the start of a word; in the middle of a bare word it
        // is an ordinary character. The word ends at the closing quote, so "a"b gives the two
        // words a and b.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // Any other backslash is kept as written, so a path such as "C:\maps" needs no
                // doubling.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    word += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    word += line[i++];
                }
            }
            if (!closed)
                return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
}

// The whole word must be the number: 10x, +5 and an empty word fail. out may already be changed
// when the range check fails, so it counts only after true.
bool Int(const std::string& s, int32_t& out, int32_t low, int32_t high) {
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return error == std::errc() && end == s.data() + s.size() && out >= low && out <= high;
}

int32_t ButtonCode(const std::string& s) {
    return s == "left" ? 1 : s == "right" ? 3 : 0;
}

constexpr int32_t kLargestCoordinate = 65535;

// The words after a line's fixed ones: a button (when `button` is given)
// and the keys held, "shift", "ctrl" and "alt", each at most once, in any
// order.
bool Trailing(const std::vector<std::string>& w, size_t from, int32_t* button, uint16_t& held) {
    for (size_t i = from; i < w.size(); ++i) {
        const uint16_t key = w[i] == "shift"  ? plat::kShift
                             : w[i] == "ctrl" ? plat::kCtrl
                             : w[i] == "alt"  ? plat::kAlt
                                              : 0;
        if (key != 0) {
            if (held & key)
                return false;
            held = uint16_t(held | key);
        } else if (button && *button == 0 && ButtonCode(w[i]) != 0) {
            *button = ButtonCode(w[i]);
        } else {
            // Reached for an unknown word, a second button, or a button where the verb takes none.
            return false;
        }
    }
    return true;
}

} // namespace

int32_t ScriptKeyCode(std::string_view name) {
    struct Named {
        std::string_view name;
        int32_t key;
    };
    static constexpr Named kKeys[] = {
        {"escape", plat::vk::kEscape}, {"enter", plat::vk::kReturn},  {"space", plat::vk::kSpace},
        {"tab", plat::vk::kTab},       {"shift", plat::vk::kShift},   {"ctrl", plat::vk::kControl},
        {"up", plat::vk::kUp},         {"down", plat::vk::kDown},     {"left", plat::vk::kLeft},
        {"right", plat::vk::kRight},   {"delete", plat::vk::kDelete}, {"backspace", plat::vk::kBack},
    };
    for (const Named& k : kKeys)
        if (k.name == name)
            return k.key;
    // Letters and digits use their ASCII codes as virtual-key codes, letters in upper case, so a
    // gives 65.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return 'A' + (name[0] - 'a');
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return name[0];
    // The lone letter f has already been taken above. For f12, n is 12 and the result is kF1 + 11;
    // f13 and f1x give 0.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int32_t n = 0;
        auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        if (error == std::errc() && end == name.data() + name.size() && n >= 1 && n <= 12)
            return plat::vk::kF1 + n - 1;
    }
    return 0;
}

bool ParseInputScript(std::string_view text, std::vector<InputLine>& lines, std::string& error) {
    // On a bad line, lines keeps the steps read before it, so a caller must look at the result
    // before using them.
    lines.clear();
    if (text.size() > kMaxInputScriptSize) {
        error = "the script is larger than " + std::to_string(kMaxInputScriptSize) + " bytes";
        return false;
    }
    int32_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // The view moves past the line break before the line is checked, so the continue below
        // cannot loop on the same line. A last line without a break takes the rest.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        std::vector<std::string> w;
        // Gives false so that a branch can report and leave in one statement. At most 80 bytes of
        // the line are shown, with control characters as blanks to keep the message on one line.
        const auto bad = [&](const std::string& why) {
            std::string shown(raw.substr(0, 80));
            // Without the cast, bytes above 0x7F would be negative where char is signed and would
            // be blanked as well.
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20)
                    c = ' ';
            error = "line " + std::to_string(number) + ": " + why + ": " + shown;
            return false;
        };
        if (!SplitWords(raw, w))
            return bad("a quote is not closed");
        if (w.empty() || w[0][0] == '#')
            continue;
        InputLine l;
        l.line = number;
        const std::string& verb = w[0];
        const size_t n = w.size();
        // Reads two words without looking at the count, so callers test n first.
        const auto point = [&](size_t at) {
            return Int(w[at], l.a, 0, kLargestCoordinate) && Int(w[at + 1], l.b, 0, kLargestCoordinate);
        };
        if (verb == "wait") {
            l.kind = InputLine::Kind::Wait;
            if (n != 2 || !Int(w[1], l.a, 0, 10'000'000))
                return bad("wait takes a number of frames");
        } else if (verb == "mouse") {
            l.kind = InputLine::Kind::Mouse;
            if (n < 3 || !point(1) || !Trailing(w, 3, nullptr, l.held))
                return bad("mouse takes X Y [shift] [ctrl]");
        } else if (verb == "down" || verb == "up") {
            l.kind = verb == "down" ? InputLine::Kind::Down : InputLine::Kind::Up;
            if (n < 2 || (l.a = ButtonCode(w[1])) == 0 || !Trailing(w, 2, nullptr, l.held))
                return bad(verb + " takes left or right [shift] [ctrl]");
        } else if (verb == "click") {
            l.kind = InputLine::Kind::Click;
            if (n < 3 || !point(1) || !Trailing(w, 3, &l.c, l.held))
                return bad("click takes X Y [left|right] [shift] [ctrl]");
            // A click without a button name is a left click: click 512 384 shift gives a 512, b
            // 384, c 1 and held kShift. tile leaves c at 0 instead, meaning no button.
            if (l.c == 0)
                l.c = 1;
        } else if (verb == "wheel") {
            l.kind = InputLine::Kind::Wheel;
            if (n != 2 || !Int(w[1], l.a, -100, 100) || l.a == 0)
                return bad("wheel takes a number of steps from -100 to 100, not 0");
        } else if (verb == "key") {
            l.kind = InputLine::Kind::Key;
            if (n < 2 || (l.a = ScriptKeyCode(w[1])) == 0 || !Trailing(w, 2, nullptr, l.held))
                return bad("key takes a key name (escape, enter, space, tab, shift, ctrl, up, down, left, "
                           "right, delete, backspace, f1..f12, a..z, 0..9) and [shift] [ctrl]");
        } else if (verb == "hold" || verb == "release") {
            // A key held down over the lines between, as a player keeps it.
            l.kind = verb == "hold" ? InputLine::Kind::Hold : InputLine::Kind::Release;
            if (n != 2 || (l.a = ScriptKeyCode(w[1])) == 0)
                return bad(verb + " takes a key name");
        } else if (verb == "text") {
            l.kind = InputLine::Kind::Text;
            if (n != 2)
                return bad("text takes one quoted text");
            l.text = w[1];
        } else if (verb == "press") {
            l.kind = InputLine::Kind::Press;
            // The first form needs characters on both sides of the double colon: in
            // FE_Main::EndlessGame it stands at 7, and 7 + 2 is less than the length of 20.
            if (n == 2 && w[1].find("::") != std::string::npos && w[1].find("::") > 0 &&
                w[1].find("::") + 2 < w[1].size()) {
                l.text = w[1];
            } else if (n == 3 && !w[1].empty() && Int(w[2], l.a, 0, 100000)) {
                l.text = w[1];
                l.byNumber = true;
            } else {
                return bad("press takes CLASS::HANDLER or LAYOUT N");
            }
        } else if (verb == "tile") {
            l.kind = InputLine::Kind::Tile;
            if (n < 3 || !point(1) || !Trailing(w, 3, &l.c, l.held))
                return bad("tile takes X Y [left|right] [shift] [ctrl]");
        } else if (verb == "news") {
            // The game hears of an event as the simulation tells it.
            l.kind = InputLine::Kind::News;
            if (n != 5 || !Int(w[1], l.a, 0, 14) || !Int(w[2], l.b, -1, kLargestCoordinate) ||
                !Int(w[3], l.c, -1, kLargestCoordinate) || !Int(w[4], l.d, -1, 0x7FFFFFFF))
                return bad("news takes KIND X Y VALUE");
        } else if (verb == "screenshot" || verb == "dump") {
            l.kind = verb == "dump" ? InputLine::Kind::Dump : InputLine::Kind::Screenshot;
            // An empty pair of quotes is a word too, so the count alone would let an empty file
            // name through.
            if (n != 2 || w[1].empty())
                return bad(verb + " takes a file");
            l.text = w[1];
        } else if (verb == "during") {
            // Waits, keys, screenshots and dumps that follow play while the
            // next long operation (a generation, a load) runs.
            l.kind = InputLine::Kind::During;
            if (n != 1)
                return bad("during takes nothing");
        } else if (verb == "quit") {
            l.kind = InputLine::Kind::Quit;
            if (n != 1)
                return bad("quit takes nothing");
        } else {
            return bad("unknown line");
        }
        lines.push_back(std::move(l));
    }
    return true;
}
