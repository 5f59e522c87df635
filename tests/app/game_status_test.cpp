/*
 * Checks that settings, high scores and mission progress survive the trip through the XML status
 * file, and that bad values are clamped, skipped or set aside with their file. Some tests read a
 * text over the defaults, others write and read a file at a path they pass themselves. The rest
 * use the program-wide calls, which find their file through the scratch home's variables and work
 * on global settings, volumes and the engine's flag. The scratch home restores only the
 * environment, so tests that change the global settings reset them at their end.
 */
#include "app/game_status.h"
#include "app/user_data.h"
#include "app/xdg_folders.h"
#include "app_fixture.h"
#include "engine/frame.h"
#include "gameloop/game_log.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "ui/handler_registry.h"
#include "view/sound_events.h"
#include "view/sound_system.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with an empty home, default
// settings and its own table. File() lies directly in that home and is a different place from
// GameStatusPath(), which the program-wide calls use.
class GameStatusTest : public ::testing::Test {
protected:
    std::string File() const { return home.Path() + "/GameStatus.xml"; }
    std::string Read(const std::string& path) const {
        std::string text;
        plat::ReadWholeFile(path, text);
        return text;
    }
    // The settings and table after reading the text over the defaults.
    bool ReadText(const std::string& text) {
        // Reset gives each entry the name Nobody, 0 points and the time passed in. Both targets
        // start afresh on each call, so a value from an earlier text cannot make a later check
        // pass.
        table.Reset(0);
        settings = UserSettings{};
        std::string error;
        return ReadGameStatusText(text, settings, table, error);
    }

    ScratchHome home;
    UserSettings settings;
    HighscoreTable table;
};

// Each name makes the trip as player name, within the company name and as a high score name. Text
// that already looks escaped must be escaped again, or "&amp;" would come back as "&". Tab, line
// feed and return need character references, since an XML parser turns the raw characters in an
// attribute into spaces. The bytes 81, 8D, 8F, 90 and 9D have no character in Windows-1252 and
// must still come back.
TEST_F(GameStatusTest, HostileNamesComeBackAsWritten) {
    const std::vector<std::string> names = {
        "plain",
        "a \"quoted\" name",
        "<GameStatus/> & </GameStatus>",
        "it's 'single'",
        "&amp; already escaped",
        "tab\there, line\nfeed, return\r",
        "Zürich \xE2\x82\xAC",
        // Typed names are the interface's code page, not UTF-8.
        "Z\xFCrich & S\xF6hne \x80",
        "\x81\x8D\x8F\x90\x9D\xA0\xFF",
        "",
    };
    for (const std::string& name : names) {
        UserSettings out;
        out.player.Playername = name;
        out.player.CompanyName = name + " Ltd";
        out.CurrentSkin = "skin";
        HighscoreTable written;
        written.Reset(5);
        written.SetName(3, name);
        // The points here need more than 32 bits, so a step through a 32-bit integer would lose
        // them. Entry 29 is the last of the table and takes the negative value.
        written.SetPoints(0, std::numeric_limits<int64_t>::max());
        written.SetPoints(1, int64_t(1) << 40);
        written.SetPoints(29, -(int64_t(1) << 40));
        written.SetTime(2, int64_t(1) << 33); // past 2038
        std::string error;
        ASSERT_TRUE(WriteGameStatusFile(File(), out, written, error)) << error;

        UserSettings in;
        HighscoreTable back;
        // The written table was reset with time 5 and this one with 0, so the times of untouched
        // entries must come from the file as well.
        back.Reset(0);
        ASSERT_EQ(ReadGameStatusFile(File(), in, back, error), GameStatusRead::Read) << name << ": " << error;
        EXPECT_EQ(in, out) << name;
        EXPECT_EQ(back.Entries(), written.Entries()) << name;
    }
}

