/*
 * Turns configuration texts into plain values. ReadIniConfig lets IniFile parse the whole text,
 * copies the language and version keys over the defaults of StartSettings, and goes on to the
 * display keys only while the ones they depend on are there; an early return hands back what is
 * filled so far. ParseIniMode and ReadStartIni walk their text with a position that ReadNumber
 * moves forward only on success.
 */
#include "app/start_config.h"

namespace {

// Reads an optionally signed decimal number at `pos` after blanks; false
// when there is none (pos unchanged).
bool ReadNumber(std::string_view s, size_t& pos, int32_t& out) {
    size_t p = pos;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
        ++p;
    const size_t start = p;
    if (p < s.size() && (s[p] == '-' || s[p] == '+'))
        ++p;
    const size_t digits = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9')
        ++p;
    // Blanks or a sign without a digit are no number; since only `p` has moved, the caller still
    // stands before them.
    if (p == digits)
        return false;
    out = LeadingNumber(s.substr(start, p - start));
    pos = p;
    return true;
}

} // namespace

// "1024x768x32" fills width, height and depth and leaves refresh 0; in "1024x768x32x60:0" the ':'
// is never looked at. Blanks may stand before a number but not before an 'x': "1024 x768" gives
// the width alone.
DisplayModeRecord ParseIniMode(std::string_view value) {
    DisplayModeRecord mode;
    mode.valid = 1;
    int32_t* fields[4] = {&mode.width, &mode.height, &mode.depth, &mode.refresh};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= value.size() || value[pos] != 'x')
                break;
            ++pos;
        }
        if (!ReadNumber(value, pos, *fields[i]))
            break;
    }
    return mode;
}

StartSettings ReadIniConfig(std::string_view text, const std::vector<StartDisplayDevice>& devices) {
    IniFile ini;
    ini.Parse(text);
    StartSettings s;
    // A missing or empty Country keeps the default letter; the check also guards the access to the
    // first character.
    if (const auto country = ini.Get("LANGUAGE", "Country"); country && !country->empty())
        s.languageLetter = (*country)[0];
    if (const auto version = ini.Get("Version", "Version")) {
        s.version = *version;
        s.saveHeader = "MRD - Version  " + *version;
    }
    s.codePage = ini.GetInt("LANGUAGE", "CodePage", 0);
    s.charSet = ini.GetInt("LANGUAGE", "CharSet", -1);
    s.font = ini.Get("LANGUAGE", "Font").value_or("");
    s.fontAlternative = ini.Get("LANGUAGE", "FontAlternative").value_or("");

    const auto stdDev = ini.Get("DISPLAY", "StdDev");
    // Without StdDev no other display key is read, TextureStages included.
    if (!stdDev)
        return s;
    const int32_t index = LeadingNumber(*stdDev);
    if (const auto stages = ini.Get("DISPLAY", "TextureStages"); stages && LeadingNumber(*stages) < 2)
        s.textureStagesLimit = true;
    const auto name = ini.Get("DISPLAY", "Device" + std::to_string(index));
    if (!name || devices.empty())
        return s;
    // The device at the index when it bears the name (an index outside the
    // list is no device), else the first that does.
    const StartDisplayDevice* chosen = nullptr;
    if (index >= 0 && size_t(index) < devices.size() && devices[size_t(index)].name == *name)
        chosen = &devices[size_t(index)];
    // The null test in the condition skips the loop when the index already matched and ends it at
    // the first device of that name.
    for (size_t i = 0; chosen == nullptr && i < devices.size(); ++i)
        if (devices[i].name == *name)
            chosen = &devices[i];
    if (chosen == nullptr)
        return s;
    s.deviceChosen = true;
    s.deviceGuid = chosen->guid;
    for (int32_t n = 0; n < kMaxIniModes; ++n) {
        // The keys use the ini's own index even when the device was found at another place in the
        // list. The first missing number ends the modes: with Mode0, Mode1 and Mode3 present, two
        // are read.
        const auto mode = ini.Get("DISPLAY", std::to_string(index) + ":Mode" + std::to_string(n));
        if (!mode)
            break;
        s.modes.push_back(ParseIniMode(*mode));
    }
    return s;
}

std::vector<std::string> ReadStartIni(std::string_view text) {
    std::vector<std::string> screens;
    enum class Section { None, Intros, StartScreens } section = Section::None;
    size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' ||
                                     text[pos] == '\n' || text[pos] == '\v' || text[pos] == '\f'))
            ++pos;
    };
    for (;;) {
        skipBlanks();
        if (pos >= text.size())
            break;
        // A word of at most 199 characters; a longer one goes on as the next.
        const size_t start = pos;
        while (pos < text.size() && pos - start < 199 && text[pos] != ' ' && text[pos] != '\t' &&
               text[pos] != '\r' && text[pos] != '\n' && text[pos] != '\v' && text[pos] != '\f')
            ++pos;
        const std::string word(text.substr(start, pos - start));
        int32_t number = 0;
        size_t after = pos;
        skipBlanks();
        after = pos;
        // A number is tried after every word, section marks included, and need not end at a blank:
        // inside the section, "a 12b 3" gives the screens "a 12" and "b 3". A word with no number
        // after it gets 0.
        if (!ReadNumber(text, after, number))
            number = 0;
        else
            pos = after;
        if (word == "[Intros]")
            section = Section::Intros;
        else if (word == "[StartScreens]")
            section = Section::StartScreens;
        else if (word == "[/Intros]" || word == "[/StartScreens]")
            section = Section::None;
        else if (section == Section::StartScreens)
            screens.push_back(word + " " + std::to_string(number));
    }
    return screens;
}
