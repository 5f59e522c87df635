/*
 * Checks how the start settings are worked out from the command line, MD.ini, start.ini and the
 * XDG variables. The tests pass argument lists, ini texts, device lists and variable lookups in as
 * plain values and compare the resulting records, largely by tables whose row name is put into the
 * failure trace. The display mode tests join the sources: --mode comes first, then the mode saved
 * earlier, then the first usable one of MD.ini, and 1024x768 at 16 bits when none of these serves.
 * Refusals are checked along with their texts, since the player gets to read them.
 */
#include "app/command_line.h"
#include "app/start_config.h"
#include "app/xdg_folders.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// --- command line -----------------------------------------------------------

struct WordsCase {
    // Goes into SCOPED_TRACE, so a failed check tells which row it belongs to.
    const char* name;
    std::vector<std::string> args;
    // The rows give these in this order; fullScreen has no column because it equals
    // startImmediately in every row.
    bool startImmediately, network, host;
    std::string server, player;
    // Signed: "-7" is kept as such, a number too large stops at INT32_MAX, and a word that is no
    // number gives 0.
    int32_t mask;
};

TEST(StartWords, TableOfCommandLines) {
    // "-fe" is looked for inside the words, not as a whole argument, so "--no-features" switches
    // the immediate start off too. A network word switches it on again, even after "-fe". The
    // player's name counts only beside a network word, and the message filter only as the first
    // argument. Overlong names are cut, not refused.
    const WordsCase cases[] = {
        {"nothing: full-screen start", {}, true, false, false, "", "Unnamed", 0},
        {"-fe alone", {"-fe"}, false, false, false, "", "Unnamed", 0},
        {"-fe inside another word", {"--no-features"}, false, false, false, "", "Unnamed", 0},
        {"-host wins over -fe", {"-fe", "-host"}, true, true, true, "", "Unnamed", 0},
        {"-client reads its server",
         {"-client", "server.example"},
         true,
         true,
         false,
         "server.example",
         "Unnamed",
         0},
        {"a server name is cut to 20",
         {"-client", std::string(30, 's')},
         true,
         true,
         false,
         std::string(20, 's'),
         "Unnamed",
         0},
        {"-playername only with a network word",
         {"-playername", "Ann"},
         true,
         false,
         false,
         "",
         "Unnamed",
         0},
        {"-playername with -host", {"-host", "-playername", "Ann Lee"}, true, true, true, "", "Ann Lee", 0},
        {"a player name is cut to 64",
         {"-host", "-playername", std::string(80, 'p')},
         true,
         true,
         true,
         "",
         std::string(64, 'p'),
         0},
        {"-debug_msg_filter first", {"-debug_msg_filter", "12"}, true, false, false, "", "Unnamed", 12},
        {"-debug_msg_filter negative", {"-debug_msg_filter", "-7"}, true, false, false, "", "Unnamed", -7},
        {"-debug_msg_filter clamped",
         {"-debug_msg_filter", "99999999999999999999"},
         true,
         false,
         false,
         "",
         "Unnamed",
         INT32_MAX},
        {"-debug_msg_filter not first",
         {"-fe", "-debug_msg_filter", "12"},
         false,
         false,
         false,
         "",
         "Unnamed",
         0},
        {"-debug_msg_filter without a number",
         {"-debug_msg_filter", "x"},
         true,
         false,
         false,
         "",
         "Unnamed",
         0},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StartWords w = ReadStartWords(c.args);
        EXPECT_EQ(w.startImmediately, c.startImmediately);
        EXPECT_EQ(w.fullScreen, c.startImmediately);
        EXPECT_EQ(w.network, c.network);
        EXPECT_EQ(w.host, c.host);
        EXPECT_EQ(w.serverName, c.server);
        EXPECT_EQ(w.playerName, c.player);
        EXPECT_EQ(w.debugMask, c.mask);
    }
}