// Compares the text exactly, from the XML line through entry 0 and from entry 29 to the end; the
// entries between are not looked at. Element order, indentation, blank lines and the missing line
// break after the last tag are all part of the expected shape.
TEST_F(GameStatusTest, FileHasItsFixedShape) {
    UserSettings out;
    out.display.Gamma = 1.25f;
    out.missionProgress = {3, 1, -1};
    HighscoreTable written;
    written.Reset(42);
    written.SetName(0, "A&B");
    std::string error;
    ASSERT_TRUE(WriteGameStatusFile(File(), out, written, error));
    const std::string text = Read(File());
    const std::string head = "<?xml version=\"1.0\"?>\n<GameStatus>\n\n"
                             "    <DisplaySettings ScreenHeight=\"768\"/>\n"
                             "    <DisplaySettings ScreenWidth=\"1024\"/>\n"
                             "    <DisplaySettings ColorDepth=\"16\"/>\n"
                             "    <DisplaySettings VSync=\"1\"/>\n"
                             "    <DisplaySettings Refreshrate=\"0\"/>\n"
                             "    <DisplaySettings Gamma=\"1.25\"/>\n"
                             "    <DisplaySettings SoundVolume=\"1\"/>\n"
                             "    <DisplaySettings MusicVolume=\"100\"/>\n"
                             "    <DisplaySettings Cursor=\"0\"/>\n"
                             "    <Skins CurrentSkin=\"\"/>\n"
                             "    <PlayerSettings Playername=\"\"/>\n"
                             "    <PlayerSettings CompanyName=\"\"/>\n"
                             "    <PlayerSettings Color=\"0\"/>\n"
                             "    <PlayerSettings Logo=\"0\"/>\n"
                             "    <PlayerSettings VehicleColor=\"0\"/>\n"
                             "    <Highscore Position=\"0\" Points=\"0\" Time=\"42\" Name=\"A&amp;B\"/>\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string tail = "    <Highscore Position=\"29\" Points=\"0\" Time=\"42\" Name=\"Nobody\"/>\n\n"
                             "    <Missions Mission_Set_1=\"3\"/>\n"
                             "    <Missions Mission_Set_2=\"1\"/>\n"
                             "    <Missions Mission_Set_3=\"-1\"/>\n"
                             "</GameStatus>";
    // Without this check a text shorter than the tail would make the unsigned subtraction below
    // wrap, and substr would throw instead of the test failing with a message.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Each row puts one attribute in a document of its own. A number outside the range goes to the
// nearest bound, so a ColorDepth of 64 becomes 32. A text with no number leaves the default, and a
// number followed by other text counts up to that text, so "900px" gives 900. A width too long for
// 64 bits ends at the upper bound instead of wrapping.
TEST_F(GameStatusTest, ValuesAreHeldToTheirRanges) {
    struct Case {
        const char* element;
        const char* attribute;
        const char* value;
        std::function<bool(const UserSettings&)> check;
    };
    const Case cases[] = {
        {"DisplaySettings", "Gamma", "0", [](auto& s) { return s.display.Gamma == kMinGamma; }},
        {"DisplaySettings", "Gamma", "-3", [](auto& s) { return s.display.Gamma == kMinGamma; }},
        {"DisplaySettings", "Gamma", "7.5", [](auto& s) { return s.display.Gamma == kMaxGamma; }},
        {"DisplaySettings", "Gamma", "nan", [](auto& s) { return s.display.Gamma == 1.0f; }},
        {"DisplaySettings", "Gamma", "bright", [](auto& s) { return s.display.Gamma == 1.0f; }},
        {"DisplaySettings", "Gamma", "1e99", [](auto& s) { return s.display.Gamma == kMaxGamma; }},
        // A decimal comma is not the file's: the number ends there.
        {"DisplaySettings", "Gamma", "1,5", [](auto& s) { return s.display.Gamma == 1.0f; }},
        {"DisplaySettings", "Gamma", " 1.5", [](auto& s) { return s.display.Gamma == 1.5f; }},
        {"DisplaySettings", "SoundVolume", "3", [](auto& s) { return s.display.SoundVolume == 1.0f; }},
        {"DisplaySettings", "SoundVolume", "-0.5", [](auto& s) { return s.display.SoundVolume == 0.0f; }},
        {"DisplaySettings", "MusicVolume", "300", [](auto& s) { return s.display.MusicVolume == 127; }},
        {"DisplaySettings", "MusicVolume", "-1", [](auto& s) { return s.display.MusicVolume == 0; }},
        {"DisplaySettings", "ScreenWidth", "99999999999999999999999",
         [](auto& s) { return s.display.ScreenWidth == 16384; }},
        {"DisplaySettings", "ScreenHeight", "-768", [](auto& s) { return s.display.ScreenHeight == 240; }},
        {"DisplaySettings", "ScreenHeight", "900px", [](auto& s) { return s.display.ScreenHeight == 900; }},
        {"DisplaySettings", "ColorDepth", "64", [](auto& s) { return s.display.ColorDepth == 32; }},
        {"DisplaySettings", "VSync", "0", [](auto& s) { return s.display.VSync == 0; }},
        {"DisplaySettings", "Cursor", "17", [](auto& s) { return s.display.Cursor == 1; }},
        {"DisplaySettings", "Refreshrate", "-60", [](auto& s) { return s.display.Refreshrate == 0; }},
        {"PlayerSettings", "Color", "-1", [](auto& s) { return s.player.Color == 0; }},
        {"PlayerSettings", "Logo", "4096", [](auto& s) { return s.player.Logo == 255; }},
        {"PlayerSettings", "VehicleColor", "x", [](auto& s) { return s.player.VehicleColor == 0; }},
        {"Missions", "Mission_Set_2", "-99", [](auto& s) { return s.missionProgress[1] == -1; }},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("<GameStatus><") + c.element + " " + c.attribute + "=\"" +
                                 c.value + "\"/></GameStatus>";
        // A value out of range or not a number does not fail the read; only the value itself is
        // corrected or passed over.
        ASSERT_TRUE(ReadText(text)) << text;
        EXPECT_TRUE(c.check(settings)) << text;
    }
}

TEST_F(GameStatusTest, NamesAreCutAtCharacters) {
    // The file's UTF-8 becomes the interface's characters, one byte each:
    // 62 ASCII letters and two three-byte euro signs keep one euro sign.
    const std::string name = std::string(62, 'a') + "\xE2\x82\xAC\xE2\x82\xAC";
    ASSERT_TRUE(ReadText("<GameStatus><PlayerSettings Playername=\"" + name + "\"/><Skins CurrentSkin=\"" +
                         std::string(300, 's') + "\"/></GameStatus>"));
    // The limit counts characters after conversion. The name has 64 of them, in 68 bytes of UTF-8,
    // and 63 remain: the letters and one euro sign, which is the single byte 80 here. A cut of the
    // UTF-8 at 63 bytes would have left a lone E2.
    EXPECT_EQ(settings.player.Playername, std::string(62, 'a') + "\x80");
    EXPECT_EQ(settings.CurrentSkin.size(), kMaxSettingsNameLength);
}

TEST_F(GameStatusTest, NamesAreWrittenAsUtf8AndReadAsTheInterfaceText) {
    UserSettings out;
    // A hex escape in a literal takes in every hex digit that follows it, so these names work
    // because the next letter is not one of a to f. Split the literal where it would be.
    out.player.Playername = "J\xFCrgen";
    out.player.CompanyName = "S\xF6hne \x80";
    HighscoreTable written;
    written.Reset(1);
    written.SetName(0, "\xC5sa");
    std::string error;
    ASSERT_TRUE(WriteGameStatusFile(File(), out, written, error)) << error;
    const std::string text = Read(File());
    // A round trip alone would also pass if the raw bytes were written, so the file itself is
    // searched. FC becomes C3 BC, 80 becomes E2 82 AC and C5 becomes C3 85.
    EXPECT_NE(text.find("Playername=\"J\xC3\xBCrgen\""), std::string::npos) << text;
    EXPECT_NE(text.find("CompanyName=\"S\xC3\xB6hne \xE2\x82\xAC\""), std::string::npos) << text;
    EXPECT_NE(text.find("Name=\"\xC3\x85sa\""), std::string::npos) << text;
    // A hand-edited file in another encoding gives the same characters.
    ASSERT_TRUE(ReadText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><GameStatus><PlayerSettings "
                         "Playername=\"G\xE9rard\"/></GameStatus>"));
    EXPECT_EQ(settings.player.Playername, "G\xE9rard");
}

