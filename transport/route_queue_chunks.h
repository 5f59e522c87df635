// The construction queue's saved chunks: their tags and record sizes,
// shared by the queue's writer and its reader, and the reader.
#pragma once

#include "files/chunk_stream.h"
#include "transport/construction_queue_records.h"
#include "transport/route_construction.h"

#include <cstdint>

constexpr uint32_t kTagQueues = ChunkTag("rbl1");
constexpr uint32_t kTagPending = ChunkTag("rbl2");
// The construction marks of the route cells, which the map's own chunks
// store clear: without them a resumed build would find nothing left to do.
constexpr uint32_t kTagMarks = ChunkTag("rbl3");
constexpr uint32_t kMarkBytes = kCellMarksLayout.Size();
// The new track of the computer players' last routes: per player, its runs
// of path steps (x, y as u16, the back direction).
constexpr uint32_t kTagLaid = ChunkTag("rbl4");
constexpr uint32_t kLaidStepBytes = kLaidStepLayout.Size();
// The rows whose worker has not yet taken up the work queued for it (a game
// saved in the frame in which an idle row got its job): player and row, u32
// each. Without it a loaded row counts as at work since its last-work time.
constexpr uint32_t kTagIdle = ChunkTag("rbl5");
constexpr uint32_t kIdleBytes = kIdleRowLayout.Size();
constexpr uint32_t kStepBytes = kConstructionStepLayout.Size();
// Company slots, and a bound on the rows that a saved queue may name.
constexpr uint32_t kMaxQueuePlayers = 5;
constexpr uint32_t kMaxQueueRows = 256;

// Reads the queue's chunks into the queue and the construction marks into
// the map; false, with a warning, when a chunk is damaged.
bool LoadQueueChunks(ConstructionQueue& queue);
