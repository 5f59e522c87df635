/*
 * Turns the text of the station description file into a table of layouts and answers questions
 * about a station kind's tiles from it. LoadStationConfig empties the one shared table and fills
 * it through LayoutReader, which walks the text line by line and keeps its block and route state
 * between lines. The queries then find the kind's row in StationTable, take the layout the row
 * names, and turn its entries from the unrotated footprint onto the map. They answer false, null
 * or zero until a load has filled the table. CheckStationKinds compares the finished table with
 * the station rows and reports what does not fit.
 */
#include "transport/station_layout.h"

#include "data/generated/route_tables.h"
#include "data/text_scanner.h"
#include "files/virtual_file_system.h"
#include "platform/file.h"
#include "transport/transport_log.h"
#include "world/directions.h"
#include "world/game_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr std::string_view kBegin = "STATION_DESC_BEGIN";
constexpr std::string_view kEnd = "STATION_DESC_END";
// Longer lines are no layout entries; they are skipped whole.
constexpr size_t kMaxLineLength = 4096;

// A whole word as a decimal integer (an optional sign, then digits).
bool ParseNumber(std::string_view word, int64_t& out) {
    // std::from_chars accepts a leading minus but no plus, so one plus is taken off first. A
    // second one is refused, as is a plus standing alone.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty() || word.front() == '+')
        return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    // The parse stops at the first character that is no digit without reporting an error, so the
    // end must be checked as well: "12a" yields 12 but ends before the "a" and is refused. A
    // number too large for 64 bits comes back as an error.
    return error == std::errc() && end == word.data() + word.size();
}

// Reads one file's text; the layout table it fills is the caller's.
class LayoutReader {
public:
    // The reader keeps a reference to the table and a view of the source name, so both must
    // outlive it. The problem list may be null; problems are then only logged and counted.
    LayoutReader(std::vector<std::unique_ptr<StationLayout>>& layouts, std::string_view source,
                 std::vector<std::string>* problems)
        : layouts_(layouts), source_(source), problems_(problems) {}

