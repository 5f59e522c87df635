/*
 * Keeps the player's settings, high scores and mission progress between runs as an XML file in the
 * configuration folder. At start ReadGameStatus copies the installation's file there if the player
 * has none, then parses it through StatusReader into the shared settings and high score table; a
 * file that does not parse is mined element by element and renamed out of the way. The reading
 * leaves two pieces of state behind: a flag that blocks later writing and a notice for the menu.
 * WriteGameStatus therefore belongs after ReadGameStatus, while PeekSavedDisplay works on its own
 * copies and touches none of this.
 */
#include "app/game_status.h"

#include "app/xdg_folders.h"
#include "files/xml.h"
#include "gameloop/game_log.h"
#include "gameloop/save_names.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kFileName = "GameStatus.xml";
// A settings file is small; anything larger is not one.
constexpr uint64_t kMaxFileSize = uint64_t(4) << 20;
// A damaged file's elements read one by one: a real file has a few dozen.
constexpr size_t kMaxSalvagedElements = 4096;
// The most damaged files kept beside each other.
constexpr uint32_t kMaxSetAside = 1000;

// The leading decimal number of a text as the C library's conversion reads
// it (blanks, a sign, digits, stopping at the first other character; 0
// when there is none), saturating at the ends of 64 bits.
int64_t LeadingInteger(const std::string& text) {
    size_t i = text.find_first_not_of(" \t\n\r\f\v");
    if (i == std::string::npos)
        return 0;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+')
        ++i;
    uint64_t value = 0;
    // A negative number may be one larger in magnitude, since the lowest 64-bit value has no
    // positive counterpart.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        // The test comes before the multiplication, so value never wraps. With value
        // 922337203685477580 and a positive limit, a digit 7 still fits and gives exactly the
        // limit, while a digit 8 saturates. Once at the limit, further digits leave it there.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    // Negating in unsigned arithmetic also covers the magnitude 2^63, which an int64_t cannot hold
    // before the sign is applied.
    return negative ? int64_t(0 - value) : int64_t(value);
}

// The 64-bit value is clamped before it is narrowed, so a huge number ends at a bound instead of
// wrapping: "99999999999" in 0 to 255 gives 255. Text without a number counts as 0 and is clamped
// too, so a screen height of "abc" becomes 240.
int32_t Clamped(const std::string& text, int32_t low, int32_t high) {
    const int64_t value = LeadingInteger(text);
    return int32_t(value < low ? low : value > high ? high : value);
}

// The leading decimal number, read the same way in every locale; not a
// number when the text has none.
float LeadingFloat(const std::string& text) {
    size_t i = text.find_first_not_of(" \t\n\r\f\v");
    if (i == std::string::npos)
        return std::numeric_limits<float>::quiet_NaN();
    const char* begin = text.data() + i;
    // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
    if (*begin == '+')
        ++begin;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (end == begin)
        return std::numeric_limits<float>::quiet_NaN();
    // On this error from_chars leaves value as it was, so the result is made by hand. An
    // overflowing "1e99" becomes infinity, which ClampedFloat then turns into its upper bound.
    if (error == std::errc::result_out_of_range)
        return *begin == '-' ? -std::numeric_limits<float>::infinity()
                             : std::numeric_limits<float>::infinity();
    return value;
}

// Not-a-number fails both comparisons below and would pass through unclamped, so it is replaced by
// the fallback first.
float ClampedFloat(const std::string& text, float low, float high, float otherwise) {
    const float value = LeadingFloat(text);
    if (std::isnan(value))
        return otherwise;
    return value < low ? low : value > high ? high : value;
}

