/*
 * Holds an archive's index in memory and its data file mapped, and serves lookups, reads and
 * listings from the two. Open fills entries_, the parallel folded names in keys_ and a map whose
 * keys are views into keys_; open slots and find results point into entries_, so all of them end
 * with Close. Building starts with ScanFolder, which fills buildSet_ for BuildPackArchive or
 * RefreshFromFolder to use. Refresh and update copy the index into a merged set, close the
 * archive, write new bytes into free space, sync them and replace the index last. The tool
 * operations and entry opens report failures through Fail.
 */
#include "files/pack_archive.h"

#include "files/aplib.h"
#include "files/file_time.h"
#include "files/host_path.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/message.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// An LZSS group of one flag byte and eight two-byte matches gives at most
// 8 x 18 bytes, so no stream expands more than ninefold.
constexpr uint64_t kLzssMaxExpansion = 9;

// The listing mode that reports sub-folders instead of entries.
constexpr int32_t kListFolders = 2;

// An empty prefix matches every text, which is how the pattern "*.*" takes in the whole index.
bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ComparePackNames(text.substr(0, prefix.size()), prefix) == 0;
}

// Whether two paths name one existing file.
bool SameFile(const std::string& a, const std::string& b) {
    return plat::SameFile(a, b);
}

// Makes the folder below an existing one, unless something other than a
// real folder stands there (a symbolic link, a file).
bool MakeRealFolder(const std::string& path) {
    plat::PathInfo info;
    // The false asks about the path itself, so a symbolic link to a folder reports as a link and
    // is refused.
    if (plat::GetPathInfo(path, info, false))
        return info.kind == plat::PathKind::Folder;
    // A failed creation is looked at again: if another process made the folder since the first
    // look, it still counts.
    return plat::MakeFolder(path) ||
           (plat::GetPathInfo(path, info, false) && info.kind == plat::PathKind::Folder);
}

bool WriteAt(plat::File& file, uint64_t offset, std::span<const uint8_t> bytes) {
    return file.Seek(offset) && file.WriteExact(bytes.data(), bytes.size());
}

// The bytes of the data file that no entry of the index on disk names: the
// gaps between entries and everything after the last one. New bytes go only
// there, first into the lowest gap they fit, else at the end.
class FreeSpace {
public:
    // Sweeps the entries' spans in order of offset. Entries at 0 to 100 and 150 to 200 leave the
    // gap 100 to 150 and the end 200.
    explicit FreeSpace(const std::vector<PackEntry>& named) {
        std::vector<std::pair<uint64_t, uint64_t>> spans;
        // An entry without bytes occupies nothing; counted as a span, it could split a gap in two
        // or push the end out.
        for (const PackEntry& entry : named)
            if (entry.StoredSize() > 0)
                spans.emplace_back(entry.offset, uint64_t(entry.offset) + entry.StoredSize());
        std::sort(spans.begin(), spans.end());
        for (const auto& [begin, end] : spans) {
            if (begin > end_)
                gaps_.emplace_back(end_, begin);
            // Spans may overlap or lie within one another, so a short one that starts later must
            // not pull the end back.
            end_ = std::max(end_, end);
        }
    }

    // Where size new bytes go; nothing when the data file would outgrow its
    // 32-bit offsets.
    std::optional<uint32_t> Take(uint32_t size) {
        // With the gap 100 to 150 and the end 200, a first Take(30) gives 100 and leaves 130 to
        // 150; a second finds that too small and gives 200.
        for (auto& gap : gaps_) {
            // A size of zero passes over the gaps and gets the current end, which it does not
            // move.
            if (size > 0 && gap.second - gap.first >= size) {
                uint64_t offset = gap.first;
                gap.first += size;
                return uint32_t(offset);
            }
        }
        // The sum is made in 64 bits, so it cannot wrap before the comparison.
        if (end_ + size > UINT32_MAX)
            return std::nullopt;
        uint64_t offset = end_;
        end_ += size;
        return uint32_t(offset);
    }

private:
    std::vector<std::pair<uint64_t, uint64_t>> gaps_;
    uint64_t end_ = 0;
};