    // Returns the number of problems found, 0 for a text read without complaint. A last line
    // without a line break is still read, because the missing break is taken to be at the end of
    // the text.
    uint32_t Read(std::string_view text) {
        size_t position = 0;
        while (position < text.size()) {
            size_t end = text.find('\n', position);
            if (end == std::string_view::npos)
                end = text.size();
            ++lineNumber_;
            Line(text.substr(position, end - position));
            position = end + 1;
        }
        // A route still waiting for numbers when the text ends cannot be completed, so it is
        // reported and dropped here; without this it would vanish silently.
        if (pendingRoute_)
            FinishRoute(true);
        if (inBlock_)
            Warn("the file ends inside layout %lld; the block ends there", static_cast<long long>(block_));
        // This must wait until all lines are read, because a later block with the same number can
        // still raise a layout's loading area count.
        RefuseOversized();
        return warnings_;
    }

private:
    // The format string is argument 2 and its values start at 3 because the hidden object pointer
    // counts as argument 1. Both buffers are fixed and longer text is cut off, so a long name in
    // the file shortens the message and cannot overrun.
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        char line[512];
        std::snprintf(line, sizeof line, "%.*s line %u: %s", int(source_.size()), source_.data(), lineNumber_,
                      text);
        Problem(line);
    }

    // One problem: the log line, and the caller's list.
    void Problem(const char* line) {
        TransportWarning("%s", line);
        if (problems_)
            problems_->emplace_back(line);
        ++warnings_;
    }

    // Handles one line by the current state. A pending route has first claim, then the block
    // markers, then the entries. Empty lines are passed over before the route sees them, so they
    // do not end it.
    void Line(std::string_view line) {
        if (line.size() > kMaxLineLength) {
            Warn("a line of %zu characters is skipped", line.size());
            return;
        }
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.empty())
            return;
        // This must come before the block markers are looked at. A line that is not all numbers
        // closes the route while block_ still names the route's own layout, and the same line is
        // then handled as usual below.
        if (pendingRoute_ && ContinueRoute(words))
            return;
        // Text between blocks is ignored without a warning, so it can hold remarks.
        if (!inBlock_) {
            if (words[0] == kBegin)
                Begin(words);
            return;
        }
        if (words[0] == kEnd && words.size() == 1) {
            inBlock_ = false;
            return;
        }
        // A missing end marker costs only a warning: the new block starts at once, and what the
        // open one has already stored stays.
        if (words[0] == kBegin) {
            Warn("layout %lld is not closed before the next begins", static_cast<long long>(block_));
            Begin(words);
            return;
        }
        // Entries of a block with an unusable number are dropped silently, as the block was
        // reported once when it began. The check stands after both markers so that the block can
        // still end.
        if (skipBlock_)
            return;
        Entry(words);
    }

    // A marker without a number opens block 0. Nothing is created or cleared here: a second block
    // with the same number adds to the existing layout, and the entries it names again replace the
    // old ones.
    void Begin(const std::vector<std::string_view>& words) {
        inBlock_ = true;
        skipBlock_ = false;
        int64_t number = 0;
        if (words.size() >= 2 && !ParseNumber(words[1], number)) {
            Warn("layout number \"%.*s\" is not a number; the block is skipped",
                 int(std::min<size_t>(words[1].size(), 32)), words[1].data());
            skipBlock_ = true;
            return;
        }
        if (number < 0 || number > StationLayouts::kMaxLayoutNumber) {
            Warn("layout number %lld is outside 0 to %lld; the block is skipped",
                 static_cast<long long>(number), static_cast<long long>(StationLayouts::kMaxLayoutNumber));
            skipBlock_ = true;
            return;
        }
        block_ = number;
    }

    // Finds the layout of the current block. With create false it returns null when the block has
    // stored no area yet; with create true the table grows as needed, and the numbers skipped over
    // stay null, which Get reports as no layout. Layouts are allocated one by one, so growing the
    // table does not move them.
    StationLayout* Record(bool create) {
        if (size_t(block_) < layouts_.size() && layouts_[size_t(block_)])
            return layouts_[size_t(block_)].get();
        if (!create)
            return nullptr;
        if (size_t(block_) >= layouts_.size())
            layouts_.resize(size_t(block_) + 1);
        layouts_[size_t(block_)] = std::make_unique<StationLayout>();
        return layouts_[size_t(block_)].get();
    }

    // The numbers after the keyword: at least min of them, each a whole
    // number; later words are ignored.
    bool Numbers(const std::vector<std::string_view>& words, size_t min, size_t max,
                 std::vector<int64_t>& out) {
        out.clear();
        // Reading stops at the first word that is no number, so a remark may follow a complete
        // entry. In "AREA 0 0 0 2 x" only four numbers are found where six are needed, and the
        // entry is skipped.
        for (size_t i = 1; i < words.size() && out.size() < max; ++i) {
            int64_t value = 0;
            if (!ParseNumber(words[i], value))
                break;
            out.push_back(value);
        }
        if (out.size() < min) {
            Warn("%.*s needs %zu numbers; the entry is skipped", int(words[0].size()), words[0].data(), min);
            return false;
        }
        return true;
    }

    bool InRange(std::string_view what, int64_t value, int64_t low, int64_t high) {
        if (value >= low && value <= high)
            return true;
        Warn("%.*s %lld is outside %lld to %lld; the entry is skipped", int(what.size()), what.data(),
             static_cast<long long>(value), static_cast<long long>(low), static_cast<long long>(high));
        return false;
    }

    bool Coordinates(std::string_view keyword, const int64_t* values, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (!InRange(keyword, values[i], -StationLayouts::kMaxCoordinate, StationLayouts::kMaxCoordinate))
                return false;
        }
        return true;
    }

    // Stores one entry of the open block. Each kind of entry checks all its numbers before it
    // writes, so a refused entry leaves the slot as it was.
    void Entry(const std::vector<std::string_view>& words) {
        const std::string_view keyword = words[0];
        const bool isArea = keyword == "AREA";
        const bool isLoadArea = keyword == "LOAD_AREA";
        std::vector<int64_t> n;
        if (isArea || isLoadArea) {
            if (!Numbers(words, 6, 6, n))
                return;
            const int64_t tableSize = isArea ? StationLayout::kAreas : StationLayout::kLoadAreas;
            if (!InRange(keyword, n[0], 0, tableSize - 1) || !Coordinates(keyword, &n[1], 4) ||
                !InRange("mask", n[5], 0, 255))
                return;
            // Only AREA and LOAD_AREA create a layout, and only after their checks have passed, so
            // a faulty first area leaves no empty layout behind.
            StationLayout* layout = Record(true);
            LayoutArea& area = isArea ? layout->areas[size_t(n[0])] : layout->loadAreas[size_t(n[0])];
            area = LayoutArea{int32_t(n[1]), int32_t(n[2]), int32_t(n[3]), int32_t(n[4]), uint8_t(n[5]), 1};
            if (isLoadArea)
                layout->loadAreaCount = std::max(layout->loadAreaCount, uint32_t(n[0]));
            return;
        }
        const bool isPoint = keyword == "POINT";
        const bool isLoadPoint = keyword == "LOAD_POINT";
        const bool isConnPoint = keyword == "CONN_POINT";
        const bool isPart = keyword == "PART";
        const bool isRoute = keyword == "ROUTE";
        if (!isPoint && !isLoadPoint && !isConnPoint && !isPart && !isRoute) {
            Warn("unknown keyword \"%.*s\" is ignored", int(std::min<size_t>(keyword.size(), 32)),
                 keyword.data());
            return;
        }
        // The other keywords need an existing layout, so in the file they must follow the first
        // valid area of their number.
        StationLayout* layout = Record(false);
        if (!layout) {
            Warn("%.*s before the layout's first AREA or LOAD_AREA is skipped", int(keyword.size()),
                 keyword.data());
            return;
        }
        if (isPoint || isLoadPoint || isConnPoint) {
            if (!Numbers(words, 4, 4, n))
                return;
            const int64_t tableSize = isPoint       ? StationLayout::kPoints
                                      : isLoadPoint ? StationLayout::kLoadPoints
                                                    : StationLayout::kConnPoints;
            if (!InRange(keyword, n[0], 0, tableSize - 1) || !Coordinates(keyword, &n[1], 2) ||
                !InRange("mask", n[3], 0, 255))
                return;
            LayoutPoint& point = isPoint       ? layout->points[size_t(n[0])]
                                 : isLoadPoint ? layout->loadPoints[size_t(n[0])]
                                               : layout->connPoints[size_t(n[0])];
            point = LayoutPoint{int32_t(n[1]), int32_t(n[2]), uint8_t(n[3]), 1};
            if (isConnPoint)
                layout->connPointEnd = std::max(layout->connPointEnd, uint32_t(n[0]) + 1);
            return;
        }
        if (isPart) {
            // n v x y c [f]
            if (!Numbers(words, 5, 6, n))
                return;
            if (!InRange(keyword, n[0], 0, StationLayout::kParts - 1) ||
                !InRange("frame", n[1], 0, INT32_MAX) || !Coordinates(keyword, &n[2], 2) ||
                !InRange("class", n[4], 0, INT32_MAX))
                return;
            const int64_t f = n.size() > 5 ? n[5] : 0;
            if (!InRange("turn", f, 0, 255))
                return;
            // The file gives number, frame, x, y, class and turn, while the structure starts with
            // x, y, class and frame, so the values are reordered here. The turn may be left out
            // and is then 0.
            layout->parts[size_t(n[0])] =
                LayoutPart{int32_t(n[2]), int32_t(n[3]), int32_t(n[4]), int32_t(n[1]), 1, uint8_t(f)};
            return;
        }
        // ROUTE n k, then k points of x y mask value, on this line and the next.
        if (!Numbers(words, 2, SIZE_MAX, n))
            return;
        if (!InRange(keyword, n[0], 0, StationLayout::kRoutes - 1) ||
            !InRange("point count", n[1], 0, StationLayouts::kMaxRoutePoints))
            return;
        // The route is stored only when its numbers are complete. Until then its head is kept in
        // these fields, and following lines go to ContinueRoute. A route of two points needs eight
        // numbers; if they all stand on this line, it finishes at once, as does a route of zero
        // points.
        pendingRoute_ = true;
        routeNumber_ = uint32_t(n[0]);
        routeCount_ = uint32_t(n[1]);
        routeLine_ = lineNumber_;
        routeValues_.assign(n.begin() + 2, n.end());
        if (routeValues_.size() >= size_t(routeCount_) * 4)
            FinishRoute(false);
    }

    // Takes a line of numbers as more of the pending route; false when the
    // line is something else (the route then ends short).
    bool ContinueRoute(const std::vector<std::string_view>& words) {
        std::vector<int64_t> values;
        for (std::string_view word : words) {
            int64_t value = 0;
            if (!ParseNumber(word, value)) {
                FinishRoute(true);
                return false;
            }
            values.push_back(value);
        }
        // The values are added only after the whole line has proved to be numbers, so a mixed line
        // adds nothing to the route.
        routeValues_.insert(routeValues_.end(), values.begin(), values.end());
        if (routeValues_.size() >= size_t(routeCount_) * 4)
            FinishRoute(false);
        return true;
    }

    // Ends the pending route and stores it if it is whole. The count must match exactly: for two
    // points, seven numbers cut short and nine numbers are both refused. One value out of range
    // drops the entire route, and a route stored earlier under that number then stays.
    void FinishRoute(bool cut) {
        pendingRoute_ = false;
        if (cut || routeValues_.size() != size_t(routeCount_) * 4) {
            Warn("ROUTE %u of line %u needs %u numbers, has %zu; the route is skipped", routeNumber_,
                 routeLine_, routeCount_ * 4, routeValues_.size());
            return;
        }
        WaypointList list(std::max<uint32_t>(routeCount_, 1));
        for (uint32_t i = 0; i < routeCount_; ++i) {
            const int64_t* p = &routeValues_[size_t(i) * 4];
            if (!Coordinates("ROUTE point", p, 2) || !InRange("mask", p[2], 0, 255) ||
                !InRange("value", p[3], INT32_MIN, UINT32_MAX))
                return;
            // The list holds unsigned coordinates. Negative ones keep their bits through the cast,
            // and AppendLayoutRoute casts them back before turning.
            list.Add(uint32_t(int32_t(p[0])), uint32_t(int32_t(p[1])));
            list.SetDirection(i, uint8_t(p[2]));
            list.SetValue(i, uint32_t(p[3]));
        }
        if (StationLayout* layout = Record(false))
            layout->routes[routeNumber_] = std::move(list);
    }

    // Goes over the whole table, not just the blocks of this text. A refused layout is deleted, so
    // Get returns null for its number; the message has no line number because the excess belongs
    // to the layout as a whole.
    void RefuseOversized() {
        for (size_t i = 0; i < layouts_.size(); ++i) {
            if (layouts_[i] && layouts_[i]->LoadAreaCount() > StationLayout::kMaxLoadAreaCount) {
                char line[512];
                std::snprintf(line, sizeof line,
                              "%.*s: layout %zu has %u loading areas, more than %u can be reserved; refused",
                              int(source_.size()), source_.data(), i, layouts_[i]->LoadAreaCount(),
                              StationLayout::kMaxLoadAreaCount);
                Problem(line);
                layouts_[i].reset();
            }
        }
    }

    std::vector<std::unique_ptr<StationLayout>>& layouts_;
    std::string_view source_;
    std::vector<std::string>* problems_;
    uint32_t lineNumber_ = 0;
    uint32_t warnings_ = 0;
    bool inBlock_ = false;
    bool skipBlock_ = false;
    // Valid only inside a block that is not skipped; a skipped block leaves the previous number
    // here.
    int64_t block_ = 0;
    // Set by a ROUTE entry whose numbers are incomplete and cleared by FinishRoute, however the
    // route ends.
    bool pendingRoute_ = false;
    uint32_t routeNumber_ = 0;
    uint32_t routeCount_ = 0;
    uint32_t routeLine_ = 0;
    // The route's numbers in one row, four for each point: x, y, mask and value.
    std::vector<int64_t> routeValues_;
};

