// The update installer on a scratch installation: which steps an update ini
// names and the updates refused whole, a database update merged into the
// game's database (and nothing written when either file cannot be read), an
// archive refreshed from a folder of newer images, an update installed whole
// or not at all, step files outside the installation refused, and no update
// while the game runs.
#include "app/update_installer.h"
#include "app_fixture.h"
#include "data/database.h"
#include "files/pack_archive.h"
#include "platform/file.h"
#include "platform/instance_lock.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::string text;
    plat::ReadWholeFile(path, text);
    return text;
}

// Missing parent folders are created first, because an ofstream does not create them. Binary mode
// keeps the bytes as given, and the temporary stream closes at the end of the statement, so the
// file is complete before the installer reads it. An existing file is replaced.
void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The shipped database's music table with its first pause changed.
std::string SoundtrackUpdate(const std::string& pause) {
    // The path is relative, so the tests have to run from the folder that holds gamedata.
    const std::string shipped = ReadText("gamedata/config/MDConfig.gen");
    // The two spaces keep a longer table name that merely begins with Soundtrack from matching.
    // The block runs up to the next two blank lines; substr stops before them, so they are put
    // back to end the table as in the shipped file.
    const size_t start = shipped.find("Soundtrack  ");
    const size_t end = shipped.find("\n\n\n", start);
    std::string block = shipped.substr(start, end - start) + "\n\n\n";
    // Finds row 0 with its shipped pause. The value starts 12 characters after the match: one
    // newline, a row number padded to 10 characters, and one tab. The 5 characters replaced there
    // are "30000"; the new pause may have another length. Without a match the block is returned
    // unchanged.
    const size_t row = block.find("\n0         \t30000");
    if (row != std::string::npos)
        block.replace(row + 12, 5, pause);
    return block;
}

// Every file and link below a folder but the update's ini, relative to it,
// in order.
std::vector<std::string> FilesBelow(const std::string& folder) {
    // The iterator does not descend into linked folders, so a link is listed by its own name and
    // nothing behind it appears. Run writes update.ini after a test has taken its first list,
    // which is why that name is left out.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() != "update.ini")
            names.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no defined order, so two lists can be compared only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads PauseAfter of row 0 through the Database class instead of searching the text, so the file
// also has to load as a database. An unreadable file, or an absent table, column, cell or value,
// gives -1, which no test expects as a pause.
int64_t SoundtrackPause(const std::string& databasePath) {
    Database database;
    database.Init();
    if (!database.ReadFile(databasePath))
        return -1;
    const DatabaseTable* table = database.FindTable("Soundtrack");
    if (!table)
        return -1;
    const auto column = table->columns.find("PauseAfter");
    if (column == table->columns.end())
        return -1;
    const DatabaseCell* cell = column->second.FindCell(0);
    return cell && cell->HasValue() ? int64_t(cell->Value()) : -1;
}

// Each test gets a new fixture object and so its own copy of the shipped database. The
// installation is a subfolder of the scratch home, which leaves room beside it for things that
// must lie outside, such as a sibling folder or the lock file.
class UpdateInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_ = home_.Path() + "/install";
        fs::create_directories(install_ + "/config");
        fs::copy_file("gamedata/config/MDConfig.gen", install_ + "/config/MDConfig.gen");
    }

    // Runs the update of the ini text; its progress lines land in `shown_`.
    int Run(const std::string& ini) {
        WriteText(install_ + "/update.ini", ini);
        // The installer prints to a stream, so a temporary file collects the output. It has to be
        // rewound before reading, since the position stands at the end of what was written. The
        // text of an earlier run is cleared, so shown_ describes the latest one. The tests expect
        // code 1 for an installed update and 2 for a refused or failed one.
        std::FILE* out = std::tmpfile();
        const int code = RunUpdateInstaller({install_, "update.ini", 0, out, {}});
        std::rewind(out);
        shown_.clear();
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            shown_.append(buffer, n);
        std::fclose(out);
        return code;
    }

    ScratchHome home_;
    std::string install_;
    std::string shown_;
};

