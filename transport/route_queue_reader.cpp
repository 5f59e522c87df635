#include "transport/route_queue_chunks.h"

#include "files/chunk_transfer.h"
#include "transport/transport_log.h"
#include "world/world_map.h"

#include <map>
#include <utility>
#include <vector>

namespace {

void SetMarks(MapRouteLayers& map, const CellMarks& cell) {
    map.SetRouteFlagA(1, cell.x, cell.y, (cell.marks & 1u) != 0);
    map.SetRouteFlagB(1, cell.x, cell.y, (cell.marks & 2u) != 0);
    map.SetRouteFlagA(2, cell.x, cell.y, (cell.marks & 4u) != 0);
    map.SetRouteFlagB(2, cell.x, cell.y, (cell.marks & 8u) != 0);
}

// Reads a sized u32 that must be whole.
bool ReadCount(uint32_t& value) {
    value = 0;
    return TransferSizedValue(value) == 8;
}

// A list's header whose elements all lie in the chunk: the stored size of
// an element, or 0 for a damaged list, reported as `what`.
uint32_t ReadWholeList(uint32_t& count, uint32_t bytes, const char* what) {
    const uint32_t stored = TransferListHeader(count, bytes);
    if (stored == 0 || StreamFailed() || uint64_t(count) * stored > ChunkBytesLeft()) {
        TransportWarning("route construction: %s is damaged", what);
        return 0;
    }
    return stored;
}

// Reads a list whose elements all lie in the chunk, handing each record to
// take; false for a damaged list, reported as `what`.
template <typename Record, typename Layout, typename Take>
bool ReadRecordList(const Layout& layout, uint32_t bytes, const char* what, Take&& take) {
    uint32_t count = 0;
    const uint32_t stored = ReadWholeList(count, bytes, what);
    if (stored == 0)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        Record record;
        layout.TransferElement(record, stored);
        take(record);
    }
    return true;
}

// Reads the construction chunks into a queue of its own, one tag at a
// time; a damaged chunk is reported and ends the reading. Steps and marks
// off the map are dropped and counted.
struct QueueChunkReader {
    ConstructionQueue loaded;
    const WorldMap& map;
    uint32_t dropped = 0;
    std::vector<CellMarks> marks;
    bool haveMarks = false;
    std::vector<std::pair<uint32_t, uint32_t>> idle;

    explicit QueueChunkReader(const WorldMap& aMap) : map(aMap) {}

    // False when the chunk of `tag` is damaged.
    bool Read(uint32_t tag) {
        switch (tag) {
        case kTagIdle:
            return ReadIdle();
        case kTagLaid:
            return ReadLaid();
        case kTagQueues:
            return ReadQueues();
        case kTagMarks:
            return ReadMarks();
        case kTagPending:
            return ReadPending();
        default:
            return true;
        }
    }

    bool ReadIdle() {
        return ReadRecordList<IdleRowRecord>(kIdleRowLayout, kIdleBytes, "\"rbl5\"",
                                             [&](IdleRowRecord record) {
                                                 idle.push_back({record.player, record.row});
                                             });
    }

    bool ReadLaid() {
        uint32_t players = 0;
        if (Transfer(players) != 4 || players > kMaxQueuePlayers) {
            TransportWarning("route construction: \"rbl4\" names %u players", players);
            return false;
        }
        for (uint32_t p = 0; p < players; ++p) {
            uint32_t player = 0, runCount = 0;
            if (Transfer(player) != 4 || Transfer(runCount) != 4 || player >= kMaxQueuePlayers ||
                runCount > kLaidRunsKept) {
                TransportWarning("route construction: \"rbl4\" is damaged");
                return false;
            }
            std::vector<std::vector<PathStep>>& runs = loaded.laidRuns[player];
            for (uint32_t r = 0; r < runCount; ++r)
                if (!ReadLaidRun(runs))
                    return false;
        }
        return true;
    }

    bool ReadLaidRun(std::vector<std::vector<PathStep>>& runs) {
        std::vector<PathStep> run;
        bool offMap = false;
        // A run with a step off the map is not taken back; its steps are
        // still read, so that the next run starts where it is stored.
        const bool whole = ReadRecordList<PathStep>(kLaidStepLayout, kLaidStepBytes, "a run of \"rbl4\"",
                                                    [&](PathStep step) {
                                                        step.back = uint8_t(step.back & (15 | kLaidRoadStep));
                                                        if (offMap)
                                                            return;
                                                        if (!map.InMap(step.x, step.y)) {
                                                            ++dropped;
                                                            offMap = true;
                                                            run.clear();
                                                            return;
                                                        }
                                                        run.push_back(step);
                                                    });
        if (!whole)
            return false;
        if (!run.empty())
            runs.push_back(std::move(run));
        return true;
    }

    bool ReadQueues() {
        uint32_t playerCount = 0;
        if (!ReadCount(playerCount) || playerCount > kMaxQueuePlayers) {
            TransportWarning("route construction: \"rbl1\" names %u players", playerCount);
            return false;
        }
        loaded.players.resize(playerCount);
        for (uint32_t p = 0; p < playerCount; ++p) {
            uint32_t rowCount = 0;
            if (!ReadCount(rowCount) || rowCount > kMaxQueueRows) {
                TransportWarning("route construction: \"rbl1\" names %u rows for player %u", rowCount, p);
                return false;
            }
            loaded.players[p].resize(rowCount);
            for (uint32_t r = 0; r < rowCount; ++r)
                if (!ReadQueueRecord(loaded.players[p][r]))
                    return false;
        }
        return true;
    }