// The table that the queries by station kind read. LoadStationConfig replaces its contents, and
// GetStationLayouts hands it out for changing.
StationLayouts gameLayouts;

} // namespace

StationLayout::StationLayout() = default;

// Gives the number of quarter turns, 0 to 3, for a rotation mask, or -1 when the mask names no
// straight direction. The turning functions refuse -1.
int32_t RotationIndex(uint32_t rotation) {
    const uint32_t direction = StraightDirectionFromMask(rotation);
    return direction < 4 ? int32_t(direction) : -1;
}

// Moves the four direction bits round by the number of quarter turns; bits pushed out at the top
// come back at the bottom. Mask 9 turned once becomes 18, whose bit 4 wraps round to bit 0, giving
// 3. Only the low four bits remain in the result.
uint8_t TurnMask(uint8_t mask, int32_t rotationIndex) {
    const uint32_t v = (uint32_t(mask) << (rotationIndex & 3)) & 255;
    return uint8_t(((v >> 4) | v) & 15);
}

// Width and height are those of the unturned station; the origin is the lowest corner of the
// turned one. For a station 3 wide and 2 high at (0, 0), the point (2, 0) turned once lands on (1,
// 2), inside a footprint now 2 wide and 3 high. On false, out is left untouched.
bool TurnLayoutPoint(int32_t px, int32_t py, uint8_t mask, int32_t width, int32_t height, uint32_t rotation,
                     int32_t originX, int32_t originY, LayoutTile& out) {
    const int32_t r = RotationIndex(rotation);
    if (r < 0)
        return false;
    // In 64 bits: an origin near the end of the range must not wrap.
    const int64_t w = (r & 1) ? height : width;
    const int64_t h = (r & 1) ? width : height;
    int64_t x = 0, y = 0;
    switch (r) {
    case 0:
        x = int64_t(originX) + px, y = int64_t(originY) + py;
        break;
    case 1:
        x = int64_t(originX) + w - py - 1, y = int64_t(originY) + px;
        break;
    case 2:
        x = int64_t(originX) + w - px - 1, y = int64_t(originY) + h - py - 1;
        break;
    default:
        x = int64_t(originX) + py, y = int64_t(originY) + h - px - 1;
        break;
    }
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return false;
    out.x = int32_t(x);
    out.y = int32_t(y);
    out.mask = TurnMask(mask, r);
    return true;
}