// Gives an entry new bytes and the time they were made; its name stays.
void Replace(PackEntry& installed, const PackEntry& update) {
    // Offset, flag and sizes describe the same run of bytes, so they change together; a mix of old
    // and new would make the entry read wrong bytes.
    installed.offset = update.offset;
    installed.compressedFlag = update.compressedFlag;
    installed.packedSize = update.packedSize;
    installed.unpackedSize = update.unpackedSize;
    installed.writeTime = update.writeTime;
}

// Records new bytes of the entry's stored size under key, in free space.
// The offset they go to, or nothing when the data file would outgrow its
// 32-bit offsets.
std::optional<uint32_t> PlaceEntry(std::map<std::string, PackEntry>& merged, const std::string& key,
                                   PackEntry entry, FreeSpace& space) {
    // Space is taken before the map is touched, so a refusal leaves merged as it was. The entry
    // comes by value: ApplyUpdate still needs the update's own offset afterwards to find its bytes
    // in the package.
    std::optional<uint32_t> offset = space.Take(entry.StoredSize());
    if (!offset)
        return std::nullopt;
    entry.offset = *offset;
    // The replaced entry's old bytes are not given back to space, because the index on disk names
    // them until it is replaced.
    auto installed = merged.find(key);
    if (installed != merged.end())
        Replace(installed->second, entry);
    else
        merged.emplace(key, entry);
    return offset;
}

} // namespace

// Returns false in every case, so that callers can report and fail in one statement.
bool PackArchive::Fail(std::string message) {
    // The list gets a copy, since the message is moved into lastError_ below. A full list still
    // lets lastError_ follow the newest failure.
    if (failures_.size() < kMaxListedFailures)
        failures_.push_back(message);
    else
        ++unlistedFailures_;
    lastError_ = std::move(message);
    return false;
}

void PackArchive::ClearFailures() {
    failures_.clear();
    unlistedFailures_ = 0;
}

// Works on locals until every check has passed, so a refusal leaves the archive closed with no
// entries. The reason goes into the result, not into lastError_.
LoadResult PackArchive::Open(const std::string& dataPath, int32_t slotCount, uint32_t flags) {
    Close();
    lastError_.clear();
    ClearFailures();
    // The data file stays closed on a refusal.
    const auto refuse = [this](std::string reason) {
        data_.Close();
        return LoadResult::Refused(std::move(reason));
    };
    if (flags & 1)
        return refuse("archives holding index and data in one file are not supported");
    if (slotCount < 0)
        return refuse("a negative number of slots");
    auto hostData = ResolveHostPath(dataPath);
    if (!hostData || !data_.Open(*hostData))
        return refuse("cannot open the data file " + dataPath);
    std::string indexName = PackIndexPath(dataPath);
    auto hostIndex = ResolveHostPath(indexName);
    std::vector<uint8_t> indexBytes;
    if (!hostIndex || !plat::ReadWholeFile(*hostIndex, indexBytes))
        return refuse("cannot open the index file " + indexName);
    PackIndex index;
    std::string error;
    // StoredBytes and ReadEntry use an entry's offset and size on the mapping without a range
    // check of their own; they rely on the index having been checked against the data size here.
    if (!ParsePackIndex(indexBytes, data_.Size(), index, error))
        return refuse(indexName + ": " + error);
    // The method matters only for compressed entries: an archive whose entries are all stored as
    // they are opens with any method number.
    bool anyCompressed = false;
    for (const PackEntry& entry : index.entries)
        anyCompressed = anyCompressed || entry.IsCompressed();
    if (anyCompressed && index.method != kMethodLzss && index.method != kMethodAplib)
        return refuse(indexName + ": unknown compression method " + std::to_string(index.method));
    method_ = index.method;
    entries_ = std::move(index.entries);
    keys_.clear();
    keys_.reserve(entries_.size());
    // keys_[i] is the folded name of entries_[i]; listings use one position for both.
    for (const PackEntry& entry : entries_)
        keys_.push_back(FoldedCopy(entry.name));
    // The map's keys are views into the strings of keys_, so keys_ must be complete before this
    // and stay unchanged until the map is cleared.
    entryOfKey_.reserve(keys_.size());
    // emplace keeps what is there, so of several entries with one folded name the first in the
    // index is found.
    for (size_t i = 0; i < keys_.size(); ++i)
        entryOfKey_.emplace(keys_[i], i);
    // The table keeps its size until Close, so the slot pointers given out by OpenEntry stay valid
    // that long. With a count of zero no entry can be opened.
    slots_ = std::vector<PackEntrySlot>(size_t(slotCount));
    dataPath_ = std::move(*hostData);
    indexPath_ = std::move(*hostIndex);
    opened_ = true;
    return {};
}