// Tests the reading of the plan alone, without touching a file. A refused plan carries a reason
// and no steps but keeps its title, as the case with only a title shows. A txt step takes part in
// the numbering yet leaves no entry in the plan.
TEST(UpdatePlan, StepsAreReadInOrderAndAnUpdateThatInstallsNothingIsRefused) {
    struct Case {
        const char* what;
        std::string ini;
        std::vector<UpdateStepType> steps;
        const char* title;
        const char* error; // a part of the reason; "" when accepted
    };
    // Builds one step more than the limit. The expected reason spells the limit out as 64, so
    // changing kMaxUpdateSteps means changing that text as well.
    std::string many;
    for (int n = 1; n <= kMaxUpdateSteps + 1; ++n)
        many += "[Step" + std::to_string(n) + "]\nDesc=d\nType=cfg\nFile=c\n";
    // In the binary case the length 13 is given because the bytes include a zero, which would
    // otherwise end the string. Its literal is split after the first byte because the E that
    // follows is a hex digit and would be taken into the escape.
    const Case cases[] = {
        {"three kinds",
         "[UPDATEINFO]\nName=Spring update\n[Step1]\nDesc=a\nType=gfx\nFile=g\n"
         "[Step2]\nDesc=b\nType=uif\nFile=u\n[Step3]\nDesc=c\nType=cfg\nFile=c.gen\n",
         {UpdateStepType::Gfx, UpdateStepType::Uif, UpdateStepType::Cfg},
         "Spring update",
         ""},
        {"texts have nothing to do",
         "[Step1]\nDesc=a\nType=txt\nFile=t\n[Step2]\nDesc=c\nType=cfg\nFile=c\n",
         {UpdateStepType::Cfg},
         "",
         ""},
        {"a gap in the numbering",
         "[Step1]\nDesc=a\nType=cfg\nFile=c\n[Step3]\nDesc=c\nType=cfg\nFile=c\n",
         {},
         "",
         "a section Step3 but no Step2"},
        {"a step numbered from zero",
         "[Step1]\nDesc=a\nType=cfg\nFile=c\n[step01]\nDesc=c\nType=cfg\nFile=c\n",
         {},
         "",
         "step01"},
        {"a type in capitals",
         "[Step1]\nDesc=b\nType=CFG\nFile=c\n",
         {},
         "",
         "Step1 has the unknown Type \"CFG\""},
        {"a step without its file",
         "[Step1]\nDesc=a\nType=cfg\nFile=c\n[Step2]\nDesc=b\nType=gfx\n",
         {},
         "",
         "Step2 has no File"},
        {"a step without its type", "[Step1]\nDesc=a\nFile=c\n", {}, "", "Step1 has no Type"},
        {"only the title", "[UPDATEINFO]\nName=Nothing\n", {}, "Nothing", "names no steps"},
        {"an empty file", "", {}, "", "names no steps"},
        {"binary bytes",
         std::string("\x7f"
                     "ELF\x02\x01\x00\xff[\x01=\x02\n",
                     13),
         {},
         "",
         "names no steps"},
        {"only texts", "[Step1]\nDesc=a\nType=txt\nFile=t\n", {}, "", "no step that installs anything"},
        {"too many steps", many, {}, "", "more than 64 steps"},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.Parse(c.ini);
        const UpdatePlan plan = ReadUpdatePlan(ini);
        std::vector<UpdateStepType> types;
        for (const UpdateStep& step : plan.steps)
            types.push_back(step.type);
        EXPECT_EQ(types, c.steps) << c.what;
        EXPECT_EQ(plan.title, c.title) << c.what;
        // An accepted plan needs the exact comparison: find with an empty text succeeds at
        // position 0 of any string, so the search would let an unexpected error pass.
        if (*c.error) {
            EXPECT_NE(plan.error.find(c.error), std::string::npos) << c.what << ": " << plan.error;
        } else {
            EXPECT_EQ(plan.error, "") << c.what;
        }
    }
}