// Gives the layout point under a map tile. In the example of a 3 by 2 station turned once at (0,
// 0), tile (1, 2) gives back (2, 0). It does not test whether the point lies inside the station,
// so the caller must check the result against the size. Any change to the turns above must be made
// here too.
bool UnturnLayoutTile(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rotation, int32_t originX,
                      int32_t originY, int64_t& px, int64_t& py) {
    const int32_t r = RotationIndex(rotation);
    if (r < 0)
        return false;
    // TurnLayoutPoint's four turns, solved for the layout point.
    const int64_t w = (r & 1) ? height : width;
    const int64_t h = (r & 1) ? width : height;
    const int64_t dx = int64_t(x) - originX, dy = int64_t(y) - originY;
    switch (r) {
    case 0:
        px = dx, py = dy;
        break;
    case 1:
        px = dy, py = w - 1 - dx;
        break;
    case 2:
        px = w - 1 - dx, py = h - 1 - dy;
        break;
    default:
        px = h - 1 - dy, py = dx;
        break;
    }
    return true;
}

// Turns a rectangle by turning one corner and exchanging the sides on odd turns. In a station 3
// wide and 2 high, the strip from (0, 0) to (2, 0) turned once starts at (1, 0) and is 1 wide and
// 3 high. Both corners of an area belong to it, hence the added 1 in the sizes. On false, out may
// already be filled in.
bool TurnLayoutArea(const LayoutArea& area, int32_t width, int32_t height, uint32_t rotation, int32_t originX,
                    int32_t originY, LayoutRect& out) {
    const int32_t r = RotationIndex(rotation);
    if (r < 0)
        return false;
    // The corner that becomes the lowest after the turn.
    const int32_t cx = (r == 0 || r == 1) ? area.x1 : area.x2;
    const int32_t cy = (r == 0 || r == 3) ? area.y1 : area.y2;
    LayoutTile corner;
    if (!TurnLayoutPoint(cx, cy, area.mask, width, height, rotation, originX, originY, corner))
        return false;
    out.x = corner.x;
    out.y = corner.y;
    out.mask = corner.mask;
    out.w = area.x2 - area.x1 + 1;
    out.h = area.y2 - area.y1 + 1;
    if (r & 1)
        std::swap(out.w, out.h);
    // Its far edge must be a coordinate too.
    return int64_t(out.x) + out.w <= INT32_MAX && int64_t(out.y) + out.h <= INT32_MAX;
}

