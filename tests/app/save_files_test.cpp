/*
 * Runs the save functions on real files in a scratch home and checks names, list order, replacing,
 * deleting and loading. The fixture puts dated files into the save folder and builds writers that
 * succeed or fail on demand; the tests then compare the folder's files, the captured log and the
 * names the writer was asked for. A list entry is a file name without its extension, and its last
 * five characters are the year suffix, so the typed name is what stands before them. Resolving,
 * writing and deleting by a typed name take the list of entries as an argument, so a test lists
 * the folder first and passes that list on.
 */
#include "app/save_files.h"
#include "app_fixture.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "tests/shipped_data.h"
#include "ui/screen_stack.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class SaveFilesTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so home already stands when SaveFolder() is
    // asked, and the folder it gives lies inside the scratch home.
    SaveFilesTest() {
        EXPECT_TRUE(LoadShippedDatabase());
        folder = SaveFolder();
        // The sink holds this fixture's address and appends to its log, so it may stay installed
        // no longer than the fixture lives; the one it replaces is kept for the destructor.
        previousLog = SetGameLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // Runs before the members are destroyed, so no later log line can reach a log vector that is
    // gone.
    ~SaveFilesTest() override { SetGameLogSink(previousLog); }

    // A file written at the given minute of 1 March 2030 (local time).
    void Put(const std::string& name, int minute = 0, const std::string& content = "a save") {
        // A failed ASSERT leaves only this helper, and the calling test goes on. The file is
        // written before its time is set, because writing would stamp it with the present time
        // again.
        ASSERT_TRUE(plat::WriteFileAtomically(folder + "/" + name, content));
        std::tm when{};
        // tm_year counts from 1900, so 130 is 2030, and tm_mon counts from 0, so 2 is March.
        when.tm_year = 130;
        when.tm_mon = 2;
        when.tm_mday = 1;
        when.tm_hour = 12;
        when.tm_min = minute;
        // A negative value lets mktime find out whether summer time applies, so that noon stays
        // noon in the zone the test runs in.
        when.tm_isdst = -1;
        timespec time{};
        time.tv_sec = std::mktime(&when);
        ASSERT_TRUE(plat::SetModificationTime(folder + "/" + name, time));
    }
    // The result of the read is dropped, so a missing file does not fail here; the caller's
    // comparison with the expected text has to show it.
    std::string Content(const std::string& name) const {
        std::string text;
        plat::ReadWholeFile(folder + "/" + name, text);
        return text;
    }
    // The tests compare this with one name or none, so they do not depend on the order in which
    // ListFolder gives the names.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        plat::ListFolder(folder, names);
        return names;
    }
    // A writer that puts "new" at the path, or fails as a full disk would.
    SaveWriter Writer(bool works) {
        // Notes the bare file name before anything can fail: written counts attempts, and if it
        // stays empty, the save code turned the target down without calling the writer. The lambda
        // keeps the fixture's address and must not outlive it.
        return [this, works](const std::string& path) {
            written.push_back(path.substr(path.rfind('/') + 1));
            // With works false the && stops here and the disk is not touched, so whatever the
            // folder holds afterwards is the save code's doing.
            return works && plat::WriteFileAtomically(path, "new");
        };
    }

    ScratchHome home;
    std::string folder;
    std::vector<std::string> log;
    std::vector<std::string> written;
    GameLogSink previousLog;
};