TEST_F(UpdateInstallerTest, ADatabaseUpdateReplacesOnlyTheValuesItHolds) {
    const std::string database = install_ + "/config/MDConfig.gen";
    const int64_t shippedPause = SoundtrackPause(database);
    // Stops here if the shipped pause has changed, because SoundtrackUpdate searches for 30000 and
    // would hand back an unaltered table.
    ASSERT_EQ(shippedPause, 30000);
    // The ini names this file with a backslash, so the test also covers that separator being
    // accepted in a step's path.
    WriteText(install_ + "/patch/music.gen", SoundtrackUpdate("45000"));
    EXPECT_EQ(
        Run("[UPDATEINFO]\nName=Music\n[Step1]\nDesc=New music pauses\nType=cfg\nFile=patch\\music.gen\n"), 1)
        << shown_;
    EXPECT_EQ(SoundtrackPause(database), 45000);
    // The rest of the database is all there.
    Database merged;
    // The update holds one table, so a merge that wrote just the update's content would leave
    // other tables missing here.
    merged.Init();
    ASSERT_TRUE(merged.ReadFile(database));
    EXPECT_EQ(merged.MissingSchemaTable(), "");
    EXPECT_NE(shown_.find("Music"), std::string::npos) << shown_;
    EXPECT_NE(shown_.find("[1/1] New music pauses"), std::string::npos) << shown_;
    EXPECT_NE(shown_.find("step 100%  total 100%"), std::string::npos) << shown_;
}

TEST_F(UpdateInstallerTest, AnUnreadableFileLeavesTheDatabaseAsItWas) {
    const std::string database = install_ + "/config/MDConfig.gen";
    const std::string before = ReadText(database);
    struct Case {
        const char* what;
        const char* file;
        std::string text;
    };
    // Each case breaks the update in another way: no file, a word where a number belongs, and a
    // table that stops after 200 characters.
    const Case cases[] = {
        {"a missing update", "none.gen", ""},
        {"a malformed update", "bad.gen",
         "Soundtrack  53   3   2   0\n\tPauseAfter\n          \tMASTER_VALUE\n"
         "0\tnot-a-number\n"},
        {"a cut update", "cut.gen", SoundtrackUpdate("45000").substr(0, 200)},
    };
    for (const Case& c : cases) {
        // An empty text means the file is not written at all, which is what makes the first case a
        // missing file.
        if (!c.text.empty())
            WriteText(install_ + "/" + c.file, c.text);
        EXPECT_EQ(Run(std::string("[Step1]\nDesc=x\nType=cfg\nFile=") + c.file + "\n"), 2) << c.what;
        EXPECT_EQ(ReadText(database), before) << c.what;
        EXPECT_NE(shown_.find("failed"), std::string::npos) << c.what << ": " << shown_;
    }
    // The game's own database damaged (cut inside a text, past its middle):
    // the update is not written over it.
    const std::string cut = before.substr(0, before.find('"', before.size() / 2) + 1);
    WriteText(database, cut);
    // This update is the one that installs in the test above, so the damaged database is what
    // makes the run fail.
    WriteText(install_ + "/patch.gen", SoundtrackUpdate("45000"));
    EXPECT_EQ(Run("[Step1]\nDesc=x\nType=cfg\nFile=patch.gen\n"), 2);
    EXPECT_EQ(ReadText(database), cut);
}