// Leaves dataPath_, indexPath_ and method_ in place: refresh and update close the archive first
// and then write to those paths.
void PackArchive::Close() {
    slots_.clear();
    data_.Close();
    // Goes before keys_, whose characters the map's views point at.
    entryOfKey_.clear();
    entries_.clear();
    keys_.clear();
    findPosition_ = findEnd_ = 0;
    foundEntry_ = nullptr;
    opened_ = false;
}

// Gives the first position whose key is not less than name, or the number of keys when all are
// less. Needs keys_ sorted by ComparePackNames. For the keys a, b, d and the name c, the middle b
// moves low to 2, the middle d moves high to 2, and the result is 2.
size_t PackArchive::LowerBound(std::string_view name) const {
    size_t low = 0;
    size_t high = keys_.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (ComparePackNames(keys_[middle], name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const PackEntry* PackArchive::FindEntry(std::string_view name) const {
    // The limit also keeps the name within the buffer on the stack below, which spares the lookup
    // an allocation.
    if (name.empty() || name.size() >= kPackNameSize)
        return nullptr;
    char folded[kPackNameSize];
    for (size_t i = 0; i < name.size(); ++i)
        folded[i] = FoldCase(name[i]);
    auto found = entryOfKey_.find(std::string_view(folded, name.size()));
    return found == entryOfKey_.end() ? nullptr : &entries_[found->second];
}

bool PackArchive::HasFolder(std::string_view name) const {
    while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.remove_suffix(1);
    // A name that is empty or only separators means the root, which exists when there is any
    // entry.
    if (name.empty())
        return !entries_.empty();
    // The separator at the end keeps "tex" from matching "textures\a.tga".
    std::string folder = std::string(name) + '\\';
    // Keys that begin with the folder lie side by side in the sorted list, so if there are any,
    // the lower bound is the first of them.
    size_t i = LowerBound(folder);
    return i < keys_.size() && StartsWithFolded(keys_[i], folder);
}

// The span points into the mapping and is valid only until Close.
std::span<const uint8_t> PackArchive::StoredBytes(const PackEntry& entry) const {
    return data_.View().subspan(entry.offset, entry.StoredSize());
}

// Works through packBuffer_, which PackFile also uses, so the buffer's contents last only until
// the next call of either.
std::vector<uint8_t> PackArchive::Expand(const PackEntry& entry) {
    std::span<const uint8_t> packed = StoredBytes(entry);
    auto damaged = [&] {
        Fail("the entry '" + entry.name + "' is damaged");
        return std::vector<uint8_t>();
    };
    if (entry.unpackedSize > kMaxExpandedSize || packed.empty())
        return damaged();
    // Checked before the output is allocated: 17 packed bytes can hold one full group of 144
    // bytes, and the bound lets them claim at most 153.
    if (method_ == kMethodLzss && packed.size() * kLzssMaxExpansion < entry.unpackedSize)
        return damaged();
    // The size in the container's own header must agree with the index before anything is decoded.
    if (method_ == kMethodAplib && AplibContainerUnpackedSize(packed) != entry.unpackedSize)
        return damaged();
    if (!packBuffer_.SetPACKMemBuf(uint32_t(packed.size()))) {
        Fail("no memory for the entry '" + entry.name + "'");
        return {};
    }
    std::memcpy(packBuffer_.Buffer(), packed.data(), packed.size());
    std::vector<uint8_t> expanded;
    if (method_ == kMethodAplib) {
        // Grows as the stream decodes: a size the header only claims costs
        // nothing.
        if (!AplibUnpackContainerGrowing({packBuffer_.Buffer(), packed.size()}, expanded))
            return damaged();
        return expanded;
    }
    // LZSS expands at most ninefold, checked above: the room is what the
    // packed bytes can fill.
    expanded.resize(entry.unpackedSize);
    auto produced = packBuffer_.Expand(expanded, uint8_t(method_), uint32_t(packed.size()));
    // A stream that ends early would leave the rest of the output as zeros, so a short result
    // counts as damage.
    if (produced != entry.unpackedSize)
        return damaged();
    return expanded;
}

PackEntrySlot* PackArchive::OpenEntry(std::string_view name) {
    const PackEntry* entry = FindEntry(name);
    if (!entry) {
        Fail("no entry '" + std::string(name) + "'");
        return nullptr;
    }
    PackEntrySlot* slot = nullptr;
    for (PackEntrySlot& candidate : slots_) {
        if (!candidate.inUse) {
            slot = &candidate;
            break;
        }
    }
    if (!slot) {
        Fail("all " + std::to_string(slots_.size()) + " entry slots are in use");
        return nullptr;
    }
    // A compressed entry of size zero skips Expand, which would take its missing packed bytes for
    // damage. PackFile makes such entries from empty files.
    if (entry->IsCompressed() && entry->unpackedSize > 0) {
        // An entry of one byte or more expands to as many, never to none.
        slot->expanded = Expand(*entry);
        if (slot->expanded.empty())
            return nullptr;
    }
    // Set only after the expansion has succeeded, so a damaged entry leaves the slot free.
    slot->inUse = true;
    slot->position = 0;
    slot->entry = entry;
    return slot;
}

PackEntrySlot* PackArchive::CheckedSlot(PackEntrySlot* slot) {
    if (!slot || slots_.empty())
        return nullptr;
    // std::less orders any two pointers, while the built-in comparison gives no dependable answer
    // for a pointer from outside the table.
    std::less<const PackEntrySlot*> before;
    // inUse is read last, once the pointer is known to lie within the table.
    if (before(slot, slots_.data()) || !before(slot, slots_.data() + slots_.size()) || !slot->inUse)
        return nullptr;
    return slot;
}

bool PackArchive::ReadEntry(PackEntrySlot* slot, uint8_t* destination, int32_t n) {
    slot = CheckedSlot(slot);
    // The sum is made in 64 bits so that it cannot wrap. At position 90 of 100 bytes, 10 more are
    // allowed and 11 are refused.
    if (!slot || n < 0 || uint64_t(slot->position) + uint64_t(n) > slot->entry->unpackedSize)
        return false;
    // Returns before memcpy, because an empty entry may have no source pointer and the caller may
    // have no destination.
    if (n == 0)
        return true;
    const uint8_t* source =
        slot->entry->IsCompressed() ? slot->expanded.data() : data_.View().data() + slot->entry->offset;
    std::memcpy(destination, source + slot->position, size_t(n));
    slot->position += uint32_t(n);
    return true;
}

bool PackArchive::SeekEntry(PackEntrySlot* slot, uint32_t position) {
    slot = CheckedSlot(slot);
    // The end itself is a valid position; from there only a read of zero bytes succeeds.
    if (!slot || position > slot->entry->unpackedSize)
        return false;
    slot->position = position;
    return true;
}

bool PackArchive::CloseEntry(PackEntrySlot* slot) {
    // A closed slot is reset to empty, which frees its expanded bytes and makes a second close
    // fail here.
    slot = CheckedSlot(slot);
    if (!slot)
        return false;
    *slot = PackEntrySlot{};
    return true;
}

// Splits the pattern into a name prefix and an extension: "textures\*.tga" gives "textures\" and
// "tga", while "textures\*" has no dot and so gives an empty extension, which asks for folders.
// The range and both parts stay in members for FindNext.
void PackArchive::FindFirst(std::string& outName, std::string_view pattern, int32_t mode,
                            PackEntry* outRecord) {
    size_t star = pattern.find('*');
    size_t dot = pattern.rfind('.');
    std::string_view prefix;
    if (star != std::string_view::npos)
        prefix = pattern.substr(0, star);
    else if (dot != std::string_view::npos)
        prefix = pattern.substr(0, dot);
    findExtension_ = dot == std::string_view::npos ? "" : pattern.substr(dot + 1);
    findFolder_ = prefix;
    findPrefixLength_ = prefix.size();
    // Names with the prefix lie side by side, so the matches are one range, from the lower bound
    // to the first key without the prefix.
    findPosition_ = LowerBound(prefix);
    findEnd_ = findPosition_;
    while (findEnd_ < keys_.size() && StartsWithFolded(keys_[findEnd_], prefix))
        ++findEnd_;
    ScanFromFindPosition(outName, mode);
    // The scan stops on the entry it reports; for a folder, the record is that of the first entry
    // found below it. Without a result outRecord is left untouched.
    if (outRecord && !outName.empty())
        *outRecord = entries_[findPosition_];
}

void PackArchive::FindNext(std::string& outName, int32_t mode) {
    outName.clear();
    foundEntry_ = nullptr;
    if (findPosition_ >= findEnd_)
        return;
    ++findPosition_;
    if (findExtension_.empty()) {
        // Each folder is reported once: its entries lie side by side.
        std::string folder = findFolder_ + '\\';
        while (findPosition_ < findEnd_ && StartsWithFolded(keys_[findPosition_], folder))
            ++findPosition_;
    }
    ScanFromFindPosition(outName, mode);
}

void PackArchive::ScanFromFindPosition(std::string& outName, int32_t mode) {
    outName.clear();
    foundEntry_ = nullptr;
    for (; findPosition_ < findEnd_; ++findPosition_) {
        const PackEntry& entry = entries_[findPosition_];
        // An extension of "*" also takes entries that have none.
        if (findExtension_ == "*" ||
            (!findExtension_.empty() && EqualsFolded(entry.extension, findExtension_))) {
            outName = entry.name;
            foundEntry_ = &entry;
            return;
        }
        if (!findExtension_.empty())
            continue;
        // The search starts behind the prefix, so only the next level is cut out: for "a\*" the
        // entry "a\b\c.tga" has its separator at 3 and gives "a\b".
        size_t separator = entry.name.find('\\', findPrefixLength_);
        if (separator == std::string::npos) {
            // Mode 2 passes over files that lie directly in the folder and goes on to the
            // sub-folders behind them.
            if (mode == kListFolders)
                continue;
            return;
        }
        outName = entry.name.substr(0, separator);
        // Kept so that FindNext can skip the remaining entries of this folder.
        findFolder_ = outName;
        return;
    }
    // Both ends meet, so further calls of FindNext return at once with an empty name.
    findPosition_ = findEnd_ = entries_.size();
}

std::string PackArchive::SourcePathOf(const std::string& name) const {
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return JoinHostPath(rootFolder_, relative);
}

bool PackArchive::ScanFolder() {
    ClearFailures();
    buildSet_.clear();
    auto root = ResolveHostPath(rootFolder_);
    plat::PathInfo info;
    if (!root || !plat::GetPathInfo(*root, info) || info.kind != plat::PathKind::Folder)
        return Fail("cannot list the folder " + rootFolder_);
    // The resolved path replaces the given one, since SourcePathOf builds on it when the files are
    // read later.
    rootFolder_ = std::move(*root);
    return ScanFolderInto(rootFolder_, "");
}

bool PackArchive::ScanFolderInto(const std::string& hostFolder, const std::string& prefix) {
    auto names = ReadFolderNames(hostFolder);
    if (!names)
        return Fail("cannot list the folder " + hostFolder);
    bool ok = true;
    for (const std::string& name : *names) {
        std::string hostPath = JoinHostPath(hostFolder, name);
        // In the archive a backslash separates folders, and SourcePathOf would turn it into a
        // slash and look for another file.
        if (name.find('\\') != std::string::npos) {
            plat::ShowMessage(hostPath + ": a name with a backslash cannot be packed", "Error adding file");
            ok = Fail("left out " + hostPath);
            continue;
        }
        plat::PathInfo info;
        // A name that has vanished since the folder was read is passed over without a failure.
        if (!plat::GetPathInfo(hostPath, info, false))
            continue;
        // The recursion stands before "&& ok" so that it runs even after an earlier failure. Links
        // are followed only to files, so a link to a folder cannot lead the scan in a circle.
        if (info.kind == plat::PathKind::Folder)
            ok = ScanFolderInto(hostPath, prefix + name + '\\') && ok;
        else if ((info.kind == plat::PathKind::File ||
                  (info.kind == plat::PathKind::Link && plat::GetPathInfo(hostPath, info) &&
                   info.kind == plat::PathKind::File)) &&
                 !AddEntry(prefix + name))
            ok = false;
    }
    return ok;
}

bool PackArchive::AddEntry(const std::string& name) {
    // FindEntry refuses names of this length too, so such an entry could be packed but not opened.
    if (name.size() >= kPackNameSize) {
        plat::ShowMessage(SourcePathOf(name) + ": the name is longer than " +
                              std::to_string(kPackNameSize - 1) + " characters",
                          "Error adding file");
        return Fail("left out " + name);
    }
    PackEntry entry;
    entry.name = name;
    entry.extension = PackExtensionOf(name);
    // The key is the folded name, so names that differ only in case collide and the first one
    // scanned stays. The map also keeps the entries sorted by that key.
    if (!buildSet_.emplace(FoldedCopy(name), std::move(entry)).second) {
        plat::ShowMessage(SourcePathOf(name) + ": another file has the same name in other letter case",
                          "Error adding file");
        return Fail("left out " + name);
    }
    return true;
}

// Fills the entry's flag, sizes and time, and leaves its offset to the caller. On failure bytes is
// empty.
bool PackArchive::PackFile(const std::string& name, PackEntry& entry, std::vector<uint8_t>& bytes) {
    std::string path = SourcePathOf(name);
    entry.compressedFlag = kPackCompressedFlag;
    entry.packedSize = entry.unpackedSize = 0;
    bytes.clear();
    plat::File file;
    if (!file.Open(path, plat::File::Mode::Read)) {
        plat::ShowMessage(path, "Error opening file");
        return Fail("cannot open " + path);
    }
    uint64_t size = file.Size();
    // The limit keeps the size within the 32-bit fields of the entry and the signed count of
    // ReadEntry.
    if (size > kMaxExpandedSize) {
        plat::ShowMessage(path + ": too large for an archive", "Error reading file");
        return Fail("too large: " + path);
    }
    ReadFileWriteTime(path, entry.writeTime);
    // An empty file keeps the compressed flag with both sizes zero, which OpenEntry accepts.
    if (size == 0)
        return true;
    std::vector<uint8_t> raw(size);
    if (!file.ReadExact(raw.data(), raw.size())) {
        plat::ShowMessage(path, "Error reading file");
        return Fail("cannot read " + path);
    }
    entry.unpackedSize = uint32_t(size);
    uint32_t packed = packBuffer_.Compress(raw, uint8_t(method_));
    if (packed == 0) {
        // Too short or otherwise unpackable: kept as it is.
        entry.compressedFlag = 0;
        bytes = std::move(raw);
    } else {
        entry.packedSize = packed;
        bytes.assign(packBuffer_.Buffer(), packBuffer_.Buffer() + packed);
    }
    return true;
}

bool PackArchive::TakesBuildEntry(int32_t number, int32_t count, const std::string& name,
                                  const std::string& dataPath, const std::string& indexPath) const {
    // Reported before the test below, so the numbers run up to count even when a file is left out.
    if (buildProgress_)
        buildProgress_(number, count, name.c_str());
    const std::string source = SourcePathOf(name);
    return !SameFile(source, dataPath) && !SameFile(source, indexPath);
}

bool PackArchive::BuildPackArchive(const std::string& dataPath) {
    std::string indexPath = PackIndexPath(dataPath);
    if (indexPath == dataPath)
        return Fail("the data file " + dataPath + " would be its own index");
    plat::AtomicFileWriter data(dataPath);
    if (!data.Open())
        return Fail("cannot create the data file " + data.Error());
    PackIndex index;
    index.method = method_;
    bool allPacked = true;
    uint64_t offset = 0;
    int32_t count = int32_t(buildSet_.size());
    int32_t number = 0;
    // Entries are laid back to back in key order: two of 100 and 50 stored bytes get the offsets 0
    // and 100.
    for (auto& [key, entry] : buildSet_) {
        if (!TakesBuildEntry(++number, count, entry.name, dataPath, indexPath))
            continue;
        std::vector<uint8_t> bytes;
        // A file that fails keeps its name in the archive as an empty entry; the build goes on and
        // returns false at the end.
        if (!PackFile(entry.name, entry, bytes)) {
            allPacked = false;
            entry.packedSize = entry.unpackedSize = 0;
        }
        if (offset + bytes.size() > UINT32_MAX)
            return Fail("the archive would grow beyond 4 GiB");
        entry.offset = uint32_t(offset);
        if (!data.Write(bytes.data(), bytes.size()))
            return Fail("cannot write the data file " + dataPath);
        offset += bytes.size();
        index.entries.push_back(entry);
    }
    // The set is used up here, so another build needs a new ScanFolder.
    buildSet_.clear();
    std::string error;
    if (!data.Commit())
        return Fail("cannot write the data file " + data.Error());
    if (!WritePackIndex(indexPath, index, error))
        return Fail(error);
    return allPacked;
}

PackArchive::BuildSet PackArchive::EntriesAsBuildSet() const {
    BuildSet merged;
    // Of entries with the same folded name the first is kept, the same one that FindEntry gives.
    for (const PackEntry& entry : entries_)
        merged.emplace(FoldedCopy(entry.name), entry);
    return merged;
}

bool PackArchive::WriteMergedIndex(const BuildSet& merged) {
    PackIndex index;
    index.method = method_;
    index.entries.reserve(merged.size());
    // The map's order makes the index sorted by folded name, as the binary search of listings
    // needs.
    for (const auto& [key, entry] : merged)
        index.entries.push_back(entry);
    std::string error;
    return WritePackIndex(indexPath_, index, error) || Fail(error);
}

bool PackArchive::RefreshFromFolder() {
    if (!opened_)
        return Fail("no archive is open");
    // Copied before Close, which empties entries_. Entries whose files are not in the folder stay
    // in the merged set and so in the archive.
    BuildSet merged = EntriesAsBuildSet();
    // Counts the bytes of all current entries as taken, even of those about to be replaced, so the
    // index on disk stays good until the new one is written.
    FreeSpace space(entries_);
    Close();
    plat::File data;
    if (!data.Open(dataPath_, plat::File::Mode::ReadWrite))
        return Fail("cannot write the data file " + dataPath_);
    bool ok = true;
    int32_t count = int32_t(buildSet_.size());
    int32_t number = 0;
    for (auto& [key, scanned] : buildSet_) {
        if (!TakesBuildEntry(++number, count, scanned.name, dataPath_, indexPath_))
            continue;
        uint64_t fileTime = 0;
        auto installed = merged.find(key);
        // Equal times count as up to date. If the file's time cannot be read, the file goes on to
        // PackFile.
        if (installed != merged.end() && ReadFileWriteTime(SourcePathOf(scanned.name), fileTime) &&
            installed->second.writeTime >= fileTime)
            continue;
        PackEntry entry = scanned;
        std::vector<uint8_t> bytes;
        // The installed entry, if there is one, stays in merged with its old bytes.
        if (!PackFile(scanned.name, entry, bytes)) {
            ok = false;
            continue;
        }
        std::optional<uint32_t> offset = PlaceEntry(merged, key, entry, space);
        if (!offset)
            return Fail("the archive would grow beyond 4 GiB");
        if (!WriteAt(data, *offset, bytes))
            return Fail("cannot write the data file " + dataPath_);
    }
    buildSet_.clear();
    // The data must reach the disk before the index names it; otherwise a crash in between could
    // leave entries that point at unwritten bytes.
    if (!data.Sync())
        return Fail("cannot write the data file " + dataPath_);
    data.Close();
    // The index is written first and ok tested after, so files that were packed count even when
    // others failed.
    return WriteMergedIndex(merged) && ok;
}

bool PackArchive::ExtractAll(const std::string& destination) {
    ClearFailures();
    if (!opened_)
        return Fail("no archive is open");
    std::error_code made;
    // With the error code the call does not throw; if the folder cannot be made, the entries fail
    // one by one below.
    if (!destination.empty())
        std::filesystem::create_directories(destination, made);
    bool ok = true;
    std::vector<std::string_view> names;
    for (const PackEntry& entry : entries_) {
        if (!SplitRelativePath(entry.name, names) || names.empty()) {
            ok = Fail("the entry '" + entry.name + "' has a name that leads outside the folder");
            continue;
        }
        // Opened before its bytes are allocated, so that a damaged size is
        // refused rather than allocated.
        PackEntrySlot* slot = OpenEntry(entry.name);
        if (!slot) {
            ok = false;
            continue;
        }
        std::vector<uint8_t> bytes(slot->entry->unpackedSize);
        bool read = ReadEntry(slot, bytes.data(), int32_t(bytes.size()));
        // Closed before the result is looked at, so a failed read does not keep the slot.
        CloseEntry(slot);
        if (!read) {
            ok = Fail("cannot read the entry '" + entry.name + "'");
            continue;
        }
        // Each folder below the destination is made or found as a real
        // folder: a symbolic link inside the destination would lead the
        // entry out of it.
        std::string folder = destination;
        bool inside = true;
        // Leaves out the last part, which is the file. The loop ends at the first folder that is
        // refused, and folder then holds its path for the message.
        for (size_t i = 0; i + 1 < names.size() && inside; ++i) {
            folder = JoinHostPath(folder, names[i]);
            inside = MakeRealFolder(folder);
        }
        std::string path = JoinHostPath(folder, names.back());
        plat::PathInfo info;
        // An existing regular file is replaced; a folder or link of that name is left alone.
        if (!inside || (plat::GetPathInfo(path, info, false) && info.kind != plat::PathKind::File)) {
            ok = Fail("the entry '" + entry.name + "' is left out: " + (inside ? path : folder) +
                      " is a symbolic link or no folder");
            continue;
        }
        std::string error;
        // The stored time is set once the file is in place, since RefreshFromFolder compares file
        // times with it.
        if (!plat::WriteFileAtomically(path, bytes.data(), bytes.size(), &error))
            ok = Fail("cannot write " + error);
        else if (!SetFileWriteTime(path, entry.writeTime))
            ok = Fail("cannot set the time of " + path);
    }
    return ok;
}

bool PackArchive::ApplyUpdate(const std::string& packagePath) {
    ClearFailures();
    if (!opened_)
        return Fail("no archive is open");
    // One slot is enough, as the entries are opened and closed one after another.
    PackArchive package;
    if (const LoadResult opened = package.Open(packagePath, 1, 2); !opened)
        return Fail("update package: " + opened.Reason());
    // The packed bytes are copied as they are, so they must suit the one method that the archive's
    // index records.
    if (package.Method() != method_)
        return Fail("the update package uses compression method " + std::to_string(package.Method()) +
                    ", the archive method " + std::to_string(method_));
    // Opening a compressed entry expands it in full, which brings damage to light while the
    // archive is still untouched.
    for (const PackEntry& entry : package.Entries()) {
        PackEntrySlot* slot = package.OpenEntry(entry.name);
        if (!slot)
            return Fail("update package: " + package.LastError());
        package.CloseEntry(slot);
    }

    // Plan every placement first, so that nothing is written when the
    // archive would outgrow its 32-bit offsets.
    struct Placement {
        uint64_t offset;
        std::span<const uint8_t> bytes;
    };
    // One place for each package entry, empty for those passed over, so that the progress below
    // counts them all.
    std::vector<std::optional<Placement>> placements;
    BuildSet merged = EntriesAsBuildSet();
    FreeSpace space(entries_);
    for (const PackEntry& update : package.Entries()) {
        std::optional<Placement>& placement = placements.emplace_back();
        std::string key = FoldedCopy(update.name);
        auto installed = merged.find(key);
        // An entry the archive lacks is taken in any form. An installed one gives way only to a
        // compressed update with a later time; an equal time keeps it.
        if (installed != merged.end() &&
            !(update.IsCompressed() && installed->second.writeTime < update.writeTime))
            continue;
        std::optional<uint32_t> offset = PlaceEntry(merged, key, update, space);
        if (!offset)
            return Fail("the archive would grow beyond 4 GiB");
        // The bytes stay in the package's mapping, so package must remain open until the writing
        // loop is done.
        placement = Placement{*offset, package.StoredBytes(update)};
    }

    std::string dataPath = dataPath_;
    // Ends the mapping of the data file before it is opened for writing. merged and space were
    // made from entries_ beforehand.
    Close();
    plat::File data;
    if (!data.Open(dataPath, plat::File::Mode::ReadWrite))
        return Fail("cannot write the data file " + dataPath);
    size_t done = 0;
    for (const std::optional<Placement>& placement : placements) {
        if (placement && !WriteAt(data, placement->offset, placement->bytes))
            return Fail("cannot write the data file " + dataPath);
        // Dividing by one more than the number of placements keeps 100 for the finished index:
        // three placements report 25, 50 and 75.
        if (updateProgress_)
            updateProgress_(int32_t(++done * 100 / (placements.size() + 1)));
    }
    // As in a refresh, the new bytes are synced before an index that names them replaces the old
    // one.
    if (!data.Sync())
        return Fail("cannot write the data file " + dataPath);
    data.Close();
    if (!WriteMergedIndex(merged))
        return false;
    if (updateProgress_)
        updateProgress_(100);
    return true;
}