// At most the given bytes, never ending inside a UTF-8 character.
std::string Capped(const std::string& text, size_t length) {
    if (text.size() <= length)
        return text;
    size_t end = length;
    // text[end] is the first byte to be dropped. While it is a continuation byte the cut lies
    // inside a character and moves back to that character's lead byte: the bytes 61 C3 A9 capped
    // at 2 give just 61.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The names the player typed are the interface's text (code page 1252); in
// the file they are UTF-8, which the XML reader requires: a byte above 0x7F
// written as it stands would make the whole file unreadable at the next
// start.
std::string FileText(const std::string& name) {
    return SaveFileNameOf(name);
}
// The cut comes after the conversion, so length counts bytes of the interface's text and not of
// the UTF-8 in the file. A length of npos keeps the whole name.
std::string InterfaceText(const std::string& value, size_t length) {
    return SaveNameOfFile(value).substr(0, length);
}

// to_chars ignores the locale, so the decimal point is a dot, as LeadingFloat expects. Ten
// significant digits are more than the nine a float needs to read back unchanged: 0.8f is written
// as 0.8000000119.
std::string FloatText(float value) {
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Applies the elements one by one, as the file's order leaves them.
class StatusReader {
public:
    // Both objects are held by reference and changed in place, so callers pass copies and take
    // them over only once the parse has succeeded.
    StatusReader(UserSettings& settings, HighscoreTable& table) : settings_(settings), table_(table) {}

    // Elements of other names, the root among them, are ignored. The same element may come many
    // times, as WriteDocument gives each setting its own; for a repeated attribute the last one
    // wins.
    void Element(const XmlNode& node) {
        const std::string& name = node.GetName();
        if (name == "DisplaySettings")
            Display(node);
        else if (name == "Skins")
            Skin(node);
        else if (name == "PlayerSettings")
            Player(node);
        else if (name == "Highscore")
            Highscore(node);
        else if (name == "Missions")
            Missions(node);
    }

private:
    // An attribute that is absent leaves its setting as it was, so a partial file keeps the
    // earlier values. Numbers are forced into their range here, since the file can be edited by
    // hand.
    void Display(const XmlNode& node) {
        DisplaySettings& d = settings_.display;
        for (const XmlAttribute& a : node.ReadAttributes()) {
            const std::string& n = a.Name();
            const std::string& v = a.Value();
            if (n == "ScreenHeight")
                d.ScreenHeight = Clamped(v, 240, 16384);
            else if (n == "ScreenWidth")
                d.ScreenWidth = Clamped(v, 320, 16384);
            else if (n == "ColorDepth")
                d.ColorDepth = Clamped(v, 16, 32);
            else if (n == "VSync")
                d.VSync = LeadingInteger(v) != 0;
            else if (n == "Refreshrate")
                d.Refreshrate = Clamped(v, 0, 1000);
            else if (n == "Gamma")
                d.Gamma = ClampedFloat(v, kMinGamma, kMaxGamma, 1.0f);
            else if (n == "SoundVolume")
                d.SoundVolume = ClampedFloat(v, 0.0f, 1.0f, 1.0f);
            else if (n == "MusicVolume")
                d.MusicVolume = Clamped(v, 0, kMaxMusicVolume);
            else if (n == "Cursor")
                d.Cursor = LeadingInteger(v) != 0;
        }
    }

    // The skin's name stays in the file's UTF-8, unlike the player's names, so it needs a cut that
    // respects character borders.
    void Skin(const XmlNode& node) {
        for (const XmlAttribute& a : node.ReadAttributes())
            if (a.Name() == "CurrentSkin")
                settings_.CurrentSkin = Capped(a.Value(), kMaxSettingsNameLength);
    }

    void Player(const XmlNode& node) {
        PlayerSettings& p = settings_.player;
        for (const XmlAttribute& a : node.ReadAttributes()) {
            const std::string& n = a.Name();
            const std::string& v = a.Value();
            if (n == "Playername")
                p.Playername = InterfaceText(v, kMaxSettingsNameLength);
            else if (n == "CompanyName")
                p.CompanyName = InterfaceText(v, kMaxSettingsNameLength);
            else if (n == "Color")
                p.Color = Clamped(v, 0, 255);
            else if (n == "Logo")
                p.Logo = Clamped(v, 0, 255);
            else if (n == "VehicleColor")
                p.VehicleColor = Clamped(v, 0, 255);
        }
    }

    // The values are gathered first because the attributes may come in any order and the row is
    // known only once Position is read. Missing points or time become 0 and a missing name becomes
    // empty.
    void Highscore(const XmlNode& node) {
        std::optional<int64_t> position;
        int64_t points = 0;
        int64_t time = 0;
        std::string name;
        for (const XmlAttribute& a : node.ReadAttributes()) {
            const std::string& n = a.Name();
            if (n == "Position")
                position = LeadingInteger(a.Value());
            else if (n == "Points")
                points = LeadingInteger(a.Value());
            else if (n == "Time")
                time = std::max<int64_t>(0, LeadingInteger(a.Value()));
            else if (n == "Name")
                name = InterfaceText(a.Value(), std::string::npos);
        }
        // The sign is tested before the unsigned comparison. An entry without a position or beyond
        // the table is dropped whole, so a file cannot make the table grow.
        if (!position || *position < 0 || uint64_t(*position) >= table_.Count())
            return;
        const size_t at = size_t(*position);
        table_.SetName(at, name);
        table_.SetPoints(at, points);
        table_.SetTime(at, time);
    }

    // An element that does not name the third set puts that set back to -1. With one set per
    // element, Mission_Set_3 must therefore come after the other two, or its value is lost again.
    void Missions(const XmlNode& node) {
        bool third = false;
        for (const XmlAttribute& a : node.ReadAttributes()) {
            for (size_t set = 0; set < 3; ++set) {
                if (a.Name() == "Mission_Set_" + std::to_string(set + 1)) {
                    settings_.missionProgress[set] = Clamped(a.Value(), -1, 9999);
                    third = third || set == 2;
                }
            }
        }
        if (!third)
            settings_.missionProgress[2] = -1;
    }

    UserSettings& settings_;
    HighscoreTable& table_;
};

// Writes one element with a single attribute on its own line, so that damage to it costs
// SalvageGameStatusText one setting and not a whole group.
void Line(XmlWriter& writer, const char* element, const char* attribute, const std::string& value) {
    XmlNode node(element);
    node.AddAttribute(XmlAttribute(attribute, value));
    writer.WriteIndent(1);
    writer.WriteNode(node);
    writer.WriteNewlines(1);
}

// The element and attribute names must match those StatusReader compares with, as a name it does
// not know is skipped without an error. A high score's Position is its row counted from 0.
void WriteDocument(XmlWriter& writer, const UserSettings& settings, const HighscoreTable& table) {
    const DisplaySettings& d = settings.display;
    const PlayerSettings& p = settings.player;
    writer.WriteHeader();
    XmlNode root("GameStatus");
    writer.WriteNode(root);
    writer.WriteNewlines(2);
    Line(writer, "DisplaySettings", "ScreenHeight", std::to_string(d.ScreenHeight));
    Line(writer, "DisplaySettings", "ScreenWidth", std::to_string(d.ScreenWidth));
    Line(writer, "DisplaySettings", "ColorDepth", std::to_string(d.ColorDepth));
    Line(writer, "DisplaySettings", "VSync", std::to_string(d.VSync ? 1 : 0));
    Line(writer, "DisplaySettings", "Refreshrate", std::to_string(d.Refreshrate));
    Line(writer, "DisplaySettings", "Gamma", FloatText(d.Gamma));
    Line(writer, "DisplaySettings", "SoundVolume", FloatText(d.SoundVolume));
    Line(writer, "DisplaySettings", "MusicVolume", std::to_string(d.MusicVolume));
    Line(writer, "DisplaySettings", "Cursor", std::to_string(d.Cursor ? 1 : 0));
    // Written without FileText because Skin keeps this name as the file has it; converting it here
    // would change it at each round trip.
    Line(writer, "Skins", "CurrentSkin", settings.CurrentSkin);
    Line(writer, "PlayerSettings", "Playername", FileText(p.Playername));
    Line(writer, "PlayerSettings", "CompanyName", FileText(p.CompanyName));
    Line(writer, "PlayerSettings", "Color", std::to_string(p.Color));
    Line(writer, "PlayerSettings", "Logo", std::to_string(p.Logo));
    Line(writer, "PlayerSettings", "VehicleColor", std::to_string(p.VehicleColor));
    for (size_t i = 0; i < table.Count(); ++i) {
        XmlNode node("Highscore");
        node.AddAttribute(XmlAttribute("Position", std::to_string(i)));
        node.AddAttribute(XmlAttribute("Points", std::to_string(table.Points(i))));
        node.AddAttribute(XmlAttribute("Time", std::to_string(table.Time(i))));
        node.AddAttribute(XmlAttribute("Name", FileText(table.Name(i))));
        writer.WriteIndent(1);
        writer.WriteNode(node);
        writer.WriteNewlines(1);
    }
    writer.WriteNewlines(1);
    // The ascending order matters: reading set 1 or 2 resets set 3, and the element of set 3,
    // coming last, restores it.
    for (size_t set = 0; set < 3; ++set) {
        const std::string attribute = "Mission_Set_" + std::to_string(set + 1);
        Line(writer, "Missions", attribute.c_str(), std::to_string(settings.missionProgress[set]));
    }
    XmlNode end("/GameStatus");
    writer.WriteNode(end);
}

// Set when the file was there but could be neither read nor set aside:
// writing would replace what the player has.
bool& KeepUnreadFile() {
    static bool keep = false;
    return keep;
}

// What the player is to be told in the menu about the file read at start.
std::string& PendingNotice() {
    static std::string notice;
    return notice;
}

} // namespace

// The one instance the program shares, made with its defaults at the first call; ReadGameStatus
// fills it and WriteGameStatus saves it.
UserSettings& GetUserSettings() {
    static UserSettings settings;
    return settings;
}

bool WriteGameStatusFile(const std::string& path, const UserSettings& settings, const HighscoreTable& table,
                         std::string& error) {
    XmlWriter writer;
    if (!writer.OpenFileForWrite(path)) {
        error = path + ": cannot be written";
        return false;
    }
    WriteDocument(writer, settings, table);
    // Closing is part of the write, so success is reported only after it.
    if (!writer.CloseFile()) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

// Works on copies and moves them over only after the whole text has parsed. The target applies
// elements while the parser is still running, so a fault near the end would otherwise leave half
// of the file applied.
bool ReadGameStatusText(const std::string& text, UserSettings& settings, HighscoreTable& table,
                        std::string& error) {
    UserSettings newSettings = settings;
    HighscoreTable newTable = table;
    StatusReader status(newSettings, newTable);
    XmlReader reader;
    if (!reader.CreateParser()) {
        error = "no XML parser";
        return false;
    }
    reader.SetTarget([&status](const XmlNode& node) { status.Element(node); });
    if (!reader.ParseBuffer(text.data(), text.size())) {
        error = "not a well-formed XML document";
        return false;
    }
    settings = std::move(newSettings);
    table = std::move(newTable);
    return true;
}

// Recovers what it can from text that failed as a whole, changing the caller's objects element by
// element. Whatever is not recovered keeps the value it had on entry.
void SalvageGameStatusText(std::string_view text, UserSettings& settings, HighscoreTable& table) {
    size_t tried = 0;
    // The search goes on just after the last '<' and not after its end, because the character that
    // ended it may itself open the next element. In "<Skins Cur<Missions a=""/>" the first piece
    // is dropped and the second still tried.
    for (size_t open = text.find('<'); open != std::string_view::npos && tried < kMaxSalvagedElements;
         open = text.find('<', open + 1)) {
        const size_t close = text.find_first_of("<>", open + 1);
        if (close == std::string_view::npos)
            break;
        // Only self-closing elements are tried, which passes over the header and the root's tags.
        // close is at least open + 1, so the index before it is valid.
        if (text[close] != '>' || text[close - 1] != '/')
            continue;
        ++tried;
        // Each element alone, in a document of its own: a bad byte, a cut
        // or a stray quote costs that element only.
        const std::string document =
            "<GameStatus>" + std::string(text.substr(open, close + 1 - open)) + "</GameStatus>";
        // Fresh copies for each element, so that one which fails after its handler has run leaves
        // no trace.
        UserSettings newSettings = settings;
        HighscoreTable newTable = table;
        StatusReader one(newSettings, newTable);
        XmlReader reader;
        if (!reader.CreateParser())
            return;
        reader.SetTarget([&one](const XmlNode& node) { one.Element(node); });
        if (!reader.ParseBuffer(document.data(), document.size()))
            continue;
        settings = std::move(newSettings);
        table = std::move(newTable);
    }
}

// Settings and table change on Read, and also where salvage ran: with SetAside, and with
// Unreadable when the file could not be moved. keptAs may be null and is filled only for SetAside.
GameStatusRead ReadGameStatusFile(const std::string& path, UserSettings& settings, HighscoreTable& table,
                                  std::string& error, std::string* keptAs) {
    if (!plat::PathExists(path))
        return GameStatusRead::Missing;
    std::string text;
    plat::PathInfo info;
    if (!plat::GetPathInfo(path, info) || info.kind != plat::PathKind::File) {
        error = path + ": not a file";
        return GameStatusRead::Unreadable;
    }
    const bool readWhole = plat::ReadWholeFile(path, text, kMaxFileSize, &error);
    if (readWhole && ReadGameStatusText(text, settings, table, error))
        return GameStatusRead::Read;
    // A file too large or damaged: what can be read of its beginning is
    // kept, and the file itself set aside for the player under a name no
    // earlier damaged file holds.
    if (!readWhole) {
        // The whole read failed, so at most the first 4 MiB are read instead. An element cut off
        // at that end has no closing "/>" and is skipped by the salvage; if the file cannot be
        // opened, the text stays empty and nothing is recovered.
        text.clear();
        plat::File file;
        if (file.Open(path, plat::File::Mode::Read)) {
            text.resize(size_t(kMaxFileSize));
            text.resize(file.Read(text.data(), text.size()));
        }
    }
    SalvageGameStatusText(text, settings, table);
    std::string aside;
    // Looks for a free name in the order ".bad", ".bad2", ".bad3" and so on. The search is needed
    // because the rename below would replace an existing file.
    for (uint32_t n = 1; n <= kMaxSetAside && aside.empty(); ++n) {
        const std::string name = path + ".bad" + (n == 1 ? "" : std::to_string(n));
        plat::PathInfo existing;
        if (!plat::GetPathInfo(name, existing, false))
            aside = name;
    }
    if (aside.empty()) {
        error += "; it cannot be set aside: every name for it is taken";
        return GameStatusRead::Unreadable;
    }
    std::error_code renameError;
    std::filesystem::rename(path, aside, renameError);
    if (renameError) {
        error += "; it cannot be set aside: " + renameError.message();
        return GameStatusRead::Unreadable;
    }
    if (keptAs)
        *keptAs = aside;
    return GameStatusRead::SetAside;
}

std::string GameStatusPath() {
    return XdgFolders().ConfigFolder() + "/" + kFileName;
}

// Gives a player without a settings file the installation's one, and never replaces an existing
// file. The bytes are copied unparsed; ReadGameStatus deals with any damage when it reads the
// copy. True only when a copy was made.
bool SeedGameStatus(const std::string& installFolder) {
    const std::string target = GameStatusPath();
    const std::string source = installFolder + "/config/" + kFileName;
    if (plat::PathExists(target) || !plat::FileExists(source))
        return false;
    std::string text, error;
    if (!plat::ReadWholeFile(source, text, kMaxFileSize, &error)) {
        GameLog("%s", error.c_str());
        return false;
    }
    if (!MakeFolders(XdgFolders().ConfigFolder()) || !plat::WriteFileAtomically(target, text, &error)) {
        GameLog("the settings cannot be copied to %s: %s", target.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Reads the display settings ahead of the real reading, from the player's file or else from the
// one SeedGameStatus would copy. It creates, renames and logs nothing; a file that is absent, too
// large or damaged gives no value. Attributes the file lacks come back with their defaults.
std::optional<DisplaySettings> PeekSavedDisplay(const std::string& installFolder) {
    std::string path = GameStatusPath();
    if (!plat::PathExists(path))
        path = installFolder + "/config/" + kFileName;
    std::string text, error;
    if (!plat::FileExists(path) || !plat::ReadWholeFile(path, text, kMaxFileSize, &error))
        return std::nullopt;
    UserSettings settings;
    HighscoreTable table;
    if (!ReadGameStatusText(text, settings, table, error))
        return std::nullopt;
    return settings.display;
}

// Seeding comes first, so that a first start already reads the installation's settings. With no
// file at all the shared settings stay as they are.
void ReadGameStatus(const std::string& installFolder) {
    SeedGameStatus(installFolder);
    const std::string path = GameStatusPath();
    std::string error, keptAs;
    // Cleared for each reading, so that an earlier failure does not block writing after a later
    // success.
    KeepUnreadFile() = false;
    switch (ReadGameStatusFile(path, GetUserSettings(), Highscores(), error, &keptAs)) {
    case GameStatusRead::Read:
    case GameStatusRead::Missing:
        break;
    case GameStatusRead::Unreadable:
        GameLog("the settings are not read: %s; the file is left as it is", error.c_str());
        KeepUnreadFile() = true;
        break;
    case GameStatusRead::SetAside:
        GameLog("%s: %s; what could be read of it is kept, the file itself as %s", path.c_str(),
                error.c_str(), keptAs.c_str());
        // After SetAside writing stays allowed: the damaged file has moved away, and the next
        // write puts a new one in its place.
        PendingNotice() = "The settings file was damaged: what could be read of it is kept. The damaged file "
                          "lies at " +
                          keptAs + ".";
        break;
    }
}

// Hands the notice over and empties it, so the player is told once; empty when there is nothing to
// tell.
std::string TakeGameStatusNotice() {
    return std::exchange(PendingNotice(), std::string());
}

bool WriteGameStatus() {
    const std::string path = GameStatusPath();
    std::string error;
    // The file still holds what the player had and could not be moved away, so saving now would
    // destroy it. The changes of this run are given up instead.
    if (KeepUnreadFile()) {
        GameLog("the settings are not written: %s could not be read at start-up and stays as it is",
                path.c_str());
        return false;
    }
    if (!MakeFolders(XdgFolders().ConfigFolder())) {
        GameLog("the settings cannot be written: the folder %s cannot be made",
                XdgFolders().ConfigFolder().c_str());
        return false;
    }
    if (!WriteGameStatusFile(path, GetUserSettings(), Highscores(), error)) {
        GameLog("the settings cannot be written: %s", error.c_str());
        return false;
    }
    return true;
}
