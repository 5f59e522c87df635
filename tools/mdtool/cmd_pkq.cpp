// mdtool pkq: builds, lists, extracts and updates packed archives.
#include "tools/mdtool/command.h"

#include "files/pack_archive.h"

#include <cstdio>
#include <filesystem>

namespace mdtool {
namespace {

// Builds, lists, extracts or updates a packed archive, one operation for each run. RunPkq picks
// the handler by the first word and passes the argument list on whole, so args[0] is still that
// word in the handlers and their counts include it. Each handler works on a PackArchive of its
// own; all but Build must open an existing archive first. What goes wrong in the later steps is
// collected in that object, and FailEach prints it.
constexpr const char* kPkqUsage =
    "pkq build DIR ARCHIVE [--method 6|7] | list ARCHIVE | extract ARCHIVE DIR | "
    "update ARCHIVE PACKAGE";

// One line for each failure of the last operation.
int FailEach(const std::string& archivePath, const PackArchive& archive) {
    // With no failure listed, the last error is the only reason there is to print.
    if (archive.Failures().empty())
        return Fail(archivePath + ": " + archive.LastError());
    for (const std::string& failure : archive.Failures())
        Fail(archivePath + ": " + failure);
    // The archive may count more failures than it lists. Three unlisted ones give a single line,
    // "3 more failures, the last: ...", with the text of the last error.
    if (archive.UnlistedFailures() > 0)
        Fail(archivePath + ": " + std::to_string(archive.UnlistedFailures()) +
             " more failures, the last: " + archive.LastError());
    return 1;
}

int Build(const Args& args) {
    if (args.size() != 3 && !(args.size() == 5 && args[3] == "--method"))
        return Usage(kPkqUsage);
    PackArchive archive;
    if (args.size() == 5) {
        if (args[4] != "6" && args[4] != "7")
            return Fail("the method must be 6 (LZSS) or 7 (aPLib format), not " + args[4]);
        // Without --method this call is skipped and the archive keeps the method it starts with.
        archive.SetMethod(args[4] == "6" ? kMethodLzss : kMethodAplib);
    }
    std::error_code error;
    // The error_code form does not throw: a path that cannot be examined counts as no folder.
    if (!std::filesystem::is_directory(args[1], error))
        return Fail("no folder " + args[1]);
    archive.SetRootFolder(args[1]);
    // The build runs even after a scan that reported failure. Both results are checked afterwards,
    // so either one makes the command fail.
    bool scanned = archive.ScanFolder();
    bool built = archive.BuildPackArchive(args[2]);
    if (!built || !scanned)
        return FailEach(args[2], archive);
    return 0;
}

int ListArchive(const Args& args) {
    if (args.size() != 2)
        return Usage(kPkqUsage);
    PackArchive archive;
    if (const LoadResult opened = archive.Open(args[1], 1, 2); !opened)
        return Fail(args[1] + ": " + opened.Reason());
    std::printf("method %u, %zu entries\n", archive.Method(), archive.Entries().size());
    for (const PackEntry& entry : archive.Entries()) {
        // Names come from the index file: printed escaped.
        const std::string name = Printable(entry.name);
        // The word "stored" fills the same ten columns as a packed size, which keeps the names
        // aligned.
        if (entry.IsCompressed())
            std::printf("%10u %10u  %s\n", entry.unpackedSize, entry.packedSize, name.c_str());
        else
            std::printf("%10u %10s  %s\n", entry.unpackedSize, "stored", name.c_str());
    }
    return 0;
}

int Extract(const Args& args) {
    if (args.size() != 3)
        return Usage(kPkqUsage);
    PackArchive archive;
    if (const LoadResult opened = archive.Open(args[1], 1, 2); !opened)
        return Fail(args[1] + ": " + opened.Reason());
    if (!archive.ExtractAll(args[2]))
        return FailEach(args[1], archive);
    return 0;
}

int Update(const Args& args) {
    if (args.size() != 3)
        return Usage(kPkqUsage);
    PackArchive archive;
    if (const LoadResult opened = archive.Open(args[1], 1, 2); !opened)
        return Fail(args[1] + ": " + opened.Reason());
    if (!archive.ApplyUpdate(args[2]))
        return FailEach(args[1], archive);
    return 0;
}

int RunPkq(const Args& args) {
    if (args.empty())
        return Usage(kPkqUsage);
    if (args[0] == "build")
        return Build(args);
    if (args[0] == "list")
        return ListArchive(args);
    if (args[0] == "extract")
        return Extract(args);
    if (args[0] == "update")
        return Update(args);
    return Usage(kPkqUsage);
}

} // namespace

MDTOOL_COMMAND("pkq", kPkqUsage, RunPkq);

} // namespace mdtool
