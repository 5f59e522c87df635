/*
 * Builds pack archives in scratch folders and checks how they open, read, extract, take updates
 * and list their entries. An archive is a data file and an index file whose path PackIndexPath
 * derives from the first. The parameterized tests pack real folders with the builder, once for
 * each packing method; the plain ones write the index by hand, so that they can place entries
 * freely or damage them. A build goes SetMethod, SetRootFolder, ScanFolder, BuildPackArchive; a
 * read goes Open, OpenEntry, ReadEntry, CloseEntry.
 */
#include "files/pack_archive.h"
#include "platform/endian.h"
#include "platform/message.h"
#include "tests/files/file_size_limit.h"
#include "tests/files/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

// FILETIMEs of 2001 and 2002.
constexpr uint64_t kOld = 126227808000000000;
// A FILETIME counts steps of 100 nanoseconds, so the two times lie 315360000000000 steps or 365
// days apart, and kNew + 1 is the smallest time that is still newer.
constexpr uint64_t kNew = 126543168000000000;

std::string ReadEntry(PackArchive& archive, std::string_view name) {
    PackEntrySlot* slot = archive.OpenEntry(name);
    if (!slot)
        return "<none>";
    std::string bytes(slot->entry->unpackedSize, '\0');
    // The size is narrowed to int32_t, so entries read here must stay below 2 GiB. For an empty
    // entry this asks for zero bytes, which must succeed too.
    EXPECT_TRUE(archive.ReadEntry(slot, reinterpret_cast<uint8_t*>(bytes.data()), int32_t(bytes.size())));
    EXPECT_TRUE(archive.CloseEntry(slot));
    return bytes;
}

// Bytes that hardly compress, from a linear congruential generator whose product wraps at 32 bits.
// The same size and seed give the same bytes, so tests call it again for the expected contents.
// For seed 1 the first state is 1015568748, whose top byte is 60, the character '<'.
std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525 + 1013904223;
        c = char(seed >> 24);
    }
    return bytes;
}

// Writes a data file and its index as given, sorted or not.
void WriteArchive(const std::string& dataPath, uint32_t method, std::vector<PackEntry> entries,
                  const std::string& data) {
    // A failed ASSERT returns from this helper alone, and the calling test runs on. That form of
    // the macro also needs a function returning void.
    ASSERT_TRUE(plat::WriteFileAtomically(dataPath, data));
    std::vector<uint8_t> index;
    std::string error;
    ASSERT_TRUE(EncodePackIndex({method, std::move(entries)}, index, error)) << error;
    ASSERT_TRUE(plat::WriteFileAtomically(PackIndexPath(dataPath), index.data(), index.size()));
}

// An entry whose bytes lie in the data file as they are. Nothing here compares offset and size
// with real data: the caller must keep the range inside the file unless Open is meant to refuse
// it.
PackEntry Stored(std::string name, uint32_t offset, uint32_t size) {
    PackEntry entry;
    entry.compressedFlag = 0;
    entry.offset = offset;
    entry.unpackedSize = size;
    // Taken before the next line moves the name away; the other way round it would be computed
    // from a moved-from string.
    entry.extension = PackExtensionOf(name);
    entry.name = std::move(name);
    return entry;
}

// An entry packed into one byte that claims to unpack to 4 GiB: a damaged
// index that the reader must refuse.
PackEntry Unpackable(std::string name) {
    // Stored puts 0xFFFFFFFF into the unpacked size. The packed range is just byte 0, which lies
    // inside the data files used here, so Open accepts the entry and the refusal comes when it is
    // unpacked.
    PackEntry entry = Stored(std::move(name), 0, 0xFFFFFFFF);
    entry.compressedFlag = kPackCompressedFlag;
    entry.packedSize = 1;
    return entry;
}

// Fixture of the tests that run for both packing methods; the parameter is the method. Messages
// that would go to the user are collected in messages_ instead, so that a test can count them.
class PackArchiveTest : public ::testing::TestWithParam<uint8_t> {
protected:
    void SetUp() override {
        previousSink_ = plat::SetMessageSink([this](const std::string& text, const std::string& caption) {
            messages_.push_back(caption + ": " + text);
        });
    }
    // The collecting sink holds this fixture's address, so the former one must be back before the
    // fixture is destroyed.
    void TearDown() override { plat::SetMessageSink(previousSink_); }

    // Packs the folder src below the scratch folder into name.pkq.
    std::string Build(const std::string& src, const std::string& name, bool expectSuccess = true) {
        PackArchive builder;
        builder.SetMethod(GetParam());
        builder.SetRootFolder(folder_ / src);
        bool scanned = builder.ScanFolder();
        std::string path = folder_ / (name + ".pkq");
        // Runs even after a failed scan, and the path is returned in either case: a build that had
        // to leave a file out still writes an archive that can be opened. With expectSuccess
        // false, a failure of either step is enough.
        bool built = builder.BuildPackArchive(path);
        EXPECT_EQ(scanned && built, expectSuccess) << builder.LastError();
        return path;
    }

    ScratchFolder folder_;
    std::vector<std::string> messages_;
    plat::MessageSink previousSink_;
};

// The suffix becomes part of the test's name. A third method would need a name of its own here,
// because it would otherwise be called "Aplib" as well and gtest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Methods, PackArchiveTest, ::testing::Values(kMethodLzss, kMethodAplib),
                         [](const auto& p) { return p.param == kMethodLzss ? "Lzss" : "Aplib"; });

