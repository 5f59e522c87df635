// Resolves arbitrary paths through the virtual file system over a folder and
// a packed archive: long paths, "..", odd separators and NUL bytes must
// never crash and never reach the file that lies outside the folder.
#include "files/disk_file_source.h"
#include "files/pack_archive.h"
#include "files/pack_file_source.h"
#include "files/virtual_file_system.h"
#include "platform/file.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Stored one level above the mounted root folder, so only a path that climbs out of it can read
// these 23 characters.
constexpr char kSecret[] = "SECRET-OUTSIDE-THE-ROOT";

// Aborts in every build, whereas assert disappears under NDEBUG.
void Require(bool condition) {
    if (!condition)
        std::abort();
}

// The folder the target builds its tree in, removed when the run ends.
struct TempFolder {
    std::string path;
    ~TempFolder() {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
};

void SetUp() {
    // Static, so the folder outlives SetUp and is removed at normal exit; abort skips that
    // cleanup.
    static TempFolder folder;
    std::string pattern = (std::filesystem::temp_directory_path() / "md-fuzz-vfs-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path only after this call.
    Require(::mkdtemp(pattern.data()) != nullptr);
    folder.path = pattern;
    const std::string base = pattern;
    namespace fs = std::filesystem;
    fs::create_directories(base + "/root/Textures/Sub");
    fs::create_directories(base + "/root/skins/blue");
    fs::create_directories(base + "/packed/ui");
    Require(plat::WriteFileAtomically(base + "/secret", kSecret));
    Require(plat::WriteFileAtomically(base + "/root/Textures/A.tga", "a"));
    Require(plat::WriteFileAtomically(base + "/root/Textures/Sub/b.TGA", "b"));
    Require(plat::WriteFileAtomically(base + "/root/skins/blue/x.tga", "x"));
    Require(plat::WriteFileAtomically(base + "/packed/ui/main.uif", "uif"));
    PackArchive builder;
    builder.SetRootFolder(base + "/packed");
    // The archive is written inside root, so the disk source can also meet it as an ordinary file.
    Require(builder.ScanFolder() && builder.BuildPackArchive(base + "/root/uif.pkq"));

    VfsRegisterSourceType("file", CreateDiskFileSource);
    VfsRegisterSourceType("pkq", CreatePackFileSource);
    Require(VfsAddSource("file", base + "/root"));
    Require(VfsAddSource("pkq", base + "/root/uif.pkq"));
    VfsAddVirtualDir("gfx_uif", "textures");
    VfsAddVirtualDir("gfx_uif", "skins\\blue");
    // Joined to root, this target names the folder that holds the secret, so a path such as
    // up/secret tests the escape directly.
    VfsAddVirtualDir("up", "..");
    VfsAddVirtualDir("", "Textures\\Sub");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression runs SetUp once, on the first input, and yields true; later inputs
    // reuse the same tree and sources.
    static const bool ready = (SetUp(), true);
    (void)ready;
    if (size == 0)
        return 0;
    const uint32_t mode = uint32_t(data[0] % 4);
    // The explicit length keeps embedded NUL bytes in the path; a one-byte input gives an empty
    // path.
    const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);

    // Zeroed, so a short or failed read cannot match the secret through leftover bytes.
    char buffer[sizeof kSecret] = {};
    if (RefPtr<VfsFile> file = VfsOpen(path, kAccessRead, kOpenExisting)) {
        uint32_t read = 0;
        file->Read(sizeof kSecret - 1, buffer, &read);
        Require(std::memcmp(buffer, kSecret, sizeof kSecret - 1) != 0);
        file->Seek(int32_t(size), kSeekCurrent);
        // Can aim before the start: a 5-byte input on a 1-byte file asks for offset -4.
        file->Seek(-int32_t(size), kSeekEnd);
    }

    std::vector<FindRecord> records;
    VfsFindAll(records, path, mode);
    // The tree holds only a handful of entries, so a count this high means a runaway search.
    Require(records.size() < 1000);
    FindRecord record;
    if (VfsFindFirst(record, path, mode))
        Require(VfsFindClose());
    return 0;
}