    bool ReadQueueRecord(ConstructionRowRecord& record) {
        uint32_t jobCount = 0;
        // Each job takes at least its 8-byte list header.
        if (!ReadCount(record.index) || !ReadCount(record.lastWork) || !ReadCount(jobCount) ||
            uint64_t(jobCount) * 8 > ChunkBytesLeft()) {
            TransportWarning("route construction: a queue of \"rbl1\" is damaged");
            return false;
        }
        for (uint32_t j = 0; j < jobCount; ++j)
            if (!ReadQueueJob(record, j))
                return false;
        if (record.jobs.empty() || record.index > record.jobs.front().size())
            record.index = 0;
        return true;
    }

    bool ReadQueueJob(ConstructionRowRecord& record, uint32_t j) {
        uint32_t count = 0;
        const uint32_t stored = TransferListHeader(count, kStepBytes);
        if (stored == 0 || StreamFailed()) {
            TransportWarning("route construction: a job of \"rbl1\" is damaged");
            return false;
        }
        std::vector<ConstructionStep> job;
        job.reserve(count);
        const uint32_t storedIndex = record.index;
        for (uint32_t s = 0; s < count; ++s) {
            ConstructionStep step;
            kConstructionStepLayout.TransferElement(step, stored);
            // The spare word is not taken from a file.
            step.spare = 0;
            if (step.kind > 3 || !map.InMap(step.x, step.y)) {
                ++dropped;
                // The front job's index keeps naming the same step.
                if (j == 0 && s < storedIndex)
                    --record.index;
                continue;
            }
            job.push_back(step);
        }
        if (!job.empty())
            record.jobs.push_back(std::move(job));
        else if (j == 0)
            record.index = 0;
        return true;
    }

    bool ReadMarks() {
        const bool whole =
            ReadRecordList<CellMarks>(kCellMarksLayout, kMarkBytes, "\"rbl3\"", [&](CellMarks cell) {
                cell.marks &= 15u;
                if (!map.InMap(cell.x, cell.y) || map.GetCellKind(cell.x, cell.y) != kCellRoute) {
                    ++dropped;
                    return;
                }
                marks.push_back(cell);
            });
        if (!whole)
            return false;
        haveMarks = true;
        return true;
    }

    bool ReadPending() {
        uint32_t count = 0;
        if (!ReadCount(loaded.buildCounter) || Transfer(count) != 4 ||
            uint64_t(count) * 20 > ChunkBytesLeft()) {
            TransportWarning("route construction: \"rbl2\" is damaged");
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            PendingBuild stored;
            if (TransferSizedValue(id) != 8 ||
                kPendingBuildLayout.TransferSized(stored) != 4 + kPendingBuildLayout.Size()) {
                TransportWarning("route construction: an entry of \"rbl2\" is cut short");
                return false;
            }
            PendingBuild& build = loaded.pending[id];
            build.trackChanged = stored.trackChanged ? 1 : 0;
            build.roadChanged = stored.roadChanged ? 1 : 0;
        }
        return true;
    }
};

// The pending counts are what the queues still hold, whatever the file
// said; builds with nothing left go.
std::map<uint32_t, PendingBuild> CountLoadedPending(const ConstructionQueue& loaded) {
    std::map<uint32_t, PendingBuild> pending;
    for (const auto& rows : loaded.players)
        for (const ConstructionRowRecord& record : rows)
            for (size_t j = 0; j < record.jobs.size(); ++j)
                for (size_t s = j == 0 ? record.index : 0; s < record.jobs[j].size(); ++s) {
                    const uint32_t id = record.jobs[j][s].buildId;
                    PendingBuild& build = pending[id];
                    ++build.steps;
                    auto stored = loaded.pending.find(id);
                    if (stored != loaded.pending.end()) {
                        build.trackChanged = stored->second.trackChanged;
                        build.roadChanged = stored->second.roadChanged;
                    }
                }
    return pending;
}
} // namespace

bool LoadQueueChunks(ConstructionQueue& queue) {
    QueueChunkReader reader(GetWorldMap());
    bool ok = true;
    const uint32_t tags[] = {kTagQueues, kTagPending, kTagMarks, kTagLaid, kTagIdle};
    TransferTagList(tags, [&](uint32_t tag) { ok = ok && reader.Read(tag); });
    if (!ok || StreamFailed())
        return false;
    if (reader.dropped > 0)
        TransportWarning(
            "route construction: %u saved steps or marks off the map, off a way or of no kind dropped",
            reader.dropped);
    // Games saved without the marks keep the map's (cleared) ones.
    if (reader.haveMarks) {
        WorldMap& writable = GetWorldMap();
        for (const CellMarks& cell : reader.marks)
            SetMarks(writable, cell);
    }
    ConstructionQueue& loaded = reader.loaded;
    loaded.pending = CountLoadedPending(loaded);
    queue.players = std::move(loaded.players);
    queue.buildCounter = loaded.buildCounter;
    queue.pending = std::move(loaded.pending);
    queue.laidRuns = std::move(loaded.laidRuns);
    // A record with work left had its worker at work when it was saved,
    // unless the file names it idle (its job came in the frame of the save,
    // and the worker takes it up in the next round): a loaded game goes on
    // with the saved last-work time, as an unsaved one would.
    for (auto& rows : queue.players)
        for (ConstructionRowRecord& record : rows)
            record.busy = record.jobs.empty() ? 0 : 1;
    for (const auto& [player, row] : reader.idle)
        if (player < queue.players.size() && row < queue.players[player].size())
            queue.players[player][row].busy = 0;
    return true;
}
