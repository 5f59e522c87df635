/*
 * Holds a route as a vector of waypoints whose first count_ entries are in use, edits and searches
 * it, and turns it into a byte image and back. The vector's size is the capacity and is saved too,
 * so how a list grows shows in its image. Edits do not refresh the direction bytes: once tiles
 * have changed, ClearDirections and then ComputeDirections must run before GetDirectionsAt can
 * give current masks. Loading runs from Transfer through TransferImage to FromImage, and the list
 * is replaced only after the image has passed their checks.
 */
#include "transport/waypoint_list.h"

#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "transport/transport_log.h"

#include <algorithm>

namespace {

constexpr uint32_t kRouteTag = ChunkTag("rut1");

bool StrictlyBetween(uint32_t v, uint32_t a, uint32_t b) {
    return (a < v && v < b) || (b < v && v < a);
}

// Whether (x, y) lies strictly inside the row or column segment a-b.
bool InsideStraightSegment(const Waypoint& a, const Waypoint& b, uint32_t x, uint32_t y) {
    return (a.x == b.x && x == a.x && StrictlyBetween(y, a.y, b.y)) ||
           (a.y == b.y && y == a.y && StrictlyBetween(x, a.x, b.x));
}

// Rotates the four bits by two places: 2 becomes 8, 1 becomes 4, and the diagonal 6 (2 and 4)
// becomes 9 (8 and 1).
uint8_t ReverseMask(uint8_t mask) {
    return uint8_t(((mask >> 2) | (mask << 2)) & 15);
}

// Get returns a reference, so its zero entry must outlive the call.
const Waypoint kNoWaypoint{};

// The image's head: its whole size, the waypoints in use and the entries
// that follow it.
#define MD_WAYPOINT_LIST_HEAD_FIELDS(F)                                                                      \
    F(uint32_t, byteSize, 0)                                                                                 \
    F(uint32_t, count, 4)                                                                                    \
    F(uint32_t, capacity, 8)

struct WaypointListHead {
    MD_WAYPOINT_LIST_HEAD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kWaypointListHeadLayout =
    MD_RECORD_LAYOUT(WaypointListHead, WaypointList::kHeaderBytes, MD_WAYPOINT_LIST_HEAD_FIELDS);
static_assert(kWaypointListHeadLayout.FieldsCoverEveryByte());

// One entry; its last three bytes are unused.
constexpr auto kWaypointLayout = MD_RECORD_LAYOUT(Waypoint, WaypointList::kEntryBytes, MD_WAYPOINT_FIELDS);
static_assert(kWaypointLayout.FieldsFit());

} // namespace

// From (3, 5) to (6, 2) the mask is 2 | 1 = 3. Equal tiles give 0, which ComputeDirections takes
// as not computed.
uint8_t DirectionBetween(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    uint8_t mask = 0;
    if (x1 > x0)
        mask |= 2;
    else if (x1 < x0)
        mask |= 8;
    if (y1 > y0)
        mask |= 4;
    else if (y1 < y0)
        mask |= 1;
    return mask;
}

WaypointList::WaypointList(uint32_t capacity) : entries_(capacity) {}

std::optional<WaypointList> WaypointList::FromImage(std::span<const uint8_t> image) {
    // The length test comes first because the subtraction would wrap for an image shorter than the
    // header.
    if (image.size() < kHeaderBytes || (image.size() - kHeaderBytes) % kEntryBytes != 0 ||
        image.size() > UINT32_MAX)
        return std::nullopt;
    WaypointListHead head;
    kWaypointListHeadLayout.Load(image.first(kHeaderBytes), head);
    const uint32_t entries = uint32_t((image.size() - kHeaderBytes) / kEntryBytes);
    // With capacity 5 and 2 waypoints in use, the image must be 12 + 16 x 5 = 92 bytes long and
    // its header must say 92, 2 and 5.
    if (head.byteSize != image.size() || head.capacity != entries || head.count > head.capacity)
        return std::nullopt;
    WaypointList list(head.capacity);
    for (uint32_t i = 0; i < head.capacity; ++i)
        kWaypointLayout.Load(image.subspan(kHeaderBytes + size_t(kEntryBytes) * i, kEntryBytes),
                             list.entries_[i]);
    list.count_ = head.count;
    return list;
}

std::vector<uint8_t> WaypointList::Image() const {
    std::vector<uint8_t> image(ByteSize(), 0);
    const std::span<uint8_t> bytes(image);
    kWaypointListHeadLayout.Store(WaypointListHead{ByteSize(), count_, Capacity()},
                                  bytes.first(kHeaderBytes));
    // Entries past the count are written as zeros: what a list once held
    // there is not part of it.
    for (uint32_t i = 0; i < count_; ++i)
        kWaypointLayout.Store(entries_[i],
                              bytes.subspan(kHeaderBytes + size_t(kEntryBytes) * i, kEntryBytes));
    return image;
}

WaypointList::Saved::Saved(const WaypointList& list) : count_(list.count_), capacity_(list.Capacity()) {
    if (count_ <= kOnStack)
        std::copy_n(list.entries_.begin(), count_, few_.begin());
    else
        many_.assign(list.entries_.begin(), list.entries_.begin() + count_);
}

void WaypointList::Saved::Restore(WaypointList& list) const {
    // Resizing first gives the copy its room. Only entries in use were set aside, so those past
    // the count are not brought back.
    list.entries_.resize(capacity_);
    const Waypoint* from = count_ <= kOnStack ? few_.data() : many_.data();
    std::copy_n(from, count_, list.entries_.begin());
    list.count_ = count_;
}

void WaypointList::Reset(uint32_t capacity) {
    entries_.assign(capacity, Waypoint{});
    count_ = 0;
}

void WaypointList::Reserve(uint32_t capacity) {
    if (capacity > Capacity())
        entries_.resize(capacity);
}

void WaypointList::MakeRoom() {
    if (count_ == Capacity())
        Reserve(Capacity() + kGrowth);
}

void WaypointList::Add(uint32_t x, uint32_t y) {
    MakeRoom();
    entries_[count_++] = Waypoint{x, y, 0, 0};
}

void WaypointList::InsertAfter(uint32_t index, uint32_t x, uint32_t y) {
    // An index past the end appends. The place is a number, not an iterator, because MakeRoom may
    // move the storage. With 3 entries and index 0, entries 1 and 2 move to 2 and 3 and the new
    // one lands at 1.
    const uint32_t at = std::min(index + 1, count_);
    MakeRoom();
    std::move_backward(entries_.begin() + at, entries_.begin() + count_, entries_.begin() + count_ + 1);
    entries_[at] = Waypoint{x, y, 0, 0};
    ++count_;
}

const Waypoint& WaypointList::Get(uint32_t index) const {
    return index < count_ ? entries_[index] : kNoWaypoint;
}

void WaypointList::Set(uint32_t index, uint32_t x, uint32_t y) {
    if (index < count_) {
        entries_[index].x = x;
        entries_[index].y = y;
    }
}

void WaypointList::SetValue(uint32_t index, uint32_t value) {
    if (index < count_)
        entries_[index].value = value;
}

void WaypointList::SetDirection(uint32_t index, uint8_t direction) {
    if (index < count_)
        entries_[index].direction = direction;
}

void WaypointList::DropLast(uint32_t n) {
    count_ -= std::min(n, count_);
}

void WaypointList::RemoveAt(uint32_t index) {
    if (index >= count_)
        return;
    // The gap is closed in order, and the slot left over at the end is zeroed below.
    std::move(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
    --count_;
    entries_[count_] = Waypoint{};
}

void WaypointList::ClearDirections() {
    for (uint32_t i = 0; i < count_; ++i)
        entries_[i].direction = 0;
}

void WaypointList::ComputeDirections() {
    for (uint32_t i = 0; i + 1 < count_; ++i) {
        Waypoint& w = entries_[i];
        // A byte already set is kept, even if its waypoint has moved since.
        if (w.direction == 0)
            w.direction = DirectionBetween(w.x, w.y, entries_[i + 1].x, entries_[i + 1].y);
    }
}

void WaypointList::RemoveDuplicates() {
    if (count_ < 2)
        return;
    uint32_t kept = 1;
    for (uint32_t i = 1; i < count_; ++i) {
        // Compares with the last entry kept, so the first of a group survives with its value and
        // direction: A A A B A becomes A B A.
        if (entries_[i].x == entries_[kept - 1].x && entries_[i].y == entries_[kept - 1].y)
            continue;
        entries_[kept++] = entries_[i];
    }
    std::fill(entries_.begin() + kept, entries_.begin() + count_, Waypoint{});
    count_ = kept;
}

// On the route (2,3), (6,3), tile (4,3) gives 1 and tile (6,3) gives 2. The first waypoint is
// tested last, so a route that comes back to its start reports the later position.
uint32_t WaypointList::FindTile(uint32_t x, uint32_t y) const {
    for (uint32_t i = 1; i < count_; ++i) {
        if (Is(i, x, y))
            return i + 1;
        if (InsideStraightSegment(entries_[i - 1], entries_[i], x, y))
            return i;
    }
    return count_ > 0 && Is(0, x, y) ? 1 : 0;
}

void WaypointList::GetDirectionsAt(uint32_t x, uint32_t y, uint32_t startIndex, uint8_t& arrival,
                                   uint8_t& leaving) const {
    if (count_ > 0) {
        // The count was tested above, so count_ - 1 cannot wrap, and stopping at 1 keeps i - 1
        // valid. The first waypoint has no arrival and falls to the last line, which gives 0 twice
        // for an empty list.
        for (uint32_t i = std::min(startIndex, count_ - 1); i >= 1; --i) {
            if (Is(i, x, y)) {
                arrival = entries_[i - 1].direction;
                leaving = entries_[i].direction;
                // Arriving with 2 and leaving with 8 is a turn on the spot, so both become 2.
                if (leaving == ReverseMask(arrival))
                    leaving = arrival;
                return;
            }
            if (InsideStraightSegment(entries_[i - 1], entries_[i], x, y)) {
                arrival = leaving = entries_[i - 1].direction;
                return;
            }
        }
    }
    arrival = leaving = Get(0).direction;
}

// Both read the other list by index, never through a copy, so that the
// other list may be this one; nothing is allocated while the room suffices.
void WaypointList::Append(const WaypointList& other) {
    // Taken before the count changes, so appending a list to itself copies just its old entries.
    const uint32_t n = other.count_;
    if (uint64_t(count_) + n > Capacity())
        Reserve(count_ + n);
    for (uint32_t i = 0; i < n; ++i)
        entries_[count_ + i] = other.entries_[i];
    count_ += n;
}

void WaypointList::AppendReversed(const WaypointList& other) {
    // Grows as Add does, entry by entry.
    for (uint32_t i = other.count_; i-- > 0;) {
        // Copied out before Add, which may move the storage when both lists are the same. Values
        // and directions are not carried over, as Add writes zeros.
        const Waypoint w = other.entries_[i];
        Add(w.x, w.y);
    }
}

void WaypointList::Reverse() {
    // Cuts off the unused entries, which the reversal would otherwise bring to the front.
    entries_.resize(count_);
    std::reverse(entries_.begin(), entries_.end());
}

bool WaypointList::TransferImage() {
    if (StreamMode() != kStreamLoad) {
        uint32_t size = ByteSize();
        std::vector<uint8_t> image = Image();
        TransferSizedValue(size);
        TransferSized(image.data(), size);
        return !StreamFailed();
    }
    uint32_t sizeLength = 0;
    uint32_t size = 0;
    uint32_t imageLength = 0;
    // The :: picks the free function, which the member Transfer hides here. The fields are read in
    // the order the branch above writes them.
    if (::Transfer(sizeLength) != 4 || sizeLength != 4 || ::Transfer(size) != 4 ||
        ::Transfer(imageLength) != 4) {
        TransportWarning("waypoint list: the route chunk's size fields are damaged");
        return false;
    }
    // Checked before the buffer is allocated, so a damaged size cannot ask for more memory than
    // the chunk has bytes left.
    if (imageLength != size || size > ChunkBytesLeft()) {
        TransportWarning(
            "waypoint list: the route image of %u bytes does not fit its chunk (%u stored, %u left)", size,
            imageLength, ChunkBytesLeft());
        return false;
    }
    std::vector<uint8_t> image(size);
    if (TransferInChunk(image.data(), size) != size) {
        TransportWarning("waypoint list: the route image is cut short");
        return false;
    }
    std::optional<WaypointList> loaded = FromImage(image);
    if (!loaded) {
        TransportWarning("waypoint list: the route image of %u bytes disagrees with its header", size);
        return false;
    }
    *this = std::move(*loaded);
    return true;
}

bool WaypointList::Transfer() {
    static constexpr uint32_t kTags[] = {kRouteTag};
    // Stays false once an image has failed. TransferImage stands before the && so that it runs
    // even then.
    bool ok = true;
    TransferTagList(kTags, [&](uint32_t tag) {
        if (tag == kRouteTag)
            ok = TransferImage() && ok;
    });
    return ok && !StreamFailed();
}