// The Position attribute alone picks the entry. An element without one, or with one outside 0 to
// 29, is skipped while the read as a whole still succeeds.
TEST_F(GameStatusTest, HighscoreElements) {
    struct Case {
        const char* element;
        size_t changed; // kHighscoreCount: none
    };
    // 4294967296 is 2 to the power of 32. Cut to 32 bits it would be 0 and overwrite the first
    // entry, so the range has to be checked on the full number.
    const Case cases[] = {
        {"<Highscore Position=\"4\" Points=\"12\" Time=\"9\" Name=\"Ivo\"/>", 4},
        {"<Highscore Points=\"12\" Time=\"9\" Name=\"Ivo\"/>", kHighscoreCount},
        {"<Highscore Position=\"-1\" Points=\"12\" Name=\"Ivo\"/>", kHighscoreCount},
        {"<Highscore Position=\"30\" Points=\"12\" Name=\"Ivo\"/>", kHighscoreCount},
        {"<Highscore Position=\"4294967296\" Points=\"12\" Name=\"Ivo\"/>", kHighscoreCount},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadText(std::string("<GameStatus>") + c.element + "</GameStatus>")) << c.element;
        for (size_t i = 0; i < table.Count(); ++i) {
            const bool changed = table.Name(i) != "Nobody";
            // For the rows that change nothing, the expected index is kHighscoreCount, which i
            // never reaches, so every entry must still be Nobody.
            EXPECT_EQ(changed, i == c.changed) << c.element << " at " << i;
        }
    }
    ASSERT_TRUE(ReadText("<GameStatus><Highscore Position=\"0\" Points=\"-9223372036854775808\" "
                         "Time=\"-5\" Name=\"Low\"/></GameStatus>"));
    // Points keep the whole signed 64-bit range, down to its lowest value, while a negative time
    // is raised to 0.
    EXPECT_EQ(table.Points(0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(table.Time(0), 0);
}

TEST_F(GameStatusTest, MissionsWithoutTheThirdSet) {
    ASSERT_TRUE(ReadText("<GameStatus><Missions Mission_Set_1=\"3\"/></GameStatus>"));
    // Sets that the file does not name end at -1, not at 0.
    EXPECT_EQ(settings.missionProgress, (std::array<int32_t, 3>{3, -1, -1}));
}

// A damaged file gives each element that reads alone and is set aside
// under a name no earlier damaged file holds.
TEST_F(GameStatusTest, ADamagedFileKeepsWhatCanBeReadAndIsSetAsideBesideTheOlderOnes) {
    struct Case {
        const char* what;
        std::string text;
        std::string name;  // the player's name afterwards
        float gamma;       // the gamma afterwards
        std::string score; // the first high score's name afterwards
    };
    const std::string score = "<Highscore Position=\"0\" Points=\"5\" Time=\"1\" Name=\"Ann\"/>";
    // The name is "kept" before each read, so "kept" afterwards means that no name was taken from
    // the file. With the stray quote the whole element is dropped, not shortened to "a", and the
    // Gamma after it is still read. The byte FF occurs nowhere in UTF-8, so it spoils the name but
    // not the score that follows. The NUL is added as a one-character string because one inside a
    // literal would end the text there, and reading goes on behind it to "Zed".
    const Case cases[] = {
        {"empty", "", "kept", 1.0f, "Nobody"},
        {"not xml at all", "not xml at all", "kept", 1.0f, "Nobody"},
        {"a stray quote in one name",
         "<GameStatus><PlayerSettings Playername=\"a\"b\"/><DisplaySettings Gamma=\"1.5\"/></GameStatus>",
         "kept", 1.5f, "Nobody"},
        {"cut", "<GameStatus><DisplaySettings Gamma=\"2\"/>" + score + "<PlayerSettings Playername=\"Cu",
         "kept", 2.0f, "Ann"},
        {"a bad byte in a name",
         "<GameStatus><PlayerSettings Playername=\"B\xff\"/>" + score + "</GameStatus>", "kept", 1.0f, "Ann"},
        {"a NUL",
         "<GameStatus><PlayerSettings Playername=\"N" + std::string(1, '\0') + "\"/>" + score +
             "<PlayerSettings Playername=\"Zed\"/>",
         "Zed", 1.0f, "Ann"},
    };
    // The texts set aside so far, in order. Their number gives the next expected name: none gives
    // ".bad", one gives ".bad2" and two give ".bad3".
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        ASSERT_TRUE(plat::WriteFileAtomically(File(), c.text)) << c.what;
        UserSettings in;
        in.player.Playername = "kept";
        HighscoreTable back;
        back.Reset(7);
        std::string error, keptAs;
        EXPECT_EQ(ReadGameStatusFile(File(), in, back, error, &keptAs), GameStatusRead::SetAside) << c.what;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(in.player.Playername, c.name) << c.what;
        EXPECT_EQ(in.display.Gamma, c.gamma) << c.what;
        EXPECT_EQ(back.Name(0), c.score) << c.what;
        EXPECT_EQ(back.Count(), kHighscoreCount);
        // The damaged file is moved, not copied, which leaves its place free for the next write.
        EXPECT_FALSE(plat::PathExists(File())) << c.what;
        EXPECT_EQ(keptAs, File() + ".bad" + (kept.empty() ? "" : std::to_string(kept.size() + 1))) << c.what;
        kept.push_back(c.text);
        // Every damaged file so far is still there as it was.
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(Read(File() + ".bad" + (i == 0 ? "" : std::to_string(i + 1))), kept[i]) << c.what;

        // The next write makes a new file beside the kept ones.
        ASSERT_TRUE(WriteGameStatusFile(File(), in, back, error));
        EXPECT_EQ(ReadGameStatusFile(File(), in, back, error), GameStatusRead::Read);
        // Only the good file is removed. The ones set aside stay, so that each following case
        // finds one more name taken.
        std::filesystem::remove(File());
    }
}