uint32_t StationLayouts::Read(std::string_view text, std::string_view sourceName,
                              std::vector<std::string>* problems) {
    return LayoutReader(layouts_, sourceName, problems).Read(text);
}

const StationLayout* StationLayouts::Get(int64_t number) const {
    if (number < 0 || uint64_t(number) >= layouts_.size())
        return nullptr;
    return layouts_[size_t(number)].get();
}

StationLayouts& GetStationLayouts() {
    return gameLayouts;
}

namespace {

// A reading of the layouts: refused with its first problem when any.
LoadResult ReadLayoutsInto(StationLayouts& layouts, std::string_view text, std::string_view name,
                           std::vector<std::string>* problems) {
    std::vector<std::string> found;
    // Each problem counted is also put in this list, so a count above zero guarantees a first
    // entry. The table keeps the entries that could be read even when the result is a refusal.
    if (layouts.Read(text, name, &found) == 0)
        return {};
    LoadResult refused = LoadResult::Refused(found.front());
    if (problems)
        problems->insert(problems->end(), found.begin(), found.end());
    return refused;
}

// The file itself cannot be used: the log line, the caller's list.
LoadResult RefuseLayoutFile(std::string line, std::vector<std::string>* problems) {
    TransportWarning("%s", line.c_str());
    if (problems)
        problems->push_back(line);
    // The text is moved away last, after the log and the caller's list have used it.
    return LoadResult::Refused(std::move(line));
}

} // namespace