TEST_F(UpdateInstallerTest, AnUpdateIsInstalledWholeOrNotAtAll) {
    WriteText(install_ + "/images/a.tga", "old picture");
    fs::create_directories(install_ + "/gfx");
    // The root folder is set before the scan, and the scan comes before the build. The result is a
    // pair of files, gfx.pkq and gfx.ind, and both are compared below.
    PackArchive builder;
    builder.SetRootFolder(install_ + "/images");
    ASSERT_TRUE(builder.ScanFolder());
    ASSERT_TRUE(builder.BuildPackArchive(install_ + "/gfx/gfx.pkq")) << builder.LastError();
    WriteText(install_ + "/newimages/b.tga", "new picture");
    WriteText(install_ + "/music.gen", SoundtrackUpdate("45000"));
    const std::string database = install_ + "/config/MDConfig.gen";
    const std::string databaseBefore = ReadText(database);
    const std::string dataBefore = ReadText(install_ + "/gfx/gfx.pkq");
    const std::string indexBefore = ReadText(install_ + "/gfx/gfx.ind");
    // Taken once the inputs are in place, so a file that a run leaves behind shows up as a
    // difference.
    const std::vector<std::string> filesBefore = FilesBelow(install_);
    // No "uif/uif.pkq" in this installation: that step fails, the others
    // are prepared and shown, and nothing is installed.
    const std::string update = "[Step1]\nDesc=Pictures\nType=gfx\nFile=newimages\n"
                               "[Step2]\nDesc=Music\nType=cfg\nFile=music.gen\n";
    EXPECT_EQ(Run(update + "[Step3]\nDesc=Layouts\nType=uif\nFile=newimages\n"), 2) << shown_;
    EXPECT_NE(shown_.find("[3/3] Layouts\n  failed"), std::string::npos) << shown_;
    EXPECT_NE(shown_.find("1 of 3 update steps failed; nothing was installed"), std::string::npos) << shown_;
    EXPECT_EQ(ReadText(database), databaseBefore);
    EXPECT_EQ(ReadText(install_ + "/gfx/gfx.pkq"), dataBefore);
    EXPECT_EQ(ReadText(install_ + "/gfx/gfx.ind"), indexBefore);
    // No prepared copy stays behind.
    EXPECT_EQ(FilesBelow(install_), filesBefore);

    // A database step that fails after an archive step.
    EXPECT_EQ(
        Run("[Step1]\nDesc=Pictures\nType=gfx\nFile=newimages\n[Step2]\nDesc=x\nType=cfg\nFile=none.gen\n"),
        2)
        << shown_;
    // Here the archive step comes first and could already have been applied when the database step
    // fails; the unchanged index shows that it was not.
    EXPECT_EQ(ReadText(install_ + "/gfx/gfx.ind"), indexBefore);
    EXPECT_EQ(FilesBelow(install_), filesBefore);

    // The same update without the failing step is installed whole.
    EXPECT_EQ(Run(update), 1) << shown_;
    PackArchive archive;
    const LoadResult opened = archive.Open(install_ + "/gfx/gfx.pkq", 1, 2);
    ASSERT_TRUE(opened) << opened.Reason();
    std::vector<std::string> names;
    for (const PackEntry& entry : archive.Entries())
        names.push_back(entry.name);
    // The folder of newer images holds just b.tga, so a.tga must have been carried over from the
    // old archive.
    EXPECT_EQ(names, (std::vector<std::string>{"a.tga", "b.tga"}));
    EXPECT_EQ(SoundtrackPause(database), 45000);
    // A successful update also leaves the list of names unchanged: the archive and database are
    // replaced under their own names, and the step's source files stay.
    EXPECT_EQ(FilesBelow(install_), filesBefore);
}