TEST_F(GameStatusTest, OversizedFileIsSetAsideAndAFolderNeverReplaced) {
    std::string huge = "<GameStatus><PlayerSettings Playername=\"Big\"/>";
    // Spaces pad the text to 5 MiB, and the root element is never closed. The one setting stands
    // at the very start, where a read of the beginning still finds it.
    huge.resize(5 << 20, ' ');
    ASSERT_TRUE(plat::WriteFileAtomically(File(), huge));
    std::string error;
    EXPECT_EQ(ReadGameStatusFile(File(), settings, table, error), GameStatusRead::SetAside);
    // The file is set aside at its full size, not cut down to the part that was read.
    EXPECT_EQ(Read(File() + ".bad").size(), huge.size());
    // Its beginning is read.
    EXPECT_EQ(settings.player.Playername, "Big");

    // A folder where the file goes is left alone, and the shutdown does not
    // write over it.
    ASSERT_TRUE(MakeFolders(GameStatusPath() + "/kept"));
    std::vector<std::string> log;
    GameLogSink previous = SetGameLogSink([&log](const std::string& line) { log.push_back(line); });
    // The folder no-install does not exist, so there is no shipped file to start from. This read
    // and the write after it add two log lines between them.
    ReadGameStatus(home.Path() + "/no-install");
    EXPECT_FALSE(WriteGameStatus());
    // The sink holds a reference to the local log, so it has to be replaced before the test
    // returns.
    SetGameLogSink(previous);
    EXPECT_TRUE(std::filesystem::is_directory(GameStatusPath() + "/kept"));
    EXPECT_EQ(log.size(), 2u);
    std::filesystem::remove_all(GameStatusPath());
    // With the folder gone, the same two calls end in a successful write.
    ReadGameStatus(home.Path() + "/no-install");
    EXPECT_TRUE(WriteGameStatus());
    GetUserSettings() = UserSettings{};
}