TEST_P(PackArchiveTest, BuildsAndReadsBackEveryFileInAnyLetterCase) {
    // 120000 bytes that give the packers both kinds of work: a long part with hardly a repetition,
    // then a long run of one byte.
    const std::string big = Noise(70000, 1) + std::string(50000, 'a');
    folder_.Write("src/textures/a.tga", "alpha", kOld);
    folder_.Write("src/Textures2/B.tga", big);
    folder_.Write("src/x", "x");
    folder_.Write("src/empty.txt", "");
    std::string path = Build("src", "gfx");

    PackArchive archive;
    // The second argument is the number of entries that can be open at once.
    const LoadResult opened = archive.Open(path, 4, 2);
    ASSERT_TRUE(opened) << opened.Reason();
    EXPECT_EQ(archive.Method(), GetParam());
    ASSERT_EQ(archive.Entries().size(), 4u);
    // In name order without regard to case, where "2" comes before "\\".
    EXPECT_EQ(archive.Entries()[0].name, "empty.txt");
    EXPECT_EQ(archive.Entries()[1].name, "Textures2\\B.tga");
    EXPECT_EQ(archive.Entries()[2].name, "textures\\a.tga");
    EXPECT_EQ(archive.Entries()[2].extension, "tga");
    EXPECT_EQ(archive.Entries()[2].writeTime, kOld);

    EXPECT_EQ(ReadEntry(archive, "Textures\\A.TGA"), "alpha");
    EXPECT_EQ(ReadEntry(archive, "textures2\\b.tga"), big);
    EXPECT_EQ(ReadEntry(archive, "X"), "x");
    EXPECT_EQ(ReadEntry(archive, "empty.txt"), "");
    // Lookups compare whole names: one character short of an entry's name misses, and so does the
    // empty name. As the last check shows, a miss puts no message before the user.
    EXPECT_EQ(ReadEntry(archive, "textures\\a.tg"), "<none>");
    EXPECT_EQ(ReadEntry(archive, ""), "<none>");
    EXPECT_TRUE(messages_.empty());
}