TEST_F(SaveFilesTest, FoldersLieUnderTheUsersDataFolder) {
    EXPECT_EQ(folder, home.Path() + "/data/marrowdale/save");
    // Network games have a sibling folder of their own, so the two kinds of saves do not share one
    // listing.
    EXPECT_EQ(SaveFolder(SaveKind::Network), home.Path() + "/data/marrowdale/mpsave");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(SaveFilesTest, NameParts) {
    struct Case {
        std::string entry, namePart, yearText;
    };
    // The cut goes by count and does not look for the underscore: "abcdef" keeps "a" as its name
    // and "cdef" as its year, and the "b" falls where the underscore would be. A text shorter than
    // five characters has no name part.
    const Case cases[] = {
        {"Harbour_1872", "Harbour", "1872"},
        {"a_b_1999", "a_b", "1999"},
        {"abcdef", "a", "cdef"},
        {"abcde", "", "bcde"},
        {"abc", "", "abc"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DropLastFiveChars(c.entry), c.namePart) << c.entry;
        EXPECT_EQ(LastFourChars(c.entry), c.yearText) << c.entry;
    }
    // The suffix is appended in place and is five characters long for a year of four digits,
    // exactly what DropLastFiveChars takes off again.
    std::string name = "Harbour";
    FormatYearSuffix(name, 1875);
    EXPECT_EQ(name, "Harbour_1875");
}

TEST_F(SaveFilesTest, Patterns) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // The pattern has to cover the whole name, so text before "Autosave" or after ".mds" fails,
    // while the star may stand for nothing at all. In "a.mds.mds" the star must reach past the
    // first ".mds"; a matcher that settles for the first hit would miss it.
    const Case cases[] = {
        {"Autosave_map_1851.mds", "Autosave*.mds", true},
        {"Autosave.mds", "Autosave*.mds", true},
        {"Autosave.mds.bak", "Autosave*.mds", false},
        {"MyAutosave.mds", "Autosave*.mds", false},
        {"lastsave_1850.mds", "lastsave*.mds", true},
        {"a.mds.mds", "*.mds", true},
        {"anything", "*", true},
        {"", "*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST_F(SaveFilesTest, FirstFileSkipsFoldersAndTakesByteOrder) {
    // This folder matches the pattern and sorts before both files, so it would be the answer if
    // folders counted.
    std::filesystem::create_directories(folder + "/Autosave_a.mds");
    // The later name is created first, so the right answer cannot come from the order of creation.
    Put("Autosave_map_1852.mds");
    Put("Autosave_map_1851.mds");
    EXPECT_EQ(FindFirstSaveFile(), "Autosave_map_1851.mds");
    EXPECT_EQ(FindLastSavedGame(), "");
    // A folder that does not exist gives no name, the same as a folder without a match.
    EXPECT_EQ(FindFirstFileName(home.Path() + "/none/*.mds"), "");
}

TEST_F(SaveFilesTest, ListOrder) {
    Put("Old_1850.mds", 1);
    Put("New_1851.mds", 30);
    Put("Middle_1850.mds", 10);
    Put("Autosave_map_1853.mds", 0);
    Put("Autosave_map_1852.mds", 59);
    Put("lastsave_1850.mds", 5);
    // Listed as "a.bak", whose date is that of a file "a.bak.mds": none.
    Put("a.mds.bak", 20);
    // Lacks ".mds" in its name and is therefore left out, though it is newer than all the players'
    // saves here.
    Put("notes.txt", 40);
    std::filesystem::create_directories(folder + "/Folder.mds");
    // The reserved names come first whatever their dates: lastsave of 12:05 stands above New_1851
    // of 12:30. The others follow newest first, 12:30, 12:10 and 12:01. The entry a.bak has no
    // date and closes the list, although its file was stamped 12:20.
    EXPECT_EQ(ListSaveEntries(folder),
              (std::vector<std::string>{"Autosave_map_1852", "Autosave_map_1853", "lastsave_1850", "New_1851",
                                        "Middle_1850", "Old_1850", "a.bak"}));
    EXPECT_EQ(GetSaveFileDate("New_1851"), "01-03-2030");
    EXPECT_EQ(GetSaveFileTime("New_1851"), "12:30");
    // An entry without a file, or one that climbs out of the folder, yields an empty text instead
    // of a date.
    EXPECT_EQ(GetSaveFileDate("Gone_1850"), "");
    EXPECT_EQ(GetSaveFileDate("../../etc/passwd"), "");
}

TEST_F(SaveFilesTest, UndatedSavesSortLast) {
    // After the name come year, month, day, hour and minute; the undated key leaves them at their
    // defaults.
    const SaveSortKey dated{"Dated", 2030, 3, 1, 12, 0};
    const SaveSortKey undated{"Undated"};
    EXPECT_TRUE(CompareSaveKeys(dated, undated, "Autosave", "lastsave"));
    EXPECT_FALSE(CompareSaveKeys(undated, dated, "Autosave", "lastsave"));
    // A key does not come before itself, which is the strict order std::sort needs from a
    // comparison.
    EXPECT_FALSE(CompareSaveKeys(dated, dated, "Autosave", "lastsave"));
    // An empty reserved name reserves nothing.
    EXPECT_TRUE(CompareSaveKeys(dated, undated, "", ""));
}

TEST_F(SaveFilesTest, NameChecks) {
    struct Case {
        std::string name;
        bool valid;
        const char* inMessage;
    };
    // A reserved name is refused wherever it stands in the text, as in "My Autosave", not just at
    // the start. The length limit lies between the last two rows: 50 characters pass and 51 do
    // not. Length, "..", and control characters are answered with the same message as the
    // forbidden characters.
    const Case cases[] = {
        {"Harbour", true, ""},
        {"Two words & more", true, ""},
        {"a:b", false, "\\/:*?\"<>|"},
        {"../escape", false, "\\/:*?\"<>|"},
        {"back\\slash", false, "\\/:*?\"<>|"},
        {"My Autosave", false, "'Autosave'"},
        {"lastsave2", false, "'lastsave'"},
        {"..", false, "\\/:*?"},
        {"tab\there", false, "\\/:*?"},
        {std::string(51, 'x'), false, "\\/:*?"},
        {std::string(50, 'x'), true, ""},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that the text of an earlier refusal cannot satisfy a later one.
        std::string message;
        EXPECT_EQ(ValidateSaveName(c.name, message), c.valid) << c.name;
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << c.name << ": " << message;
    }
}

TEST_F(SaveFilesTest, TypedNamesResolveToListedEntries) {
    const std::vector<std::string> entries = {"Harbour_1872", "Harbour2_1850", "abc"};
    // The typed name must equal the whole name part of an entry: "Harbour" does not take
    // Harbour2_1850, and "Harb", a mere beginning, becomes a new file name. A name that already
    // ends in the extension gets no second one.
    EXPECT_EQ(ResolveSaveName("Harbour", entries), "Harbour_1872.mds");
    EXPECT_EQ(ResolveSaveName("Harbour2", entries), "Harbour2_1850.mds");
    EXPECT_EQ(ResolveSaveName("Harb", entries), "Harb.mds");
    EXPECT_EQ(ResolveSaveName("x.mds", entries), "x.mds");
}

// The blanks around a typed name are not part of it; a name of blanks alone
// is no name, and nothing is written for it.
TEST_F(SaveFilesTest, TypedNamesAreTrimmedAndABlankNameIsRefused) {
    const struct {
        std::string typed, file; // file empty: refused
    } cases[] = {{" ", ""},
                 {"\t  \t", ""},
                 {"", ""},
                 {"  Harbour ", "Harbour_1850.mds"},
                 {"Old  Harbour\t", "Old  Harbour_1850.mds"}};
    for (const auto& c : cases) {
        // Only the ends are trimmed; the two blanks inside "Old  Harbour" stay.
        EXPECT_EQ(TrimSaveName(c.typed) + (c.file.empty() ? "" : "_1850.mds"), c.file)
            << "[" << c.typed << "]";
        std::string file;
        EXPECT_EQ(WriteSaveFile(folder, c.typed, 1850, ListSaveEntries(folder), Writer(true), file),
                  !c.file.empty())
            << "[" << c.typed << "]";
        EXPECT_EQ(Files(), c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.file})
            << "[" << c.typed << "]";
        // Empties the folder again, so that the next row can compare it with one file or none.
        for (const std::string& entry : ListSaveEntries(folder))
            EXPECT_EQ(DeleteSaveFile(folder, DropLastFiveChars(entry), ListSaveEntries(folder)),
                      DeleteResult::Deleted);
    }
}

// A typed name may hold ".mds": its save still ends in the extension after
// the year, so that it lists under its name, is found by it, loads by its
// entry, and is replaced and deleted as any other.
TEST_F(SaveFilesTest, NamesHoldingTheExtensionKeepTheirSaves) {
    for (const std::string typed : {"abc.mds", ".mds", "x.mdsy", "a.mds.mds"}) {
        std::string file;
        ASSERT_TRUE(WriteSaveFile(folder, typed, 1850, ListSaveEntries(folder), Writer(true), file)) << typed;
        // The name is kept whole: "abc.mds" becomes "abc.mds_1850.mds", is listed as
        // "abc.mds_1850", and gives "abc.mds" back once five characters are dropped.
        EXPECT_EQ(file, typed + "_1850.mds");
        const std::vector<std::string> entries = ListSaveEntries(folder);
        // Has to stop the test on a mismatch, because entries[0] is read right below.
        ASSERT_EQ(entries, std::vector<std::string>{typed + "_1850"});
        EXPECT_EQ(DropLastFiveChars(entries[0]), typed);
        EXPECT_EQ(SaveFilePath(folder, entries[0] + kSaveExtension), folder + "/" + file);
        EXPECT_NE(GetSaveFileDate(entries[0]), "") << typed;
        EXPECT_EQ(ResolveSaveName(typed, entries), file);
        // The list passed in still names the save of 1850; through it the write finds the older
        // file that the one of 1851 replaces.
        ASSERT_TRUE(WriteSaveFile(folder, typed, 1851, entries, Writer(true), file)) << typed;
        EXPECT_EQ(Files(), std::vector<std::string>{typed + "_1851.mds"});
        EXPECT_EQ(DeleteSaveFile(folder, typed, ListSaveEntries(folder)), DeleteResult::Deleted) << typed;
        EXPECT_TRUE(Files().empty()) << typed;
    }
}

// Names typed in the interface's code page are UTF-8 files on disk, and
// files on disk list under their names in the code page; a name that is no
// UTF-8, or has a character the code page lacks, keeps its bytes.
TEST_F(SaveFilesTest, NamesOnDiskAreUtf8) {
    // Pairs that convert both ways. Windows-1252 assigns no character to the five bytes of the
    // last row; they go to the code points of the same number, 81 to U+0081 or C2 81 in UTF-8, so
    // nothing is lost on the way back.
    const struct {
        std::string text, file;
    } both[] = {{"Harbour", "Harbour"},
                {"Z\xFCrich \xC6", "Z\xC3\xBCrich \xC3\x86"},
                {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"},
                {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}};
    for (const auto& [text, file] : both) {
        EXPECT_EQ(SaveFileNameOf(text), file) << text;
        EXPECT_EQ(SaveNameOfFile(file), text) << text;
    }
    // These stay as they are: broken, cut off or overlong UTF-8, and valid characters outside the
    // code page. C0 BC and E0 80 BC are overlong forms of "<", which a careless decoder would
    // produce. The last literal is split because the "b" would otherwise be read as a further hex
    // digit.
    for (const std::string file :
         {"Z\xFCrich", "\xE6\x9D\xB1", "\xC3", "\xC0\xBC", "\xE0\x80\xBC", "\xC2\x85", "\xF0\x9F\x98\x80",
          "a\x80"
          "b"})
        EXPECT_EQ(SaveNameOfFile(file), file) << file;

    // A new save takes the UTF-8 name; an older one named in the code
    // page's own bytes still lists, loads by its path and is replaced.
    Put("Z\xFCrich_1850.mds", 0, "older");
    std::vector<std::string> entries = ListSaveEntries(folder);
    ASSERT_EQ(entries, std::vector<std::string>{"Z\xFCrich_1850"});
    // The path follows the file that exists: the raw byte here, and the UTF-8 spelling below, once
    // the save has been rewritten.
    EXPECT_EQ(SaveFilePath(folder, entries[0] + ".mds"), folder + "/Z\xFCrich_1850.mds");
    EXPECT_EQ(GetSaveFileDate(entries[0]), "01-03-2030");
    std::string file;
    ASSERT_TRUE(WriteSaveFile(folder, "Z\xFCrich", 1851, entries, Writer(true), file));
    EXPECT_EQ(Files(), std::vector<std::string>{"Z\xC3\xBCrich_1851.mds"});
    entries = ListSaveEntries(folder);
    ASSERT_EQ(entries, std::vector<std::string>{"Z\xFCrich_1851"});
    EXPECT_EQ(SaveFilePath(folder, entries[0] + ".mds"), folder + "/Z\xC3\xBCrich_1851.mds");
    EXPECT_EQ(DeleteSaveFile(folder, "Z\xFCrich", entries), DeleteResult::Deleted);
    EXPECT_TRUE(Files().empty());
}

TEST_F(SaveFilesTest, OverwriteKeepsTheOldFileUntilTheNewOneIsWritten) {
    Put("Harbour_1872.mds", 0, "old");
    const std::vector<std::string> entries = ListSaveEntries(folder);
    std::string file;
    // The year differs, so old and new are two files; the failed write must leave the old one with
    // its content and a line in the log.
    EXPECT_FALSE(WriteSaveFile(folder, "Harbour", 1875, entries, Writer(false), file));
    EXPECT_EQ(Files(), std::vector<std::string>{"Harbour_1872.mds"});
    EXPECT_EQ(Content("Harbour_1872.mds"), "old");
    EXPECT_FALSE(log.empty());

    EXPECT_TRUE(WriteSaveFile(folder, "Harbour", 1875, entries, Writer(true), file));
    EXPECT_EQ(file, "Harbour_1875.mds");
    EXPECT_EQ(Files(), std::vector<std::string>{"Harbour_1875.mds"});
    EXPECT_EQ(Content("Harbour_1875.mds"), "new");

    // The same year is replaced in place.
    EXPECT_TRUE(WriteSaveFile(folder, "Harbour", 1875, ListSaveEntries(folder), Writer(true), file));
    EXPECT_EQ(Files(), std::vector<std::string>{"Harbour_1875.mds"});
}

TEST_F(SaveFilesTest, UnsafeOrProtectedTargetsAreNotWritten) {
    Put("Locked_1850.mds", 0, "locked");
    // On POSIX systems the folder's permissions decide whether a file in it can be replaced or
    // removed, so the protection holds only if the save code looks at the file's own mode.
    std::filesystem::permissions(folder + "/Locked_1850.mds", std::filesystem::perms::owner_read);
    const std::vector<std::string> entries = ListSaveEntries(folder);
    std::string file;
    for (const char* typed : {"../outside", "a/b", "", "..", "Locked"})
        EXPECT_FALSE(WriteSaveFile(folder, typed, 1850, entries, Writer(true), file)) << typed;
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(Content("Locked_1850.mds"), "locked");
    // Where "../outside" with its year suffix would have landed, one level above the save folder.
    EXPECT_FALSE(plat::PathExists(home.Path() + "/data/marrowdale/outside_1850.mds"));
}

TEST_F(SaveFilesTest, Delete) {
    Put("Harbour_1872.mds");
    Put("Locked_1850.mds");
    std::filesystem::permissions(folder + "/Locked_1850.mds", std::filesystem::perms::owner_read);
    // This file exists exactly where "../outside" plus the extension leads, so Refused cannot be
    // mistaken for Missing.
    ASSERT_TRUE(plat::WriteFileAtomically(home.Path() + "/data/marrowdale/outside.mds", "not a save"));
    const std::vector<std::string> entries = ListSaveEntries(folder);
    EXPECT_EQ(DeleteSaveFile(folder, "../outside", entries), DeleteResult::Refused);
    EXPECT_EQ(DeleteSaveFile(folder, "Locked", entries), DeleteResult::WriteProtected);
    EXPECT_EQ(DeleteSaveFile(folder, "Gone", entries), DeleteResult::Missing);
    EXPECT_EQ(DeleteSaveFile(folder, "Harbour", entries), DeleteResult::Deleted);
    EXPECT_EQ(Files(), std::vector<std::string>{"Locked_1850.mds"});
    EXPECT_TRUE(plat::PathExists(home.Path() + "/data/marrowdale/outside.mds"));
}

TEST_F(SaveFilesTest, LastSave) {
    Put("lastsave_1850.mds", 0, "older game");
    EXPECT_FALSE(SaveLastSavedGame(1851, Writer(false)));
    EXPECT_EQ(Files(), std::vector<std::string>{"lastsave_1850.mds"});
    EXPECT_TRUE(SaveLastSavedGame(1851, Writer(true)));
    EXPECT_EQ(Files(), std::vector<std::string>{"lastsave_1851.mds"});

    // A failed load keeps the file for another try.
    EXPECT_FALSE(LoadLastSavedGame([](const std::string&) { return false; }));
    EXPECT_EQ(Files(), std::vector<std::string>{"lastsave_1851.mds"});
    std::string loaded;
    // The comma expression stores the path and then returns true, the answer of a load that
    // worked.
    EXPECT_TRUE(LoadLastSavedGame([&loaded](const std::string& path) { return loaded = path, true; }));
    EXPECT_EQ(loaded, folder + "/lastsave_1851.mds");

    // The file has outlasted the successful load as well; permissions() would throw if it were
    // gone.
    std::filesystem::permissions(folder + "/lastsave_1851.mds", std::filesystem::perms::owner_read);
    // Still holds the names from the writes above, which would hide whether the next call reaches
    // the writer.
    written.clear();
    EXPECT_FALSE(SaveLastSavedGame(1852, Writer(true)));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(Files(), std::vector<std::string>{"lastsave_1851.mds"});
}

// The program's game autosaves, once the player turns it on, into the save
// folder under the name the load lists know (not into the working folder
// as "Game"), and not while the main menu runs its own world.
TEST_F(SaveFilesTest, AutosaveOfTheProgramsGame) {
    Game game;
    ConfigureAutosave(game);
    EXPECT_FALSE(game.Autosave().enabled);
    EXPECT_EQ(game.Autosave().baseFolder, SaveBaseFolder());
    EXPECT_EQ(game.Autosave().name, GetAutosaveName());
    EXPECT_EQ(game.Autosave().name, "Autosave");
    // The predicate is called below, so the test must stop if none was set.
    ASSERT_TRUE(game.Autosave().held);
    ScreenStack& stack = ScreenStack::InGame();
    const struct Case {
        const char* top;
        bool held;
    } cases[] = {{"Idle", false},
                 {"UIF_LoadSaveDlg", false},
                 {"FE_Main", true},
                 {"FE_Load", true},
                 {"UIF_MissionBriefing", true}};
    EXPECT_FALSE(game.Autosave().held()) << "an empty stack";
    // The screens pile up, as no row takes its own off again; each expectation is for that name on
    // top of the earlier ones.
    for (const Case& c : cases) {
        auto screen = std::make_unique<Screen>();
        screen->name = c.top;
        stack.PushScreen(std::move(screen));
        EXPECT_EQ(game.Autosave().held(), c.held) << c.top;
    }
}

TEST_F(SaveFilesTest, NoLastSave) {
    // The loader would report success, so the false can only come from there being no file to hand
    // it.
    EXPECT_FALSE(LoadLastSavedGame([](const std::string&) { return true; }));
}

} // namespace