TEST_F(GameStatusTest, MissingFileChangesNothing) {
    UserSettings in;
    in.display.ScreenWidth = 1280;
    std::string error;
    EXPECT_EQ(ReadGameStatusFile(File(), in, table, error), GameStatusRead::Missing);
    // The width is set to 1280 because the default is 1024, so a read that reset the settings
    // would show.
    EXPECT_EQ(in.display.ScreenWidth, 1280);
}

// Makes the write fail in two ways, first at the file's own place and then at the folder above it.
// Each failure must return false, log one line and leave what stands in the way untouched.
TEST_F(GameStatusTest, FailedWritesAreLogged) {
    std::vector<std::string> log;
    GameLogSink previous = SetGameLogSink([&log](const std::string& line) { log.push_back(line); });
    // Something that is not a file stands where the file goes: it stays.
    ASSERT_TRUE(MakeFolders(GameStatusPath() + "/kept"));
    EXPECT_FALSE(WriteGameStatus());
    EXPECT_TRUE(std::filesystem::is_directory(GameStatusPath() + "/kept"));
    // The settings folder cannot be made: a file has its place.
    ScratchHome::Set("XDG_CONFIG_HOME", File());
    ASSERT_TRUE(plat::WriteFileAtomically(File(), "a file"));
    EXPECT_FALSE(WriteGameStatus());
    SetGameLogSink(previous);
    // Stops the test here if a line is absent, since both are indexed next.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("GameStatus.xml"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("marrowdale"), std::string::npos) << log[1];
    EXPECT_EQ(Read(File()), "a file");
}