TEST_P(PackArchiveTest, AnArchiveBuiltIntoItsOwnFolderLeavesItsFilesOut) {
    folder_.Write("src/a", "alpha");
    folder_.MakeFolder("src/sub");
    // The first round finds no archive in the folder. The second finds the data and index files of
    // the first one below src, and has to leave both out while it replaces them.
    for (int round = 0; round < 2; ++round) {
        PackArchive builder;
        builder.SetMethod(GetParam());
        builder.SetRootFolder(folder_ / "src");
        ASSERT_TRUE(builder.ScanFolder());
        ASSERT_TRUE(builder.BuildPackArchive(folder_ / "src/sub/a.pkq")) << builder.LastError();
    }
    PackArchive archive;
    ASSERT_TRUE(archive.Open(folder_ / "src/sub/a.pkq", 1, 2));
    ASSERT_EQ(archive.Entries().size(), 1u);
    EXPECT_EQ(archive.Entries()[0].name, "a");

    // A refresh of the archive's own folder leaves them out too.
    folder_.Write("src/b", "beta", kNew);
    archive.SetRootFolder(folder_ / "src");
    ASSERT_TRUE(archive.ScanFolder());
    ASSERT_TRUE(archive.RefreshFromFolder()) << archive.LastError();
    // Opened again so that the names compared come from the index now on disk.
    ASSERT_TRUE(archive.Open(folder_ / "src/sub/a.pkq", 1, 2));
    std::vector<std::string> names;
    for (const PackEntry& entry : archive.Entries())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_P(PackArchiveTest, AnEmptyFileTakesNoBytesAndTheBuildGoesOn) {
    folder_.Write("src/a.txt", "");
    folder_.Write("src/b.txt", "bbbbbbbb");
    std::string path = Build("src", "gfx");
    PackArchive archive;
    ASSERT_TRUE(archive.Open(path, 1, 2));
    const PackEntry& empty = archive.Entries()[0];
    EXPECT_EQ(empty.packedSize, 0u);
    EXPECT_EQ(empty.unpackedSize, 0u);
    const PackEntry& full = archive.Entries()[1];
    // The data file has no header and no padding: a.txt takes nothing, so b.txt starts at 0 and
    // its stored bytes make up the whole file.
    EXPECT_EQ(full.offset, 0u);
    EXPECT_EQ(std::filesystem::file_size(path), full.StoredSize());
    EXPECT_EQ(ReadEntry(archive, "b.txt"), "bbbbbbbb");
}

TEST_P(PackArchiveTest, FilesThatCannotBePackedAreReportedAndTheRestIsBuilt) {
    folder_.Write("src/" + std::string(200, 'n'), "too long a name");
    folder_.Write("src/ok.txt", "fine");
    std::string path = Build("src", "gfx", false);
    // One message for the one file left out. The build answers false, yet the archive it leaves is
    // complete for ok.txt.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Error adding file"), std::string::npos);
    PackArchive archive;
    ASSERT_TRUE(archive.Open(path, 1, 2));
    EXPECT_EQ(archive.Entries().size(), 1u);
    EXPECT_EQ(ReadEntry(archive, "ok.txt"), "fine");
}

TEST_P(PackArchiveTest, EachOpenEntryKeepsItsOwnBytesAndPosition) {
    const std::string a = Noise(3000, 2);
    const std::string b = Noise(5000, 3);
    folder_.Write("src/a", a);
    folder_.Write("src/b", b);
    PackArchive archive;
    ASSERT_TRUE(archive.Open(Build("src", "gfx"), 4, 2));
    PackEntrySlot* first = archive.OpenEntry("a");
    PackEntrySlot* second = archive.OpenEntry("b");
    ASSERT_TRUE(first && second);
    std::string readA(a.size(), '\0');
    std::string readB(b.size(), '\0');
    auto* outA = reinterpret_cast<uint8_t*>(readA.data());
    auto* outB = reinterpret_cast<uint8_t*>(readB.data());
    // The reads alternate: 1000 bytes of a, 2500 of b, then the remaining 2000 of a and 2500 of b.
    // A position or unpacking buffer shared between the slots would mix the two contents.
    ASSERT_TRUE(archive.ReadEntry(first, outA, 1000));
    ASSERT_TRUE(archive.ReadEntry(second, outB, 2500));
    ASSERT_TRUE(archive.ReadEntry(first, outA + 1000, 2000));
    ASSERT_TRUE(archive.ReadEntry(second, outB + 2500, 2500));
    EXPECT_EQ(readA, a);
    EXPECT_EQ(readB, b);
}

TEST_P(PackArchiveTest, SeeksAndReadsStayInsideTheEntry) {
    folder_.Write("src/a", "0123456789");
    folder_.Write("src/z", "last entry");
    PackArchive archive;
    ASSERT_TRUE(archive.Open(Build("src", "gfx"), 2, 2));
    // Both entries are ten bytes long. Behind "a" lie the bytes of another entry and behind "z"
    // the file ends, so the bound must come from the entry and not from the file.
    for (const char* name : {"a", "z"}) {
        PackEntrySlot* slot = archive.OpenEntry(name);
        ASSERT_TRUE(slot);
        uint8_t buffer[16] = {};
        ASSERT_TRUE(archive.ReadEntry(slot, buffer, 10));
        EXPECT_FALSE(archive.ReadEntry(slot, buffer, 1)) << "one byte past the end";
        EXPECT_TRUE(archive.ReadEntry(slot, buffer, 0));
        // The refused read has not moved the position, and neither has the read of zero bytes.
        // From 4, the next read takes six bytes and ends exactly at 10 again.
        EXPECT_EQ(slot->position, 10u);
        EXPECT_TRUE(archive.SeekEntry(slot, 4));
        ASSERT_TRUE(archive.ReadEntry(slot, buffer, 6));
        // Position 10, the end itself, is where a full read leaves the slot; 11 is the first one
        // that cannot be reached.
        EXPECT_FALSE(archive.SeekEntry(slot, 11));
        EXPECT_FALSE(archive.ReadEntry(slot, buffer, -1));
        EXPECT_TRUE(archive.CloseEntry(slot));
        // A closed slot is refused although the pointer still leads to it, so closing twice cannot
        // free a slot that a later open has taken in between.
        EXPECT_FALSE(archive.CloseEntry(slot));
        EXPECT_FALSE(archive.ReadEntry(slot, buffer, 1));
    }
    EXPECT_EQ(ReadEntry(archive, "a").substr(4), "456789");
}

TEST_P(PackArchiveTest, SlotsRunOutUntilOneIsClosed) {
    folder_.Write("src/a", "a");
    PackArchive archive;
    ASSERT_TRUE(archive.Open(Build("src", "gfx"), 4, 2));
    std::vector<PackEntrySlot*> slots;
    // The same name four times: slots are counted by open, not by entry, so these use up the four
    // that Open was given and the fifth open fails.
    for (int i = 0; i < 4; ++i)
        slots.push_back(archive.OpenEntry("a"));
    for (PackEntrySlot* slot : slots)
        ASSERT_TRUE(slot);
    EXPECT_FALSE(archive.OpenEntry("a"));
    EXPECT_TRUE(archive.CloseEntry(slots[2]));
    // The slot just closed is the one free slot, so it must be the one handed out again.
    EXPECT_EQ(archive.OpenEntry("a"), slots[2]);

    PackArchive other;
    ASSERT_TRUE(other.Open(archive.DataPath(), 1, 2));
    uint8_t byte;
    // slots[0] is still open in its own archive, so the refusal here comes from the slot belonging
    // to another archive and not from its being closed.
    EXPECT_FALSE(other.ReadEntry(slots[0], &byte, 1)) << "a slot of another archive";
    EXPECT_FALSE(other.CloseEntry(slots[0]));
}

TEST_P(PackArchiveTest, ExtractsTheTreeWithItsTimes) {
    folder_.Write("src/textures/a.tga", "alpha", kOld);
    folder_.Write("src/textures/deep/b.tga", Noise(2000, 4), kNew);
    folder_.Write("src/c", "");
    PackArchive archive;
    ASSERT_TRUE(archive.Open(Build("src", "gfx"), 1, 2));
    // Folders in entry names must be created on the way, two deep for b.tga, and the write time
    // stored in the index is set on the extracted file.
    ASSERT_TRUE(archive.ExtractAll(folder_ / "out")) << archive.LastError();
    EXPECT_EQ(folder_.Read("out/textures/a.tga"), "alpha");
    EXPECT_EQ(folder_.Read("out/textures/deep/b.tga"), Noise(2000, 4));
    EXPECT_EQ(folder_.Read("out/c"), "");
    uint64_t time = 0;
    ASSERT_TRUE(ReadFileWriteTime(folder_ / "out/textures/a.tga", time));
    EXPECT_EQ(time, kOld);
}

TEST_P(PackArchiveTest, RefreshRepacksNewerFilesAndAddsNewOnes) {
    folder_.Write("src/same", "unchanged", kOld);
    folder_.Write("src/grow", "short", kOld);
    folder_.Write("src/shrink", Noise(1000, 5), kOld);
    std::string path = Build("src", "gfx");
    PackArchive before;
    ASSERT_TRUE(before.Open(path, 1, 2));
    // Remembered to show later which bytes stay in place: "same" must not move in a refresh, and
    // the place of "shrink" must be used again by the second one.
    const uint32_t sameOffset = before.FindEntry("same")->offset;
    const uint32_t shrinkOffset = before.FindEntry("shrink")->offset;
    before.Close();

    folder_.Write("src/grow", Noise(3000, 6), kNew);
    folder_.Write("src/shrink", "tiny", kNew);
    folder_.Write("src/added", "new file", kNew);
    PackArchive archive;
    ASSERT_TRUE(archive.Open(path, 1, 2));
    archive.SetRootFolder(folder_ / "src");
    ASSERT_TRUE(archive.ScanFolder());
    ASSERT_TRUE(archive.RefreshFromFolder()) << archive.LastError();

    ASSERT_TRUE(archive.Open(path, 1, 2));
    EXPECT_EQ(ReadEntry(archive, "same"), "unchanged");
    EXPECT_EQ(ReadEntry(archive, "grow"), Noise(3000, 6));
    EXPECT_EQ(ReadEntry(archive, "shrink"), "tiny");
    EXPECT_EQ(ReadEntry(archive, "added"), "new file");
    // The file's time equals the one in the index, so the entry is neither packed again nor moved.
    EXPECT_EQ(archive.FindEntry("same")->offset, sameOffset);
    EXPECT_EQ(archive.FindEntry("grow")->writeTime, kNew);
    archive.Close();

    // The bytes the first index named are free once the new index stands:
    // the next refresh puts what fits there instead of growing the file.
    const auto size = std::filesystem::file_size(path);
    // About 200 bytes that do not shrink. They are too many for the few bytes the old "grow" left,
    // but fit where the first "shrink" had 1000, so the offset returns to shrinkOffset and the
    // file keeps its size. The time must pass kNew, or the file would not count as newer.
    folder_.Write("src/shrink", Noise(200, 11), kNew + 1);
    ASSERT_TRUE(archive.Open(path, 1, 2));
    // The root folder set before the first refresh still holds after Close and Open.
    ASSERT_TRUE(archive.ScanFolder());
    ASSERT_TRUE(archive.RefreshFromFolder()) << archive.LastError();
    ASSERT_TRUE(archive.Open(path, 1, 2));
    EXPECT_EQ(ReadEntry(archive, "shrink"), Noise(200, 11));
    EXPECT_EQ(archive.FindEntry("shrink")->offset, shrinkOffset);
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

TEST_P(PackArchiveTest, UpdatesReplaceOlderEntriesAndAddNewOnes) {
    folder_.Write("installed/shrinks", Noise(2000, 7), kOld);
    folder_.Write("installed/grows", "small", kOld);
    folder_.Write("installed/newer", "installed is newer", kNew);
    folder_.Write("installed/kept", "kept");
    std::string installedPath = Build("installed", "gfx");
    // Spelled with a capital to show that entries are matched without regard to case and that the
    // installed spelling stays.
    folder_.Write("package/Shrinks", "tiny now", kNew);
    folder_.Write("package/grows", Noise(3000, 8), kNew);
    folder_.Write("package/newer", "package is older", kOld);
    folder_.Write("package/sub/added", "added", kNew);
    std::string packagePath = Build("package", "update");

    PackArchive package;
    ASSERT_TRUE(package.Open(packagePath, 1, 2));
    // Nothing is written over bytes the installed index names.
    const uint32_t grownBy = package.FindEntry("grows")->StoredSize() +
                             package.FindEntry("sub\\added")->StoredSize() +
                             package.FindEntry("shrinks")->StoredSize();
    package.Close();
    PackArchive archive;
    ASSERT_TRUE(archive.Open(installedPath, 1, 2));
    const auto sizeBefore = std::filesystem::file_size(installedPath);
    std::vector<int32_t> progress;
    archive.SetUpdateProgress([&](int32_t percent) { progress.push_back(percent); });
    ASSERT_TRUE(archive.ApplyUpdate(packagePath)) << archive.LastError();
    // ApplyUpdate leaves the archive closed, so it must be opened again before entries are read.
    EXPECT_FALSE(archive.IsOpen());
    // The package has four entries and the progress comes in five steps of 20 percent, one more
    // than there are entries, ending at exactly 100.
    EXPECT_EQ(progress, (std::vector<int32_t>{20, 40, 60, 80, 100}));
    // The three replaced or added entries are appended in full. "newer" adds nothing because the
    // package's copy is older, and the 2000 bytes of the old "shrinks" are not used again within
    // the same update.
    EXPECT_EQ(std::filesystem::file_size(installedPath), sizeBefore + grownBy);

    ASSERT_TRUE(archive.Open(installedPath, 1, 2));
    EXPECT_EQ(ReadEntry(archive, "shrinks"), "tiny now");
    EXPECT_EQ(archive.FindEntry("shrinks")->name, "shrinks");
    EXPECT_EQ(archive.FindEntry("shrinks")->writeTime, kNew);
    EXPECT_EQ(ReadEntry(archive, "grows"), Noise(3000, 8));
    EXPECT_EQ(ReadEntry(archive, "newer"), "installed is newer");
    EXPECT_EQ(ReadEntry(archive, "kept"), "kept");
    EXPECT_EQ(ReadEntry(archive, "SUB\\ADDED"), "added");

    // Applying the same package again changes nothing: the times now match.
    const auto sizeAfter = std::filesystem::file_size(installedPath);
    // Equal times do not count as newer, so this succeeds without appending a byte. The loop below
    // then checks that neither update left a temporary file behind.
    ASSERT_TRUE(archive.ApplyUpdate(packagePath));
    EXPECT_EQ(std::filesystem::file_size(installedPath), sizeAfter);
    for (const auto& item : std::filesystem::directory_iterator(folder_.Path()))
        EXPECT_EQ(item.path().string().find(".tmp"), std::string::npos) << item.path();
}

// What an archive lists, each entry with the bytes it extracts to.
std::map<std::string, std::string> ListAndExtract(const std::string& path, const std::string& scratch) {
    // A failure is returned as a map with one marker entry, so comparing two results shows it as a
    // difference together with its reason.
    std::map<std::string, std::string> contents;
    PackArchive archive;
    if (const LoadResult opened = archive.Open(path, 1, 2); !opened)
        return {{"<cannot open>", opened.Reason()}};
    // Files of an earlier call must go first, or one of them could pass for an entry that this
    // call failed to extract.
    std::filesystem::remove_all(scratch);
    if (!archive.ExtractAll(scratch))
        return {{"<cannot extract>", archive.LastError()}};
    for (const PackEntry& entry : archive.Entries()) {
        std::string bytes;
        std::string file = scratch + "/" + entry.name;
        // Entry names separate folders with backslashes, while the extracted tree is read with
        // slashes.
        std::replace(file.begin(), file.end(), '\\', '/');
        if (!plat::ReadWholeFile(file, bytes))
            bytes = "<not extracted>";
        contents[entry.name] = bytes;
    }
    return contents;
}

TEST_P(PackArchiveTest, UpdateAndRefreshCutShortAnywhereLeaveTheArchiveAsBefore) {
    folder_.Write("installed/shrinks", Noise(300, 7), kOld);
    folder_.Write("installed/grows", "small", kOld);
    folder_.Write("installed/kept", "kept", kOld);
    const std::string path = Build("installed", "gfx");
    folder_.Write("package/shrinks", "tiny now", kNew);
    folder_.Write("package/grows", Noise(400, 8), kNew);
    folder_.Write("package/sub/added", "added", kNew);
    const std::string packagePath = Build("package", "update");
    // Both files are kept in memory, so that every attempt below starts from the same bytes.
    const std::string data = folder_.Read("gfx.pkq");
    const std::string index = folder_.Read("gfx.ind");
    const std::string scratch = folder_ / "extracted";
    const auto before = ListAndExtract(path, scratch);
    ASSERT_EQ(before.size(), 3u);

    struct Case {
        const char* name;
        std::function<bool(PackArchive&)> run;
    };
    const Case cases[] = {
        {"update", [&](PackArchive& archive) { return archive.ApplyUpdate(packagePath); }},
        {"refresh",
         [&](PackArchive& archive) {
             // The refresh takes the package's source folder, so both operations replace two
             // entries and add one.
             archive.SetRootFolder(folder_ / "package");
             return archive.ScanFolder() && archive.RefreshFromFolder();
         }},
    };
    for (const Case& c : cases) {
        auto restore = [&] {
            folder_.Write("gfx.pkq", data);
            folder_.Write("gfx.ind", index);
        };
        PackArchive archive;
        restore();
        ASSERT_TRUE(archive.Open(path, 1, 2));
        ASSERT_TRUE(c.run(archive)) << c.name << ": " << archive.LastError();
        // The result of a run without a limit is what an attempt reporting success must reach. It
        // has four entries: the three installed ones and sub\added.
        const auto after = ListAndExtract(path, scratch);
        ASSERT_EQ(after.size(), 4u) << c.name;
        // If nothing had changed, the comparison below could not tell a finished operation from
        // one that was undone.
        ASSERT_NE(after, before);
        // Write limits that cut every write of the operation: at its first
        // byte, inside it and at its last, for each entry's new bytes in the
        // data file and for the index.
        std::set<uint64_t> limits = {0, 1, data.size()};
        PackArchive updated;
        ASSERT_TRUE(updated.Open(path, 1, 2));
        for (const PackEntry& entry : updated.Entries()) {
            // The limit is a file length, so entry ranges serve as limits directly. An entry from
            // 1000 to 1010 gives 1000, 1001, 1005, 1009 and 1010: no byte written, one, half, all
            // but one, and all of them.
            uint64_t begin = entry.offset, end = begin + entry.StoredSize();
            limits.insert({begin, begin + 1, (begin + end) / 2, end - 1, end});
        }
        updated.Close();
        // The limit holds for each file by itself, so the index needs cuts of its own. With four
        // entries it is 8 + 4 * 228 = 920 bytes long, which gives 460, 919 and 920.
        const uint64_t indexSize = std::filesystem::file_size(folder_ / "gfx.ind");
        limits.insert({indexSize / 2, indexSize - 1, indexSize});
        for (uint64_t limit : limits) {
            restore();
            bool ok = false;
            {
                // The limit lives in a block of its own: extracting the archive afterwards and
                // restoring it for the next round write files too and must not be cut.
                FileSizeLimit full(limit);
                if (archive.Open(path, 1, 2))
                    ok = c.run(archive);
            }
            // Either the whole operation took effect or none of it, and the returned value must
            // say which. An archive that mixes old and new entries matches neither map.
            EXPECT_EQ(ListAndExtract(path, scratch), ok ? after : before) << c.name << " cut at " << limit;
            // Stops at the first limit that fails, since the others would mostly repeat the same
            // report.
            if (HasFailure())
                return;
        }
    }
}

TEST_P(PackArchiveTest, UpdatesOfAnotherMethodOrWithDamageWriteNothing) {
    folder_.Write("installed/a", Noise(500, 9), kOld);
    std::string installedPath = Build("installed", "gfx");
    std::string data = folder_.Read("gfx.pkq");
    std::string index = folder_.Read("gfx.ind");

    folder_.Write("package/a", "newer", kNew);
    PackArchive other;
    // The method the installed archive does not use. The package is sound apart from that, so the
    // difference in method is the one reason to refuse it.
    other.SetMethod(GetParam() == kMethodLzss ? kMethodAplib : kMethodLzss);
    other.SetRootFolder(folder_ / "package");
    ASSERT_TRUE(other.ScanFolder());
    ASSERT_TRUE(other.BuildPackArchive(folder_ / "other.pkq"));

    // "a" stays in this package as a good and newer entry that comes before the damaged "b". The
    // installed files must still not change, so the whole package has to be checked before the
    // first write.
    folder_.Write("package/b", Noise(800, 10), kNew);
    std::string damagedPath = Build("package", "damaged");
    // Cut b's packed bytes short in the package's index.
    PackArchive damaged;
    ASSERT_TRUE(damaged.Open(damagedPath, 1, 2));
    PackIndex cut{damaged.Method(), damaged.Entries()};
    damaged.Close();
    // The shorter range still lies inside the data file, so the index fits its file and the damage
    // shows when b is unpacked.
    for (PackEntry& entry : cut.entries)
        if (entry.name == "b")
            entry.packedSize /= 2;
    std::string error;
    ASSERT_TRUE(WritePackIndex(folder_ / "damaged.ind", cut, error));

    for (const std::string& package : {folder_ / "other.pkq", damagedPath, folder_ / "missing.pkq"}) {
        PackArchive archive;
        ASSERT_TRUE(archive.Open(installedPath, 1, 2));
        EXPECT_FALSE(archive.ApplyUpdate(package)) << package;
        EXPECT_FALSE(archive.LastError().empty());
        EXPECT_EQ(folder_.Read("gfx.pkq"), data);
        EXPECT_EQ(folder_.Read("gfx.ind"), index);
    }
}

TEST(PackIndexPath, ReplacesTheLastThreeCharactersOfTheFileName) {
    // The last three characters go whatever they are, with no look at a dot: "xyz" becomes "ind".
    // A file name shorter than three gets ".ind" added instead. Folders do not count towards the
    // length, so "a.b/cd" has a name of two characters.
    const std::pair<const char*, const char*> cases[] = {
        {"gfx.pkq", "gfx.ind"}, {"dir/UIF.PKQ", "dir/UIF.ind"}, {"pkq", "ind"},     {"ab", "ab.ind"},
        {"od/x", "od/x.ind"},   {"a.b/cd", "a.b/cd.ind"},       {"a/xyz", "a/ind"},
    };
    for (const auto& [data, index] : cases)
        EXPECT_EQ(PackIndexPath(data), index) << data;
}

TEST(PackArchiveOpen, FindsBothFilesInAnyLetterCase) {
    ScratchFolder folder;
    folder.MakeFolder("Gfx");
    WriteArchive(folder / "Gfx/GFX.PKQ", kMethodAplib, {Stored("a", 0, 3)}, "abc");
    // PackIndexPath gave the index the ending ".ind". Renamed, neither file on disk is spelled
    // like the path opened below, which also separates its folders with backslashes.
    std::filesystem::rename(folder / "Gfx/GFX.ind", folder / "Gfx/GFX.IND");
    PackArchive archive;
    const LoadResult opened = archive.Open(folder.Path() + "\\gfx\\gfx.pkq", 1, 2);
    ASSERT_TRUE(opened) << opened.Reason();
    EXPECT_EQ(ReadEntry(archive, "A"), "abc");
}

// Misses of a long-open archive (the game's) do not pile up: the list keeps
// the first failures and counts the rest; the next operation starts afresh.
TEST(PackArchiveOpen, MissedEntriesKeepABoundedFailureList) {
    ScratchFolder folder;
    const std::string path = folder / "ui.pkq";
    WriteArchive(path, kMethodAplib, {Stored("a", 0, 3)}, "abc");
    PackArchive archive;
    const LoadResult opened = archive.Open(path, 1, 2);
    ASSERT_TRUE(opened) << opened.Reason();
    // Exactly 1000 more than the list takes, so the count of unlisted failures is known.
    const size_t misses = PackArchive::kMaxListedFailures + 1000;
    for (size_t i = 0; i < misses; ++i)
        EXPECT_EQ(archive.OpenEntry("missing" + std::to_string(i)), nullptr);
    EXPECT_EQ(archive.Failures().size(), PackArchive::kMaxListedFailures);
    EXPECT_EQ(archive.UnlistedFailures(), 1000u);
    EXPECT_EQ(archive.Failures().front(), "no entry 'missing0'");
    // The latest failure is available even when the list was full and did not take it.
    EXPECT_EQ(archive.LastError(), "no entry 'missing" + std::to_string(misses - 1) + "'");
    // The missed lookups do not make this operation fail, and it starts by emptying both the list
    // and the count.
    EXPECT_TRUE(archive.ExtractAll(folder / "out")) << archive.LastError();
    EXPECT_TRUE(archive.Failures().empty());
    EXPECT_EQ(archive.UnlistedFailures(), 0u);
}

TEST(PackArchiveOpen, RefusesIndexesThatDoNotFitTheirFiles) {
    ScratchFolder folder;
    const std::string path = folder / "gfx.pkq";
    // The index begins with the method and the number of entries, four bytes each, followed by
    // entries of 228 bytes. Within an entry the offset is at 0, the compressed flag at 4, the
    // packed size at 8 and the name at 16, so 8 + 228 is the offset of the second entry.
    const struct {
        const char* what;
        // Edits the bytes of both files before they are written, or removes a file. For the offset
        // that wraps, 0xFFFFFFFE plus the size 4 is 2 in 32 bits, which would seem to lie inside
        // the eight data bytes; the range check needs a wider sum.
        std::function<void(std::vector<uint8_t>& index, std::string& data)> damage;
    } cases[] = {
        {"no index file", [&](auto&, auto&) { std::filesystem::remove(folder / "gfx.ind"); }},
        {"no data file", [&](auto&, auto&) { std::filesystem::remove(path); }},
        {"a header cut short", [](auto& index, auto&) { index.resize(6); }},
        {"a count beyond the index", [](auto& index, auto&) { plat::StoreLE32(index.data() + 4, 3); }},
        {"a huge count", [](auto& index, auto&) { plat::StoreLE32(index.data() + 4, 0xFFFFFFFF); }},
        {"bytes after the last entry", [](auto& index, auto&) { index.push_back(0); }},
        {"an entry cut short", [](auto& index, auto&) { index.resize(index.size() - 1); }},
        {"a name without its zero",
         [](auto& index, auto&) { std::fill_n(index.begin() + 8 + 228 + 16, 200, uint8_t('n')); }},
        {"a data file cut short", [](auto&, auto& data) { data.pop_back(); }},
        {"an offset past the end", [](auto& index, auto&) { plat::StoreLE32(index.data() + 8 + 228, 9); }},
        {"an offset that wraps",
         [](auto& index, auto&) { plat::StoreLE32(index.data() + 8 + 228, 0xFFFFFFFE); }},
        {"a packed size past the end",
         [](auto& index, auto&) {
             plat::StoreLE32(index.data() + 8 + 4, 1);
             plat::StoreLE32(index.data() + 8 + 8, 100);
         }},
        {"an unknown method for a packed entry",
         [](auto& index, auto&) {
             // The packed size of 2 lies inside the data, so the method number is what must be
             // refused.
             plat::StoreLE32(index.data(), 5);
             plat::StoreLE32(index.data() + 8 + 4, 1);
             plat::StoreLE32(index.data() + 8 + 8, 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The two entries cover these eight bytes exactly, so a data file one byte shorter already
        // cuts the second entry.
        std::string data = "abcdefgh";
        std::vector<uint8_t> index;
        std::string error;
        ASSERT_TRUE(EncodePackIndex({kMethodAplib, {Stored("a", 0, 4), Stored("b", 4, 4)}}, index, error));
        // Puts both files in place first, so that the cases about a missing file have one to
        // remove.
        WriteArchive(path, kMethodAplib, {}, "");
        c.damage(index, data);
        // A file that the case removed must not be written back.
        if (std::filesystem::exists(path)) {
            ASSERT_TRUE(plat::WriteFileAtomically(path, data));
        }
        if (std::filesystem::exists(folder / "gfx.ind")) {
            ASSERT_TRUE(plat::WriteFileAtomically(folder / "gfx.ind", index.data(), index.size()));
        }
        PackArchive archive;
        const LoadResult opened = archive.Open(path, 1, 2);
        EXPECT_FALSE(opened);
        // A refused archive counts as closed, and looking up an entry in it fails quietly, even
        // one that the index named.
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_FALSE(opened.Reason().empty());
        EXPECT_FALSE(archive.OpenEntry("a"));
        WriteArchive(path, kMethodAplib, {}, "");
    }
}

TEST(PackArchiveOpen, EmptyAndUnsortedIndexesWork) {
    ScratchFolder folder;
    const std::string path = folder / "gfx.pkq";
    WriteArchive(path, kMethodLzss, {}, "");
    PackArchive archive;
    // An archive without entries is valid; lookups in it just find nothing.
    ASSERT_TRUE(archive.Open(path, 4, 2));
    EXPECT_FALSE(archive.OpenEntry("a"));
    EXPECT_FALSE(archive.FindEntry("a"));

    // Out of name order in the index, and mixed in case: a search that trusted the order on disk
    // would miss entries. The archive is opened again here without a Close in between.
    WriteArchive(path, kMethodLzss, {Stored("z", 0, 1), Stored("B", 1, 1), Stored("a", 2, 1)}, "zba");
    ASSERT_TRUE(archive.Open(path, 1, 2));
    EXPECT_EQ(ReadEntry(archive, "a"), "a");
    EXPECT_EQ(ReadEntry(archive, "b"), "b");
    EXPECT_EQ(ReadEntry(archive, "Z"), "z");
}

TEST(PackArchiveOpen, DamagedPackedEntriesFailToOpen) {
    ScratchFolder folder;
    const std::string path = folder / "gfx.pkq";
    // An LZSS stream of one flag byte and two literals.
    PackEntry lzss = Stored("x", 0, 2);
    lzss.compressedFlag = kPackCompressedFlag;
    lzss.packedSize = 3;
    // The three packed bytes unpack to two characters, so an announced size of 3 is not reached. A
    // size of 1000 can be ruled out beforehand: a flag byte and one match of two bytes give at
    // most 18 bytes.
    const struct {
        const char* what;
        uint32_t method;
        uint32_t unpackedSize;
    } cases[] = {
        {"fewer bytes than announced", kMethodLzss, 3},
        {"more than any stream can hold", kMethodLzss, 1000},
        {"not an aPLib container", kMethodAplib, 2},
        {"a size beyond the limit", kMethodLzss, PackArchive::kMaxExpandedSize + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lzss.unpackedSize = c.unpackedSize;
        // The literal is split because a hex escape takes all hex digits that follow, and 'a' and
        // 'b' are such digits.
        WriteArchive(path, c.method, {lzss},
                     std::string("\xFF"
                                 "ab",
                                 3));
        PackArchive archive;
        // Opening succeeds because the entry's range fits the data file; the packed bytes are
        // looked at when the entry itself is opened.
        ASSERT_TRUE(archive.Open(path, 1, 2));
        EXPECT_FALSE(archive.OpenEntry("x"));
        EXPECT_NE(archive.LastError().find("damaged"), std::string::npos);
    }
    // The same bytes with the right size open, which shows that the method and the stream were
    // good and the sizes alone were refused.
    lzss.unpackedSize = 2;
    WriteArchive(path, kMethodLzss, {lzss},
                 std::string("\xFF"
                             "ab",
                             3));
    PackArchive archive;
    ASSERT_TRUE(archive.Open(path, 1, 2));
    EXPECT_EQ(ReadEntry(archive, "x"), "ab");
}

TEST(PackArchiveExtract, RefusesNamesThatLeaveTheFolder) {
    ScratchFolder folder;
    const std::string path = folder / "gfx.pkq";
    WriteArchive(path, kMethodAplib, {Stored("..\\escaped", 0, 1), Stored("ok\\file", 1, 1)}, "xy");
    PackArchive archive;
    ASSERT_TRUE(archive.Open(path, 1, 2));
    // False because one entry was refused, yet the remaining entry is written. Followed literally,
    // the first name would land beside "out", at the path checked next.
    EXPECT_FALSE(archive.ExtractAll(folder / "out"));
    EXPECT_FALSE(std::filesystem::exists(folder / "escaped"));
    EXPECT_EQ(folder.Read("out/ok/file"), "y");
}

TEST(PackArchiveExtract, DamagedEntriesAreLeftOutAndTheRestIsWritten) {
    ScratchFolder folder;
    const std::string path = folder / "gfx.pkq";
    WriteArchive(path, kMethodAplib, {Unpackable("huge"), Stored("sub\\ok", 1, 1)}, "xy");
    PackArchive archive;
    ASSERT_TRUE(archive.Open(path, 1, 2));
    EXPECT_FALSE(archive.ExtractAll(folder / "out"));
    EXPECT_NE(archive.LastError().find("damaged"), std::string::npos) << archive.LastError();
    // No partial file is left under the name of an entry that could not be unpacked.
    EXPECT_FALSE(std::filesystem::exists(folder / "out/huge"));
    EXPECT_EQ(folder.Read("out/sub/ok"), "y");
}

TEST(PackArchiveExtract, EveryFailureIsReportedAndLinksInsideTheDestinationAreNotFollowed) {
    ScratchFolder folder;
    const std::string path = folder / "gfx.pkq";
    WriteArchive(path, kMethodAplib,
                 {Unpackable("huge"), Stored("..\\up", 0, 1), Stored("linked\\file", 1, 1),
                  Stored("target", 1, 1), Stored("ok", 0, 1)},
                 "xy");
    folder.MakeFolder("outside");
    folder.Write("outside/target", "kept");
    folder.MakeFolder("out");
    // Written through these links, "linked\file" would appear in the outside folder and "target"
    // would replace the text kept there. Both names look harmless by themselves, so checking the
    // name is not enough.
    std::filesystem::create_symlink(folder / "outside", folder / "out/linked");
    std::filesystem::create_symlink(folder / "outside/target", folder / "out/target");

    PackArchive archive;
    ASSERT_TRUE(archive.Open(path, 1, 2));
    EXPECT_FALSE(archive.ExtractAll(folder / "out"));
    const std::vector<std::string>& failures = archive.Failures();
    ASSERT_EQ(failures.size(), 4u) << archive.LastError();
    EXPECT_NE(failures[0].find("'..\\up'"), std::string::npos) << failures[0];
    EXPECT_NE(failures[1].find("damaged"), std::string::npos) << failures[1];
    EXPECT_NE(failures[2].find("'linked\\file' is left out"), std::string::npos) << failures[2];
    EXPECT_NE(failures[3].find("'target' is left out"), std::string::npos) << failures[3];
    EXPECT_EQ(archive.LastError(), failures.back());
    EXPECT_FALSE(std::filesystem::exists(folder / "outside/file"));
    EXPECT_EQ(folder.Read("outside/target"), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "out/target"));
    EXPECT_EQ(folder.Read("out/ok"), "x");
}

// Fixture for the searches: an archive of seven entries without contents, since a search looks at
// names alone.
class PackArchiveFind : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<PackEntry> entries;
        // Not quite in name order: '2' sorts before the backslash, so Open has to move sub2 ahead
        // of sub for the results expected below.
        for (const char* name : {"a.tga", "textures\\a.tga", "textures\\foobar.tga", "textures\\sub\\b.tga",
                                 "textures\\sub\\c.tga", "textures\\sub2\\d.tga", "textures\\x.bmp"})
            entries.push_back(Stored(name, 0, 0));
        WriteArchive(folder_ / "gfx.pkq", kMethodAplib, entries, "");
        ASSERT_TRUE(archive_.Open(folder_ / "gfx.pkq", 1, 2));
    }

    // Collects a whole search; an empty name marks its end. The archive itself holds the search
    // position, as FindNext is given no handle, so an archive can run one search at a time.
    std::vector<std::string> Find(std::string_view pattern, int32_t mode) {
        std::vector<std::string> names;
        std::string name;
        for (archive_.FindFirst(name, pattern, mode); !name.empty(); archive_.FindNext(name, mode))
            names.push_back(name);
        return names;
    }

    ScratchFolder folder_;
    PackArchive archive_;
};

TEST_F(PackArchiveFind, ListsByFolderAndExtension) {
    using Names = std::vector<std::string>;
    // "2" sorts before "\\".
    EXPECT_EQ(Find("textures\\*.tga", 1),
              (Names{"textures\\a.tga", "textures\\foobar.tga", "textures\\sub2\\d.tga",
                     "textures\\sub\\b.tga", "textures\\sub\\c.tga"}));
    // Mode 1 lists files, those in deeper folders included, and compares folder and extension
    // without regard to case.
    EXPECT_EQ(Find("TEXTURES\\*.BMP", 1), (Names{"textures\\x.bmp"}));
    // The part before the extension is matched as a beginning, so "foo" finds "foobar" even
    // without a star.
    EXPECT_EQ(Find("textures\\foo.tga", 1), (Names{"textures\\foobar.tga"}));
    // Mode 2 lists folders directly below the given one, each once: "sub" holds two files but
    // appears a single time.
    EXPECT_EQ(Find("textures\\*", 2), (Names{"textures\\sub2", "textures\\sub"}));
    EXPECT_EQ(Find("*", 2), (Names{"textures"}));
    // Mode 3 with this pattern gives as many names as there are entries; the folders are not
    // counted in.
    EXPECT_EQ(Find("*.*", 3).size(), 7u);
    EXPECT_EQ(Find("maps\\*.tga", 1), Names{});
    EXPECT_EQ(Find("textures\\*.wav", 1), Names{});
}

TEST_F(PackArchiveFind, GivesTheFoundRecordAndItsEntry) {
    std::string name;
    PackEntry record;
    archive_.FindFirst(name, "textures\\sub\\*.tga", 1, &record);
    EXPECT_EQ(record.name, "textures\\sub\\b.tga");
    // The entry found is the archive's own, the same object that FindEntry returns, while the
    // record is the caller's to pass or leave out.
    EXPECT_EQ(archive_.FoundEntry(), archive_.FindEntry("textures\\sub\\b.tga"));
    archive_.FindFirst(name, "textures\\sub*", 2);
    EXPECT_EQ(name, "textures\\sub2");
    // Folders have no record in the index, they exist through the names of their files, so a found
    // folder has no entry to give.
    EXPECT_EQ(archive_.FoundEntry(), nullptr);
    EXPECT_TRUE(archive_.HasFolder("TEXTURES\\SUB"));
    EXPECT_TRUE(archive_.HasFolder("textures\\sub\\"));
    // A beginning of a folder's name is not a folder here, unlike in the searches above; a closing
    // backslash makes no difference.
    EXPECT_FALSE(archive_.HasFolder("textures\\su"));
}

} // namespace