TEST(CommandLine, ParsesTheWindowsOptionsAndRefusesBadOnes) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--headless", "--data", "d", "--input", "s.txt", "--frames", "30", "--mode",
                                  "1280x1024", "--windowed", "-fe"},
                                 line, error))
        << error;
    const ShellOptions& o = line.shell;
    EXPECT_EQ(line.run, ProgramRun::Game);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.data, "d");
    EXPECT_EQ(o.input, "s.txt");
    EXPECT_EQ(o.frames, 30u);
    // Stops the test when there is no mode, as the next check dereferences it.
    ASSERT_TRUE(o.mode);
    // A mode given without a depth gets 16 bits; the refresh rate stays 0 and the last field is 1.
    EXPECT_EQ(*o.mode, (DisplayModeRecord{1280, 1024, 16, 0, 1}));
    EXPECT_TRUE(o.windowed);
    EXPECT_FALSE(o.words.startImmediately);
    CommandLine smallest;
    // The smallest size accepted, here with a depth as the third number.
    ASSERT_TRUE(ParseCommandLine({"--mode", "1024x768x32"}, smallest, error)) << error;
    EXPECT_EQ(*smallest.shell.mode, (DisplayModeRecord{1024, 768, 32, 0, 1}));

    // One fault to a row: a value missing, a negative count, a mode without height, a depth other
    // than 16 or 32, text after the number. Of the sizes, 1000x768 falls short in width alone and
    // 1024x600 in height alone, so both sides must be checked.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"},
        {"--frames", "-1"},
        {"--mode", "1024"},
        {"--mode", "10x10"},
        {"--mode", "800x600x24"},
        {"--mode", "1024x768junk"},
        // Below the smallest mode the game opens.
        {"--mode", "800x600"},
        {"--mode", "1000x768"},
        {"--mode", "1024x600"},
        {"--bogus"},
        {"--data"},
    };
    for (const auto& args : bad) {
        // A new record for each row, so nothing set by one line carries over into the next.
        CommandLine refused;
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        EXPECT_FALSE(ParseCommandLine(args, refused, error));
        EXPECT_FALSE(error.empty());
    }
    // The mask's word elsewhere is taken with its value and not counted.
    CommandLine late;
    ASSERT_TRUE(ParseCommandLine({"--headless", "-debug_msg_filter", "5"}, late, error)) << error;
    // The value 5 is swallowed along with its word, otherwise it would be refused as an unknown
    // option; the mask stays 0 because the word was not first.
    EXPECT_EQ(late.shell.words.debugMask, 0);
    EXPECT_TRUE(late.shell.headless);
    // The update switch alone starts the game; "-u" elsewhere is no option.
    CommandLine update;
    EXPECT_TRUE(ParseCommandLine({"-u"}, update, error)) << error;
    EXPECT_EQ(update.run, ProgramRun::Game);
    EXPECT_FALSE(ParseCommandLine({"--headless", "-u"}, update, error));
}

// Each line goes to its run, or is refused with a line that names what is
// wrong; an unknown or misplaced option also shows the usage, a refused
// value does not.
struct LineCase {
    const char* name;
    std::vector<std::string> args;
    bool accepted;
    // Compared on refused lines as well, so the run must be set before a refusal returns: --view
    // with --ticks leaves View, while "--headless --view" leaves Game, because the run's word did
    // not come first.
    ProgramRun run;
    const char* error; // part of the refusal
    bool usage;
};