LoadResult LoadStationConfig(std::string_view path, std::vector<std::string>* problems) {
    // Emptied before the file is opened, so a failed load leaves no layouts of an earlier one in
    // use.
    gameLayouts.Clear();
    RefPtr<VfsFile> file = VfsOpen(path, kAccessRead, kOpenExisting);
    const std::string name(path);
    if (!file) {
        // Without a file system source: the installation folder on disk.
        std::string text;
        const std::string installed = InstallPath() + "/" + name;
        if (!InstallPath().empty() && plat::ReadWholeFile(installed, text))
            return ReadLayoutsInto(gameLayouts, text, installed, problems);
        return RefuseLayoutFile("cannot open " + name + ": no station layouts", problems);
    }
    std::string text(file->Size(), '\0');
    uint32_t read = 0;
    // A short read counts as a failure; otherwise the zero bytes left at the end would be read as
    // layout text.
    if (!file->Read(uint32_t(text.size()), text.data(), &read) || read != text.size())
        return RefuseLayoutFile("cannot read " + name + ": no station layouts", problems);
    return ReadLayoutsInto(gameLayouts, text, name, problems);
}

// Takes the index from RotationIndex, not the rotation mask; indices 1 and 3 exchange the sides.
// For an unknown kind it returns false and leaves w and h untouched.
bool GetStationSize(int32_t kind, int32_t rotationIndex, int32_t& w, int32_t& h) {
    const StationRow* row = StationTable::Find(kind);
    if (!row)
        return false;
    w = row->XSizeInMapSquares;
    h = row->YSizeInMapSquares;
    if (rotationIndex == 1 || rotationIndex == 3)
        std::swap(w, h);
    return true;
}

const StationLayout* GetLayoutForKind(int32_t kind) {
    const StationRow* row = StationTable::Find(kind);
    return row ? gameLayouts.Get(row->LayoutIndex) : nullptr;
}