TEST_F(UpdateInstallerTest, AStepFileOutsideTheInstallationIsRefused) {
    const std::string database = install_ + "/config/MDConfig.gen";
    const std::string before = ReadText(database);
    // A sibling folder whose name begins as the installation's.
    const std::string outside = home_.Path() + "/install2";
    // Both outside files exist, and the update is a valid one, so a refusal comes from where they
    // lie and not from a failed read.
    WriteText(outside + "/music.gen", SoundtrackUpdate("45000"));
    WriteText(outside + "/secret.tga", "not for the archive");
    fs::create_directories(install_ + "/uif");
    WriteText(install_ + "/layouts/a.uif", "layout");
    PackArchive builder;
    builder.SetRootFolder(install_ + "/layouts");
    ASSERT_TRUE(builder.ScanFolder());
    ASSERT_TRUE(builder.BuildPackArchive(install_ + "/uif/uif.pkq")) << builder.LastError();
    const std::string archiveBefore = ReadText(install_ + "/uif/uif.ind");
    // One link to a folder and one to a file: both names lie inside the installation while their
    // targets lie outside, so comparing the written paths would not be enough.
    fs::create_symlink(outside, install_ + "/linked");
    fs::create_symlink(outside + "/music.gen", install_ + "/music.gen");
    // A folder inside whose file links lead out.
    WriteText(install_ + "/leaky/a.uif", "layout");
    fs::create_symlink(outside + "/secret.tga", install_ + "/leaky/secret.tga");
    const std::vector<std::string> filesBefore = FilesBelow(install_);
    // The paths climb out directly, with backslashes, or after first entering config, and then go
    // through the links. The last one spells a link in capitals and must still be recognised as
    // leading outside.
    const char* files[] = {"../install2/music.gen",
                           "..\\install2\\music.gen",
                           "config/../../install2/music.gen",
                           "linked/music.gen",
                           "music.gen",
                           "LINKED\\MUSIC.GEN"};
    for (const char* file : files) {
        // A good step first: the whole update is refused.
        EXPECT_EQ(Run(std::string(
                          "[Step1]\nDesc=Layouts\nType=uif\nFile=layouts\n[Step2]\nDesc=x\nType=cfg\nFile=") +
                      file + "\n"),
                  2)
            << file;
        EXPECT_NE(shown_.find("lies outside the installation"), std::string::npos) << file << ": " << shown_;
        EXPECT_EQ(ReadText(database), before) << file;
        EXPECT_EQ(ReadText(install_ + "/uif/uif.ind"), archiveBefore) << file;
    }
    // A folder step is held to more than a file step: "." and "layouts/..", which both mean the
    // installation folder itself, are refused too. The folder "leaky" lies inside but is refused
    // for the link it contains.
    const char* folders[] = {"..", "../install2", "..\\install2", "linked", ".", "layouts/..", "leaky"};
    for (const char* folder : folders) {
        EXPECT_EQ(Run(std::string("[Step1]\nDesc=x\nType=uif\nFile=") + folder + "\n"), 2) << folder;
        EXPECT_NE(shown_.find("outside the installation"), std::string::npos) << folder << ": " << shown_;
        EXPECT_EQ(ReadText(install_ + "/uif/uif.ind"), archiveBefore) << folder;
    }
    // The links and the files beside them are still there, and none of the refused runs left a
    // prepared copy.
    EXPECT_EQ(FilesBelow(install_), filesBefore);
}

TEST_F(UpdateInstallerTest, NothingIsInstalledWhileTheGameRuns) {
    const std::string database = install_ + "/config/MDConfig.gen";
    const std::string before = ReadText(database);
    WriteText(install_ + "/music.gen", SoundtrackUpdate("45000"));
    WriteText(install_ + "/update.ini", "[Step1]\nDesc=Music\nType=cfg\nFile=music.gen\n");
    const std::string lockPath = home_.Path() + "/game.lock";
    // The test holds the lock in place of a running game. It calls the installer directly because
    // Run does not pass this lock path.
    plat::InstanceLock game;
    ASSERT_EQ(game.Acquire(lockPath), plat::InstanceLock::Result::Acquired);
    std::FILE* out = std::tmpfile();
    UpdateRun run{install_, "update.ini", 0, out, lockPath};
    EXPECT_EQ(RunUpdateInstaller(run), 2);
    EXPECT_EQ(ReadText(database), before);
    // The same run succeeds once the lock is released, so the lock was the one thing in its way.
    // Both runs write to the same stream, which is therefore closed after the second.
    game.Release();
    EXPECT_EQ(RunUpdateInstaller(run), 1);
    std::fclose(out);
    EXPECT_EQ(SoundtrackPause(database), 45000);
}

TEST_F(UpdateInstallerTest, AMissingIniIsReportedAndAnEmptyOneEndsAtOnce) {
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(RunUpdateInstaller({install_, "missing.ini", 0, out, {}}), 2);
    std::fclose(out);
    // An ini that is present but has no steps gives the same code 2 as a missing one, so the
    // message is what tells them apart.
    EXPECT_EQ(Run("[UPDATEINFO]\nName=Empty\n"), 2) << shown_;
    EXPECT_NE(shown_.find("names no steps; nothing was installed"), std::string::npos) << shown_;
}

} // namespace