TEST(CommandLine, TableOfRunsAndRefusals) {
    // A line needs no word of its own to be a GameRun: "--ticks 5" alone counts as one and is then
    // refused for lack of --new or --load, whereas --fullscreen alone stays with Game. --help wins
    // over everything, even over the unknown option beside it. A client may name no world, since
    // it receives the host's.
    const LineCase cases[] = {
        {"nothing: the game", {}, true, ProgramRun::Game, "", false},
        {"--help anywhere", {"--view", "--bogus", "--help"}, true, ProgramRun::Help, "", false},
        {"a new game",
         {"--headless", "--new", "--generate", "64", "--ticks", "10"},
         true,
         ProgramRun::GameRun,
         "",
         false},
        {"a load", {"--load", "a.mds", "--save", "b.mds"}, true, ProgramRun::GameRun, "", false},
        {"a host in the window", {"-host", "--new", "--windowed"}, true, ProgramRun::GameRun, "", false},
        {"a client", {"-client", "", "--headless"}, true, ProgramRun::GameRun, "", false},
        {"the view", {"--view", "--generate", "64", "--frames", "3"}, true, ProgramRun::View, "", false},
        {"a demo", {"--ui-demo", "--fullscreen", "--frames", "2"}, true, ProgramRun::UiDemo, "", false},
        {"an update", {"-u", "up.ini", "--data", "d"}, true, ProgramRun::Update, "", false},
        {"a missing value", {"--new", "--ticks"}, false, ProgramRun::GameRun, "--ticks needs a value", false},
        {"a bad number", {"--new", "--ticks", "1x"}, false, ProgramRun::GameRun, "--ticks takes", false},
        {"an odd map", {"--new", "--generate", "63"}, false, ProgramRun::GameRun, "even size", false},
        {"an empty save", {"--new", "--save", ""}, false, ProgramRun::GameRun, "an empty one", false},
        {"a window option with --new",
         {"--new", "--input", "x"},
         false,
         ProgramRun::GameRun,
         "go with the game in its window",
         false},
        {"neither --new nor --load",
         {"--ticks", "5"},
         false,
         ProgramRun::GameRun,
         "either --new or --load",
         false},
        {"a client choosing a world",
         {"-client", "h", "--new"},
         false,
         ProgramRun::GameRun,
         "receives the host's game",
         false},
        {"the view without a world",
         {"--view", "--frames", "3"},
         false,
         ProgramRun::View,
         "--load FILE or --generate",
         true},
        {"a game option in the view",
         {"--view", "--generate", "64", "--ticks", "3"},
         false,
         ProgramRun::View,
         "--ticks does not go with --view",
         true},
        {"a run word not first",
         {"--headless", "--view"},
         false,
         ProgramRun::Game,
         "--view comes first",
         true},
        {"a demo option in the game",
         {"--fullscreen"},
         false,
         ProgramRun::Game,
         "does not go with the game",
         true},
        {"an unknown word shown safely", {"--\x1b"}, false, ProgramRun::Game, "unknown option", true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine line;
        std::string error;
        EXPECT_EQ(ParseCommandLine(c.args, line, error), c.accepted) << error;
        EXPECT_EQ(line.run, c.run);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // An accepted line has no refusal to go with, so its usage flag is not compared.
        if (!c.accepted) {
            EXPECT_EQ(line.showUsage, c.usage);
        }
    }
    // A control byte of an unknown word reaches the terminal as \xNN.
    CommandLine line;
    std::string error;
    // Printed raw, the ESC byte would start a terminal sequence, here the one that clears the
    // screen. It is shown as the four visible characters \x1B instead.
    EXPECT_FALSE(ParseCommandLine({"--\x1b[2J"}, line, error));
    EXPECT_EQ(error, "unknown option '--\\x1B[2J'");
    // Bytes beyond ASCII too, and a long word is cut to its first 60 bytes.
    EXPECT_FALSE(ParseCommandLine({"--caf\xC3\xA9"}, line, error));
    // The accented letter is two bytes in UTF-8, and each byte is written out on its own.
    EXPECT_EQ(error, "unknown option '--caf\\xC3\\xA9'");
    // The limit is inclusive: 60 bytes pass unchanged, and at 61 the text is cut to 60 and marked
    // with three dots.
    EXPECT_EQ(ShownArgument(std::string(60, 'a')), std::string(60, 'a'));
    EXPECT_EQ(ShownArgument(std::string(61, 'a')), std::string(60, 'a') + "...");
}

// A tool reads the options it shares with the program through the same
// table: the same values, the same refusals; others are left to it.
TEST(CommandLine, ToolTakesSharedOptionsThroughTheTable) {
    // Options stand at the even places 0, 2, 4, 6 and 8. The test moves i to each of them itself,
    // as the loop of a tool would.
    const std::vector<std::string> args = {"--seed", "7",      "--data", "d",     "--ticks",
                                           "5",      "--seed", "x",      "--seed"};
    CommandLine line;
    std::string error;
    size_t i = 0;
    ASSERT_TRUE(TakeSharedOption(args, i, {"--seed", "--data"}, line, error)) << error;
    // On success the index is left on the value just taken, so a loop that adds one lands on the
    // next option.
    EXPECT_EQ(i, 1u);
    // Tells a seed that was given from one that was not, which the number alone could not do.
    EXPECT_TRUE(line.seeded);
    EXPECT_EQ(line.seed, 7u);
    i = 2;
    ASSERT_TRUE(TakeSharedOption(args, i, {"--seed", "--data"}, line, error)) << error;
    EXPECT_EQ(line.shell.data, "d");
    i = 4;
    // False has two meanings, and the error text tells them apart: empty, as here, means the
    // option is not shared and the index has not moved, so the tool can read it itself; otherwise
    // the option was refused.
    EXPECT_FALSE(TakeSharedOption(args, i, {"--seed", "--data"}, line, error));
    EXPECT_TRUE(error.empty()) << "an option the tool does not share is its own";
    EXPECT_EQ(i, 4u);
    i = 6;
    EXPECT_FALSE(TakeSharedOption(args, i, {"--seed"}, line, error));
    EXPECT_EQ(error, "--seed takes a whole number from 0 to 4294967295, not 'x'");
    // The last word of the list: there is no element after it to take as a value, and the index
    // must not run past the end.
    i = 8;
    EXPECT_FALSE(TakeSharedOption(args, i, {"--seed"}, line, error));
    EXPECT_EQ(error, "--seed needs a value");
}

TEST(CommandLine, UsageListsEveryOptionOfTheTable) {
    const std::string& usage = CommandLineUsage();
    // Each option is looked for at the start of a line, indented by two blanks and followed by
    // another, so a mention inside some other option's description does not count.
    for (const char* option :
         {"--headless", "--data FOLDER", "--input FILE", "--ticks N", "--script FILE.cmds", "-client HOST",
          "--fullscreen", "-u UPDATE.ini", "--help"})
        EXPECT_NE(usage.find(std::string("\n  ") + option + " "), std::string::npos) << option;
}

// The modes a display offers: these sizes at 16 and 32 bits, 60 Hz.
std::vector<DisplayModeRecord> Offered(std::initializer_list<std::pair<int32_t, int32_t>> sizes) {
    // Depth is the outer loop: all sizes at 16 bits come first, then all again at 32, so two sizes
    // give four modes.
    std::vector<DisplayModeRecord> modes;
    for (int32_t depth : {16, 32})
        for (const auto& [w, h] : sizes)
            modes.push_back({w, h, depth, 60, 1});
    return modes;
}

TEST(ShellOptions, ChoosesTheDisplayMode) {
    const std::vector<DisplayModeRecord> offered = Offered({{800, 600}, {1024, 768}, {1280, 1024}});
    ShellOptions o;
    StartSettings s;
    // Without --mode, a saved mode or any mode from MD.ini, the default is taken.
    EXPECT_EQ(ChooseDisplayMode(o, s, std::nullopt, offered), (DisplayModeRecord{1024, 768, 16, 0, 1}));
    // The order of the list decides, but unusable modes are skipped: 800x600 is offered yet below
    // the smallest size, 1600x1200 is not offered, so the third entry is chosen.
    s.modes = {{800, 600, 16, 0, 1}, {1600, 1200, 32, 0, 1}, {1280, 1024, 32, 60, 1}};
    EXPECT_EQ(ChooseDisplayMode(o, s, std::nullopt, offered), (DisplayModeRecord{1280, 1024, 32, 60, 1}));
    // MD.ini's modes the display lacks are passed over.
    s.modes = {{1280, 800, 32, 0, 1}, {1024, 768, 32, 0, 1}};
    // The chosen mode has refresh rate 0 while the display offers 60, so a rate of 0 does not rule
    // a mode out.
    EXPECT_EQ(ChooseDisplayMode(o, s, std::nullopt, offered), (DisplayModeRecord{1024, 768, 32, 0, 1}));
    // With nothing usable left in the list, the choice falls back to the default of 16 bits; the
    // depth of the rejected entry is not carried over.
    s.modes = {{1280, 800, 32, 0, 1}};
    EXPECT_EQ(ChooseDisplayMode(o, s, std::nullopt, offered), (DisplayModeRecord{1024, 768, 16, 0, 1}));
    o.mode = DisplayModeRecord{1024, 768, 32, 0, 1};
    EXPECT_EQ(ChooseDisplayMode(o, s, std::nullopt, offered), *o.mode);
}

// The mode the options screen chose and the settings file kept comes back
// at the next start, before MD.ini's, when the game can take it and the
// display offers it; --mode still wins.
TEST(ShellOptions, ChoosesTheSavedDisplayMode) {
    const std::vector<DisplayModeRecord> offered =
        Offered({{640, 480}, {1024, 768}, {1280, 960}, {1280, 1024}});
    const DisplayModeRecord ini{1280, 1024, 32, 60, 1};
    StartSettings s;
    s.modes = {ini};
    // The first two rows are usable and win over MD.ini. Each of the others fails on one point,
    // such as 640x480, which is offered but too small, or 24 bits, a depth that is not accepted;
    // the choice then goes on to MD.ini's mode and not straight to the default.
    const struct {
        DisplayModeRecord saved;
        DisplayModeRecord expected;
    } cases[] = {
        {{1280, 960, 16, 60, 1}, {1280, 960, 16, 60, 1}},
        {{1024, 768, 32, 0, 1}, {1024, 768, 32, 0, 1}},
        {{640, 480, 16, 0, 1}, ini},
        {{1600, 1200, 32, 0, 1}, ini},
        {{1024, 768, 24, 0, 1}, ini},
        // Sizes the game could take, but this display lacks.
        {{1280, 800, 16, 0, 1}, ini},
        {{1024, 4000, 32, 0, 1}, ini},
    };
    for (const auto& c : cases) {
        // Made anew in each round, because the mode set further down would otherwise decide the
        // following rows.
        ShellOptions o;
        EXPECT_EQ(ChooseDisplayMode(o, s, c.saved, offered), c.expected)
            << c.saved.width << "x" << c.saved.height;
        // The same saved mode once more, now against --mode, which wins whether or not the saved
        // one is usable.
        o.mode = DisplayModeRecord{1024, 768, 16, 0, 1};
        EXPECT_EQ(ChooseDisplayMode(o, s, c.saved, offered), *o.mode);
    }
    // A saved mode needs no list from MD.ini; it is used ahead of the default of 1024x768.
    EXPECT_EQ(
        ChooseDisplayMode(ShellOptions{}, StartSettings{}, DisplayModeRecord{1280, 1024, 16, 60, 1}, offered),
        (DisplayModeRecord{1280, 1024, 16, 60, 1}));
}

// A refused --mode names what the display has.
TEST(ShellOptions, DescribesTheOfferedModes) {
    // The list holds each size twice, once for each depth. The text names a size once, in the
    // order of the list, and gathers the depths in the brackets.
    EXPECT_EQ(DescribeDisplayModes(Offered({{800, 600}, {1280, 1024}})),
              "800x600, 1280x1024 (16 or 32 bits)");
    EXPECT_EQ(DescribeDisplayModes({{1024, 768, 16, 60, 1}}), "1024x768 (16 bits)");
    EXPECT_EQ(DescribeDisplayModes({}), "no modes");
}

// --- MD.ini ------------------------------------------------------------------

std::vector<StartDisplayDevice> TwoDevices() {
    // The identifiers start as zeros and then differ in their first byte, 1 or 2. Comparing that
    // byte is enough to tell the devices apart, and 0 is left to mean that none was chosen.
    StartDisplayDevice a{"Primary", {}}, b{"Second", {}};
    a.guid[0] = 1;
    b.guid[0] = 2;
    return {a, b};
}

TEST(IniConfig, DefaultsWithoutAFile) {
    const StartSettings s = ReadIniConfig("", TwoDevices());
    EXPECT_EQ(s.languageLetter, 'g');
    EXPECT_EQ(s.version, "0.04");
    // One blank stands before the built-in version, unlike the header made from a version read
    // from the file.
    EXPECT_EQ(s.saveHeader, "MRD - Version 0.04");
    EXPECT_EQ(s.codePage, 0);
    // The default is not 0, because CharSet=0 is a value the file can give, as the next test does.
    EXPECT_EQ(s.charSet, -1);
    EXPECT_FALSE(s.deviceChosen);
    EXPECT_TRUE(s.modes.empty());
}

TEST(IniConfig, ReadsLanguageVersionAndFonts) {
    // The text mixes what the reader has to put up with: a comment, Windows line ends, names in
    // another case, blanks around the equals sign and quotes around a value, which do not become
    // part of it.
    const StartSettings s = ReadIniConfig("; comment\r\n[language]\r\ncountry = english\r\nCodePage=1252\r\n"
                                          "CharSet=0\r\nFont=\"Deja Vu\"\r\nFontAlternative=Sans\r\n"
                                          "[Version]\r\nVersion=1.2\r\n",
                                          TwoDevices());
    EXPECT_EQ(s.languageLetter, 'e');
    EXPECT_EQ(s.version, "1.2");
    // Two blanks stand before the number.
    EXPECT_EQ(s.saveHeader, "MRD - Version  1.2");
    EXPECT_EQ(s.codePage, 1252);
    EXPECT_EQ(s.charSet, 0);
    EXPECT_EQ(s.font, "Deja Vu");
    EXPECT_EQ(s.fontAlternative, "Sans");
}

TEST(IniConfig, EmptyCountryKeepsTheLetter) {
    // A key that is there but has no value leaves the default letter standing; the section name in
    // capitals is still found.
    EXPECT_EQ(ReadIniConfig("[LANGUAGE]\nCountry=\n", {}).languageLetter, 'g');
}

struct DisplayCase {
    const char* name;
    const char* ini;
    bool chosen;
    // First byte of the expected device's identifier as set in TwoDevices: 1 for Primary, 2 for
    // Second, 0 when none is chosen.
    uint8_t guid;
    // Reading stops at the first missing number: with Mode0, Mode1 and Mode3 given, only the first
    // two are taken. What follows the colon does not show in the result, so "1280x1024x32x75:3"
    // still ends in 1.
    std::vector<DisplayModeRecord> modes;
    // True for a TextureStages value below 2, and read even when no device could be chosen.
    bool stagesLimit;
};

TEST(IniConfig, DisplayDevicesAndModes) {
    // StdDev only picks which keys are read: 7 leads to Device7 and 7:Mode0. The device itself is
    // then found by the name under that key, not by the number, so an index past the list or below
    // zero works as long as the name is known. If the name is unknown, its modes are dropped as
    // well.
    const DisplayCase cases[] = {
        {"no StdDev: nothing of DISPLAY",
         "[DISPLAY]\nDevice0=Primary\n0:Mode0=1024x768x16x0:0\n",
         false,
         0,
         {},
         false},
        {"device 0 with modes until the first gap",
         "[DISPLAY]\nStdDev=0\nDevice0=Primary\n0:Mode0=1024x768x16x0:0\n0:Mode1=1280x1024x32x75:3\n"
         "0:Mode3=640x480x16x0:0\n",
         true,
         1,
         {{1024, 768, 16, 0, 1}, {1280, 1024, 32, 75, 1}},
         false},
        {"a short mode: refresh 0, valid 1",
         "[DISPLAY]\nStdDev=0\nDevice0=Primary\n0:Mode0=800x600x16\n",
         true,
         1,
         {{800, 600, 16, 0, 1}},
         false},
        {"index 1 names device 0: device 0, modes of index 1",
         "[DISPLAY]\nStdDev=1\nDevice1=Primary\n1:Mode0=1024x768x32x0:0\n0:Mode0=640x480x16x0:0\n",
         true,
         1,
         {{1024, 768, 32, 0, 1}},
         false},
        {"an unknown name: nothing chosen",
         "[DISPLAY]\nStdDev=0\nDevice0=Other\n0:Mode0=1024x768x16x0:0\n",
         false,
         0,
         {},
         false},
        {"an index past the list still finds the name",
         "[DISPLAY]\nStdDev=7\nDevice7=Second\n7:Mode0=1024x768x16x0:0\n",
         true,
         2,
         {{1024, 768, 16, 0, 1}},
         false},
        {"a negative index",
         "[DISPLAY]\nStdDev=-3\nDevice-3=Second\n-3:Mode0=1024x768x16\n",
         true,
         2,
         {{1024, 768, 16, 0, 1}},
         false},
        {"TextureStages below 2", "[DISPLAY]\nStdDev=0\nTextureStages=1\n", false, 0, {}, true},
        {"TextureStages 2", "[DISPLAY]\nStdDev=0\nTextureStages=2\n", false, 0, {}, false},
        {"garbage modes read as zeros",
         "[DISPLAY]\nStdDev=0\nDevice0=Primary\n0:Mode0=abc\n",
         true,
         1,
         {{0, 0, 0, 0, 1}},
         false},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StartSettings s = ReadIniConfig(c.ini, TwoDevices());
        EXPECT_EQ(s.deviceChosen, c.chosen);
        EXPECT_EQ(s.deviceGuid[0], c.guid);
        // The reader does not judge the modes: "abc" comes through as a mode of zeros, and sorting
        // out unusable ones is left to ChooseDisplayMode.
        EXPECT_EQ(s.modes, c.modes);
        EXPECT_EQ(s.textureStagesLimit, c.stagesLimit);
    }
}

TEST(IniConfig, ModeListIsBounded) {
    std::string ini = "[DISPLAY]\nStdDev=0\nDevice0=Primary\n";
    // Ten entries more than are kept, numbered without a gap, so that only the limit can end the
    // reading.
    for (int i = 0; i < kMaxIniModes + 10; ++i)
        ini += "0:Mode" + std::to_string(i) + "=1024x768x16\n";
    EXPECT_EQ(ReadIniConfig(ini, TwoDevices()).modes.size(), size_t(kMaxIniModes));
}

TEST(IniFile, NamesInAnyCaseFirstMatchAndLongValuesCut) {
    IniFile ini;
    // Holds a key twice in different case, a line without an equals sign, a value of 2000
    // characters, and a number with a blank before it and letters after it. The bad line must not
    // disturb what follows.
    ini.Parse("[A]\nkey=1\nKEY=2\nbroken line\n[b]\nx=" + std::string(2000, 'v') + "\nn= -12abc\n");
    EXPECT_EQ(ini.Get("a", "Key"), "1");
    EXPECT_EQ(ini.Get("B", "x")->size(), IniFile::kMaxValue);
    // The blank is skipped and reading stops at the first character that is no digit, so " -12abc"
    // gives -12.
    EXPECT_EQ(ini.GetInt("b", "n", 5), -12);
    // The fallback is for a key that is missing; Get, which has no fallback, returns an empty
    // optional instead, as below for an unknown section.
    EXPECT_EQ(ini.GetInt("b", "missing", 5), 5);
    EXPECT_FALSE(ini.Get("c", "key"));
}

// --- start.ini ---------------------------------------------------------------

TEST(StartIni, ReadsStartScreensAndSkipsIntros) {
    const std::vector<std::string> screens = ReadStartIni(
        "[Intros]\nintro.avi 3\n[/Intros]\n[StartScreens]\nlogo 2\nsplash\n[/StartScreens]\nafter 9\n");
    // Only what stands between the two StartScreens marks is returned, so neither the intro nor
    // the line after the closing mark appears. A screen without a number gets 0.
    EXPECT_EQ(screens, (std::vector<std::string>{"logo 2", "splash 0"}));
    EXPECT_TRUE(ReadStartIni("").empty());
    // A word longer than 199 characters goes on as the next word.
    const std::vector<std::string> split = ReadStartIni("[StartScreens] " + std::string(250, 'w') + " 4");
    // Stops the test on another count, because both elements are read below.
    ASSERT_EQ(split.size(), 2u);
    // The 250 characters split into 199 and 51. The first piece is followed by a word and not by a
    // number, so it gets 0, and the 4 goes to the second.
    EXPECT_EQ(split[0], std::string(199, 'w') + " 0");
    EXPECT_EQ(split[1], std::string(51, 'w') + " 4");
}

// --- XDG folders ---------------------------------------------------------------

TEST(XdgFolders, VariablesAndDefaults) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string config, data, state, save;
    };
    // Only an absolute path counts, as the XDG rules ask; "rel", "./s" and an empty value are
    // treated like an unset variable. A slash at the end is dropped, so "/d/" gives
    // "/d/marrowdale". Without HOME the defaults start from the current folder.
    const Case cases[] = {
        {"all set",
         {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d/"}, {"XDG_STATE_HOME", "/s"}},
         "/c/marrowdale",
         "/d/marrowdale",
         "/s/marrowdale",
         "/d/marrowdale/save"},
        {"unset means the default",
         {{"HOME", "/h"}},
         "/h/.config/marrowdale",
         "/h/.local/share/marrowdale",
         "/h/.local/state/marrowdale",
         "/h/.local/share/marrowdale/save"},
        {"relative and empty mean the default",
         {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", "./s"}},
         "/h/.config/marrowdale",
         "/h/.local/share/marrowdale",
         "/h/.local/state/marrowdale",
         "/h/.local/share/marrowdale/save"},
        {"no home",
         {},
         "./.config/marrowdale",
         "./.local/share/marrowdale",
         "./.local/state/marrowdale",
         "./.local/share/marrowdale/save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for getenv, with nullptr for an unset variable. The pointer returned leads
        // into the row's own map, which outlives the XdgFolders object made here.
        const XdgFolders xdg([&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(xdg.ConfigFolder(), c.config);
        EXPECT_EQ(xdg.DataFolder(), c.data);
        EXPECT_EQ(xdg.StateFolder(), c.state);
        EXPECT_EQ(xdg.SaveFolder(), c.save);
    }
    // The lock's folder: the runtime folder when it is absolute, else one
    // of the player's own, never the shared temporary folder.
    const XdgFolders relative([](const char* name) -> const char* {
        // Wrapped in a string_view because == on two character pointers would compare addresses,
        // not text.
        const std::string_view n(name);
        return n == "XDG_RUNTIME_DIR" ? "relative/run" : n == "HOME" ? "/h" : nullptr;
    });
    // The relative runtime folder is passed over, and the path is built from HOME's default state
    // folder with "run" added.
    EXPECT_EQ(relative.RuntimeDir(), "/h/.local/state/marrowdale/run");
    const XdgFolders unset([](const char* name) -> const char* {
        return std::string_view(name) == "XDG_STATE_HOME" ? "/s" : nullptr;
    });
    // XDG_STATE_HOME alone is enough for the fallback; HOME is not needed then.
    EXPECT_EQ(unset.RuntimeDir(), "/s/marrowdale/run");
    const XdgFolders set([](const char* name) -> const char* {
        return std::string_view(name) == "XDG_RUNTIME_DIR" ? "/run/user/1000/" : nullptr;
    });
    // A runtime folder that is set is used as it is, without the program's own name added; only
    // the slash at its end goes.
    EXPECT_EQ(set.RuntimeDir(), "/run/user/1000");
}

} // namespace