// Gives the unturned size. A known kind whose layout is absent still gets w and h, although the
// result is null; an unknown kind leaves them untouched.
const StationLayout* GetLayoutAndSize(int32_t kind, int32_t& w, int32_t& h) {
    const StationRow* row = StationTable::Find(kind);
    if (!row)
        return nullptr;
    w = row->XSizeInMapSquares;
    h = row->YSizeInMapSquares;
    return gameLayouts.Get(row->LayoutIndex);
}

namespace {

bool TurnLayoutEntry(const LayoutPoint& point, int32_t w, int32_t h, uint32_t rotation, int32_t x, int32_t y,
                     LayoutTile& out) {
    return TurnLayoutPoint(point.x, point.y, point.mask, w, h, rotation, x, y, out);
}

bool TurnLayoutEntry(const LayoutArea& area, int32_t w, int32_t h, uint32_t rotation, int32_t x, int32_t y,
                     LayoutRect& out) {
    return TurnLayoutArea(area, w, h, rotation, x, y, out);
}

// Entry n of one of a kind's layout tables, turned and placed at (x, y);
// false when the kind has no layout or the entry is unused.
template <typename Entry, size_t N, typename Out>
bool LayoutQuery(const std::array<Entry, N> StationLayout::*table, int32_t kind, uint32_t n,
                 uint32_t rotation, int32_t x, int32_t y, Out& out) {
    // The table is picked by a member pointer and its length bounds n, while the entry's type
    // selects the point or the area form of TurnLayoutEntry.
    const StationLayout* layout = GetLayoutForKind(kind);
    int32_t w = 0;
    int32_t h = 0;
    // The size is asked for unturned because the turning functions exchange the sides themselves;
    // a turned size would be exchanged twice.
    if (!layout || n >= N || !GetStationSize(kind, 0, w, h))
        return false;
    const Entry& entry = (layout->*table)[n];
    return entry.used && TurnLayoutEntry(entry, w, h, rotation, x, y, out);
}

} // namespace

bool GetLayoutPoint(int32_t kind, uint32_t n, uint32_t rotation, int32_t x, int32_t y, LayoutTile& out) {
    return LayoutQuery(&StationLayout::points, kind, n, rotation, x, y, out);
}

bool GetLayoutLoadPoint(int32_t kind, uint32_t n, uint32_t rotation, int32_t x, int32_t y, LayoutTile& out) {
    return LayoutQuery(&StationLayout::loadPoints, kind, n, rotation, x, y, out);
}

bool GetLayoutConnPoint(int32_t kind, uint32_t n, uint32_t rotation, int32_t x, int32_t y, LayoutTile& out) {
    return LayoutQuery(&StationLayout::connPoints, kind, n, rotation, x, y, out);
}

bool GetLayoutArea(int32_t kind, uint32_t n, uint32_t rotation, int32_t x, int32_t y, LayoutRect& out) {
    return LayoutQuery(&StationLayout::areas, kind, n, rotation, x, y, out);
}

bool GetLayoutLoadArea(int32_t kind, uint32_t n, uint32_t rotation, int32_t x, int32_t y, LayoutRect& out) {
    return LayoutQuery(&StationLayout::loadAreas, kind, n, rotation, x, y, out);
}

uint32_t GetLoadAreaCountForKind(int32_t kind) {
    const StationLayout* layout = GetLayoutForKind(kind);
    return layout ? layout->LoadAreaCount() : 0;
}

// Adds the turned route behind whatever the list already holds, so a path can be joined from
// several pieces. An unknown kind, an empty route or an invalid rotation returns false before
// anything is added.
bool AppendLayoutRoute(int32_t kind, uint32_t n, uint32_t rotation, int32_t x, int32_t y,
                       WaypointList& list) {
    const StationLayout* layout = GetLayoutForKind(kind);
    int32_t w = 0;
    int32_t h = 0;
    if (!layout || n >= StationLayout::kRoutes || !GetStationSize(kind, 0, w, h) ||
        RotationIndex(rotation) < 0)
        return false;
    const WaypointList& route = layout->routes[n];
    if (route.Count() == 0)
        return false;
    for (uint32_t i = 0; i < route.Count(); ++i) {
        const Waypoint& p = route.Get(i);
        LayoutTile tile;
        TurnLayoutPoint(int32_t(p.x), int32_t(p.y), p.direction, w, h, rotation, x, y, tile);
        list.Add(uint32_t(tile.x), uint32_t(tile.y));
        // The new waypoint is the last in the list, not number i, since the list may have held
        // others before the call.
        list.SetValue(list.Count() - 1, p.value);
        list.SetDirection(list.Count() - 1, tile.mask);
    }
    return true;
}