TEST_F(GameStatusTest, SeededOnceFromTheInstallation) {
    const std::string install = home.Path() + "/install";
    std::filesystem::create_directories(install + "/config");
    ASSERT_TRUE(
        plat::WriteFileAtomically(install + "/config/GameStatus.xml",
                                  "<GameStatus><PlayerSettings Playername=\"Shipped\"/></GameStatus>"));
    GetUserSettings() = UserSettings{};
    // The user has no file of their own yet, so this read takes the one from the installation's
    // config folder.
    ReadGameStatus(install);
    EXPECT_EQ(GetUserSettings().player.Playername, "Shipped");
    GetUserSettings().player.Playername = "Mine";
    ASSERT_TRUE(WriteGameStatus());
    // The write above made the user's own file, and from then on the shipped one is not copied
    // again.
    EXPECT_FALSE(SeedGameStatus(install));
    ReadGameStatus(install);
    EXPECT_EQ(GetUserSettings().player.Playername, "Mine");
    GetUserSettings() = UserSettings{};
}

TEST_F(GameStatusTest, StartAndStopOfTheProgram) {
    HandlerRegistry registry;
    // The table is emptied first, so the full count after the start shows that the start itself
    // fills it.
    ClearHighscores();
    StartUserData(home.Path() + "/no-install", registry);
    EXPECT_EQ(GetHighscoreCount(), kHighscoreCount);
    for (const char* layout : {"MessageBox_Dlg", "ProcessDlg", "FE_Highscore"})
        EXPECT_NE(registry.Find(layout, "Init"), nullptr) << layout;
    GetUserSettings().display.Gamma = 1.5f;
    SetHighscorePoints(0, int64_t(1) << 40);
    ASSERT_TRUE(StopUserData());

    // Settings and scores in memory go back to their defaults, so the values checked after the
    // second start can only come from the file that the stop wrote.
    GetUserSettings() = UserSettings{};
    ResetHighscores();
    StartUserData(home.Path() + "/no-install", registry);
    EXPECT_EQ(GetUserSettings().display.Gamma, 1.5f);
    EXPECT_EQ(GetHighscorePoints(0), int64_t(1) << 40);
    GetUserSettings() = UserSettings{};
    ResetHighscores();
}

TEST_F(GameStatusTest, TheStoredVolumesAreHeardAfterTheNextStart) {
    HandlerRegistry registry;
    GetUserSettings().display.SoundVolume = 0.25f;
    GetUserSettings().display.MusicVolume = 40;
    ASSERT_TRUE(StopUserData());
    GetUserSettings() = UserSettings{};
    // The live volumes are moved away from the stored ones, so the checks pass only if the file's
    // values reach the sound system. StartUserData has to come before ApplyUserSettings, because
    // it reads the settings that the other puts into force.
    SetSfxVolume(1.0f);
    SetMusicVolume(100);
    StartUserData(home.Path() + "/no-install", registry);
    ApplyUserSettings(home.Path() + "/no-install");
    // 0.25 has an exact binary form, so it survives the decimal text and can be compared without a
    // tolerance.
    EXPECT_EQ(GetSfxVolume(), 0.25f);
    EXPECT_EQ(GetMusicVolume(), 40u);
    // The volumes belong to the whole process, so later tests would otherwise run with the quieter
    // ones.
    SetSfxVolume(1.0f);
    SetMusicVolume(100);
    GetUserSettings() = UserSettings{};
    ResetHighscores();
}

// The options window shows and changes the engine's flag; the stored
// choice must be the engine's again after a restart, either way.
TEST_F(GameStatusTest, TheStoredVerticalSyncIsInForceAfterTheNextStart) {
    HandlerRegistry registry;
    for (uint8_t stored : {uint8_t(0), uint8_t(1)}) {
        GetUserSettings().display.VSync = stored;
        ASSERT_TRUE(StopUserData());
        // The default is 1, so a stored 0 can only return through the file. The engine's flag is
        // then set to the opposite of the stored value, so that neither round passes with a flag
        // nobody changed.
        GetUserSettings() = UserSettings{};
        *Engine::VSyncFlag() = stored ? 0 : 1;
        StartUserData(home.Path() + "/no-install", registry);
        ApplyUserSettings(home.Path() + "/no-install");
        EXPECT_EQ(*Engine::VSyncFlag(), stored);
    }
    *Engine::VSyncFlag() = 0;
    GetUserSettings() = UserSettings{};
    ResetHighscores();
}

} // namespace