// Compares each existing station row with its layout and returns all findings as text, an empty
// list when everything fits. Nothing is changed or logged. A kind without a layout or with a size
// below 1 is reported once and skipped, as the later checks need both.
std::vector<std::string> CheckStationKinds(const StationLayouts& layouts) {
    std::vector<std::string> problems;
    const StationTable::Slots& rows = StationTable::Rows();
    for (size_t kind = 0; kind < rows.size(); ++kind) {
        if (!rows[kind])
            continue;
        const StationRow& row = *rows[kind];
        auto problem = [&](const std::string& text) {
            problems.push_back("kind " + std::to_string(kind) + " (" + row.Name + "): " + text);
        };
        const StationLayout* layout = layouts.Get(row.LayoutIndex);
        const int32_t w = row.XSizeInMapSquares;
        const int32_t h = row.YSizeInMapSquares;
        if (!layout) {
            problem("no layout " + std::to_string(row.LayoutIndex));
            continue;
        }
        if (w < 1 || h < 1) {
            problem("a footprint of " + std::to_string(w) + " x " + std::to_string(h));
            continue;
        }
        auto inside = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h; };
        auto checkAreas = [&](const auto& table, const char* name) {
            for (size_t n = 0; n < table.size(); ++n) {
                const LayoutArea& a = table[n];
                // Testing two opposite corners is enough: when they are in order and both inside,
                // the whole rectangle is inside.
                if (a.used && (a.x1 > a.x2 || a.y1 > a.y2 || !inside(a.x1, a.y1) || !inside(a.x2, a.y2)))
                    problem(std::string(name) + " " + std::to_string(n) + " lies outside the footprint");
            }
        };
        auto checkPoints = [&](const auto& table, const char* name) {
            for (size_t n = 0; n < table.size(); ++n) {
                if (table[n].used && !inside(table[n].x, table[n].y))
                    problem(std::string(name) + " " + std::to_string(n) + " lies outside the footprint");
            }
        };
        checkAreas(layout->areas, "AREA");
        checkAreas(layout->loadAreas, "LOAD_AREA");
        checkPoints(layout->points, "POINT");
        checkPoints(layout->loadPoints, "LOAD_POINT");
        checkPoints(layout->connPoints, "CONN_POINT");
        checkPoints(layout->parts, "PART");
        const LayoutArea& whole = layout->areas[3];
        // Area 3 must match the footprint exactly; for a station 3 wide and 2 high it runs from
        // (0, 0) to (2, 1).
        if (!whole.used || whole.x1 != 0 || whole.y1 != 0 || whole.x2 != w - 1 || whole.y2 != h - 1)
            problem("AREA 3 does not cover the whole station");
        if (!layout->areas[StationLayout::kExtensionArea].used)
            problem("no extension strip (AREA 5)");
        const bool hasMain = std::any_of(layout->parts.begin(), layout->parts.end(),
                                         [](const LayoutPart& p) { return p.used && p.c == 0; });
        if (!hasMain)
            problem("no main part (a PART of class 0)");
        // Loading areas count from 1 here, and the numbers may have gaps, so unused ones are
        // passed over.
        for (uint32_t n = 1; n <= layout->LoadAreaCount(); ++n) {
            if (!layout->loadAreas[n].used)
                continue;
            if (!layout->loadPoints[n].used)
                problem("LOAD_AREA " + std::to_string(n) + " has no LOAD_POINT");
            // Kinds with connection type 1 need a connection point for each used loading area, at
            // twice its number less one: area 1 needs point 1, area 2 needs point 3.
            if (row.ConnectionType == 1 && !layout->connPoints[2 * n - 1].used)
                problem("LOAD_AREA " + std::to_string(n) + " has no CONN_POINT " + std::to_string(2 * n - 1));
        }
    }
    return problems;
}
