#include "gameloop/saved_game.h"

#include "data/text_tables.h"
#include "files/chunk_head.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/crc32.h"
#include "files/file_stream.h"
#include "files/memory_stream.h"
#include "files/packed_save.h"
#include "files/record_layout.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/game_rules.h"
#include "gameloop/new_game.h"
#include "gameloop/save_names.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "world/game_clock.h"
#include "world/random_streams.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

const uint32_t kSaveSectionTags[16] = {
    ChunkTag("time"), ChunkTag("mmap"), ChunkTag("gmap"), ChunkTag("sch"),  ChunkTag("obj"), ChunkTag("plr"),
    ChunkTag("city"), ChunkTag("gsta"), ChunkTag("rout"), ChunkTag("GC"),   ChunkTag("SPE"), ChunkTag("FSE"),
    ChunkTag("WoP"),  ChunkTag("WIN"),  ChunkTag("DLGC"), ChunkTag("SIGL"),
};

namespace {

constexpr uint32_t kRandomTag = ChunkTag("rand");
// What a loaded game needs, beyond the objects of the sections, to go on
// exactly as the saved one would have: the loop's timestamps, the town
// update's cursor and the states of the runtime-style and the houses'
// random streams, in one sized field.
constexpr uint32_t kContinuationTag = ChunkTag("cont");

#define MD_LOOP_CONTINUATION_FIELDS(F)                                                                       \
    F(uint32_t, lastTownUpdate, 0)                                                                           \
    F(uint32_t, tickTime, 4)                                                                                 \
    F(uint32_t, lastSecondPass, 8)                                                                           \
    F(uint32_t, lastProduction, 12)                                                                          \
    F(uint32_t, lastScript, 16)                                                                              \
    F(uint32_t, townCursor, 20)                                                                              \
    F(uint32_t, runtimeRandom, 24)                                                                           \
    F(uint32_t, houseRandom, 28)

struct LoopContinuation {
    MD_LOOP_CONTINUATION_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kLoopContinuationLayout = MD_RECORD_LAYOUT(LoopContinuation, 32, MD_LOOP_CONTINUATION_FIELDS);
static_assert(kLoopContinuationLayout.FieldsCoverEveryByte());

// The game's rules (see game_rules.h), counted in the world's hash as the
// interface section is not.
constexpr uint32_t kRulesTag = ChunkTag("rule");

// The progress callback of the save or load under way, or none: after each
// section it hears ten percent more, at most 90 while loading, whose end
// reports 100.
const SaveProgress* sectionProgress = nullptr;

class ProgressScope {
public:
    explicit ProgressScope(const SaveProgress& progress) : previous_(sectionProgress) {
        sectionProgress = progress ? &progress : nullptr;
    }
    ~ProgressScope() { sectionProgress = previous_; }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    const SaveProgress* previous_;
};

void ReportProgress(int32_t percent) {
    if (sectionProgress)
        (*sectionProgress)(percent);
}

// Sections that hold the interface's state, not the world's.
bool IsInterfaceSection(size_t index) {
    SaveSection s = SaveSection(index);
    return s == SaveSection::MiniMap || s == SaveSection::UiState || s == SaveSection::MapView ||
           s == SaveSection::News;
}

// The map size until the world map saves itself.
bool SerializeMapSize(Game& game) {
    uint32_t width = game.MapWidth();
    uint32_t height = game.MapHeight();
    if (TransferSizedValue(width) != 8 || TransferSizedValue(height) != 8)
        return false;
    if (StreamMode() == kStreamLoad) {
        if (width == 0 || height == 0 || width > kLargestMapSide || height > kLargestMapSide || width % 2 ||
            height % 2) {
            GameLog("saved game: a map of %u x %u tiles cannot be", width, height);
            return false;
        }
        game.SetMapSize(width, height);
    }
    return true;
}

bool StoreContinuation(Game& game) {
    const LoopTimes& times = game.Times();
    LoopContinuation record{times.lastTownUpdate,
                            times.tickTime,
                            times.lastSecondPass,
                            times.lastProduction,
                            times.lastScript,
                            game.Hooks().GetTownCursor(),
                            game.GetWorld().runtimeRandom.State(),
                            game.GetWorld().houseRandom.State()};
    return kLoopContinuationLayout.TransferSized(record) == 4 + kLoopContinuationLayout.Size();
}

// A part that answers only whether it succeeded.
LoadResult SectionDone(bool ok) {
    return ok ? LoadResult() : LoadResult::Refused({});
}

// Sets the town cursor and the streams at once; the timestamps wait in
// SavedTimes for the end of the load, which would otherwise reset them.
LoadResult LoadContinuation(Game& game) {
    LoopContinuation record;
    if (kLoopContinuationLayout.TransferSized(record) != 4 + kLoopContinuationLayout.Size())
        return LoadResult::Refused("the loop's state is cut short");
    const LoopTimes times{record.lastTownUpdate, record.tickTime, record.lastSecondPass,
                          record.lastProduction, record.lastScript};
    for (uint32_t time : {times.lastTownUpdate, times.tickTime, times.lastSecondPass, times.lastProduction,
                          times.lastScript}) {
        if (time > kLargestGameTime)
            return LoadResult::Refused("a loop time of " + std::to_string(time) +
                                       " ms is past the clock's largest, " +
                                       std::to_string(kLargestGameTime) + " ms");
    }
    if (!game.Hooks().SetTownCursor(record.townCursor))
        return LoadResult::Refused("the town cursor " + std::to_string(record.townCursor) +
                                   " lies outside the town table");
    SeedRuntimeRandom(record.runtimeRandom);
    game.GetWorld().houseRandom.Seed(record.houseRandom);
    game.SavedTimes() = times;
    return {};
}

// The session's values, then, as chunks of their own that loaders which do
// not know them skip, the state of the world's random generator and what
// else a loaded game needs to continue exactly. A refused loop state says
// why.
LoadResult SerializeSessionSection(Game& game) {
    if (!game.Session().SerializeSessionState())
        return LoadResult::Refused({});
    bool ok = true;
    if (StreamMode() != kStreamLoad) {
        uint32_t tag = kRandomTag;
        BeginChunk(tag);
        uint32_t state = game.Random().State();
        ok = TransferSizedValue(state) == 8;
        EndChunk();
        tag = kContinuationTag;
        BeginChunk(tag);
        ok = StoreContinuation(game) && ok;
        EndChunk();
        tag = kRulesTag;
        BeginChunk(tag);
        const LoadResult rules = SaveGameRules(RulesOf(game.GetWorld()));
        EndChunk();
        return ok ? rules : SectionDone(false);
    }
    // Each chunk takes 8 bytes at least, so the walk ends within the section.
    for (;;) {
        uint32_t tag = 0;
        BeginChunk(tag);
        if (tag == kRandomTag) {
            uint32_t state = game.Random().State();
            ok = TransferSizedValue(state) == 8;
            game.Random().SetSeed(state);
        } else if (tag == kContinuationTag) {
            if (LoadResult loaded = LoadContinuation(game); !loaded) {
                EndChunk();
                return loaded;
            }
        } else if (tag == kRulesTag) {
            // Over those an older save kept in the interface section.
            if (LoadResult loaded = LoadGameRules(RulesOf(game.GetWorld())); !loaded) {
                EndChunk();
                return loaded;
            }
        }
        EndChunk();
        if (tag == 0 || !ok)
            return SectionDone(ok);
    }
}

// The loop's timestamps after a load: those the file kept or, for a file
// without them, the clock's time for the towns and the tick, 0 for the rest.
void SetLoadedLoopTimes(Game& game) {
    LoopTimes& times = game.Times();
    if (game.SavedTimes()) {
        times = *game.SavedTimes();
    } else {
        times.lastTownUpdate = game.Clock().GetTime();
        times.tickTime = game.Clock().GetTime();
        times.lastProduction = 0;
        times.lastScript = 0;
        times.lastSecondPass = 0;
    }
    game.SavedTimes().reset();
}

// A section of the interface that no routine of this game reads keeps the
// bytes it was loaded with, so that a game saved again without its screens
// (headless, by a tool) keeps the player's news and view.
bool TransferKeptSection(std::vector<uint8_t>& bytes) {
    if (StreamMode() == kStreamLoad)
        bytes.resize(ChunkBytesLeft());
    return bytes.empty() || TransferInChunk(bytes.data(), uint32_t(bytes.size())) == bytes.size();
}

LoadResult SerializeSection(Game& game, size_t index) {
    if (const Game::SectionSerializer& owner = game.GetSectionSerializer(SaveSection(index)))
        return owner();
    // The interface state's own section still carries older saves' rules,
    // read below; the minimap's is drawn afresh.
    if (IsInterfaceSection(index) && SaveSection(index) != SaveSection::UiState &&
        SaveSection(index) != SaveSection::MiniMap)
        return SectionDone(TransferKeptSection(game.KeptSections()[index]));
    switch (SaveSection(index)) {
    case SaveSection::Time:
        return game.Clock().Serialize();
    case SaveSection::WorldMap:
        return SectionDone(SerializeMapSize(game));
    case SaveSection::Session:
        return SerializeSessionSection(game);
    case SaveSection::Mission:
        return SectionDone(game.Goals().Serialize());
    case SaveSection::UiState:
        // Without the interface state a load still takes the rules that
        // older saves kept there only.
        return StreamMode() != kStreamLoad ? LoadResult()
                                           : LoadRulesFromInterfaceSection(RulesOf(game.GetWorld()));
    default:
        // Sections of parts that are not built yet stay empty.
        return {};
    }
}

// How far a loaded game's session and loop may trail its clock: a game
// saves between ticks, its times a frame behind the clock, or within a
// tick's catch-up of date steps (the yearly autosave). A year of date steps
// is more than any frame or stall leaves; the first tick of a game trailing
// further would catch up for as long as the file asks.
constexpr uint32_t kLargestLoadedLag = uint32_t(kCalendarTicksPerYear) * 100;

// Why the loaded times do not go together, or empty: the session's last
// tick and date step and the loop's times lie at or before the clock's time
// and trail it by kLargestLoadedLag at most.
std::string LoadedTimesProblem(Game& game) {
    const uint32_t clock = game.Clock().GetTime();
    std::vector<std::pair<const char*, uint32_t>> times;
    if (const auto* local = dynamic_cast<const LocalSession*>(&game.Session())) {
        times.emplace_back("the session's last tick", local->GetLastTickTime());
        times.emplace_back("the session's last date step", local->GetLastDateStep());
    }
    if (const std::optional<LoopTimes>& loop = game.SavedTimes()) {
        times.emplace_back("the towns' last update", loop->lastTownUpdate);
        times.emplace_back("the loop's last tick", loop->tickTime);
        times.emplace_back("the loop's last second pass", loop->lastSecondPass);
        times.emplace_back("the loop's last production", loop->lastProduction);
        times.emplace_back("the loop's last script pass", loop->lastScript);
    }
    char text[200];
    for (const auto& [what, time] : times) {
        // Compared in single precision: the world's clock of older builds
        // counted so, and past 2^24 ms a time they saved equal to the
        // clock's may read a little after the clock's saved time.
        if (float(time) > float(clock)) {
            std::snprintf(text, sizeof text, "%s at %u ms lies after the clock's time of %u ms", what, time,
                          clock);
            return text;
        }
        if (clock > time && clock - time > kLargestLoadedLag) {
            std::snprintf(text, sizeof text,
                          "%s at %u ms trails the clock's time of %u ms by more than %u ms", what, time,
                          clock, kLargestLoadedLag);
            return text;
        }
    }
    return {};
}

// The header text of the saves written (see SetSaveHeaderText).
std::string& HeaderText() {
    static std::string text(kSaveHeaderText);
    return text;
}

// The sections of a loaded stream into the world; refused at the first
// missing or damaged one, saying which and why (the world's own complaint
// about it, when it made one).
LoadResult LoadSections(Game& game, std::unique_ptr<SaveStream> stream) {
    std::string header(kSaveHeaderText);
    uint32_t version = kSaveStreamVersion;
    if (!stream)
        return LoadResult::Refused("the stream cannot be opened");
    if (!BeginSaveStream(std::move(stream), header, version)) {
        LoadResult refused = LoadResult::Refused(StreamError());
        CloseStream();
        return refused;
    }
    std::string loadProblem;
    game.SavedTimes().reset();
    game.KeptSections() = {};
    bool ok = true;
    for (size_t i = 0; i < kSaveSectionCount && ok; ++i) {
        uint32_t tag = kSaveSectionTags[i];
        BeginChunk(tag);
        WorldWarningCapture warnings;
        if (tag != kSaveSectionTags[i]) {
            loadProblem = "section " + ChunkTagName(kSaveSectionTags[i]) + " is missing";
            ok = false;
        } else if (SaveSection(i) != SaveSection::MiniMap) {
            // The section's own refusal says most; a warning on the way
            // may only be what came before it.
            if (const LoadResult result = SerializeSection(game, i); !result) {
                loadProblem = "section " + ChunkTagName(tag) + " is damaged";
                if (!result.Reason().empty())
                    loadProblem += ": " + result.Reason();
                else if (!warnings.Lines().empty())
                    loadProblem += ": " + warnings.Last();
                ok = false;
            }
        }
        EndChunk();
        if (ok)
            ReportProgress(std::min<int32_t>(10 * int32_t(i + 1), 90));
    }
    if (StreamFailed()) {
        if (loadProblem.empty())
            loadProblem = StreamError();
        ok = false;
    }
    if (ok) {
        loadProblem = LoadedTimesProblem(game);
        ok = loadProblem.empty();
    }
    CloseStream();
    return ok ? LoadResult() : LoadResult::Refused(std::move(loadProblem));
}

// The head chunk's fields: the header's text and, after it, the checksum
// of the sections when the file has one.
struct HeadOutline {
    uint32_t size = 0;
    bool hasChecksum = false;
    uint32_t checksum = 0;
};

// What follows the head chunk's own head: the version as a sized field and
// the size of the header's text, which comes next.
#define MD_HEAD_VERSION_FIELDS(F)                                                                            \
    F(uint32_t, versionBytes, 0)                                                                             \
    F(uint32_t, version, 4)                                                                                  \
    F(uint32_t, textBytes, 8)

struct HeadVersionFields {
    MD_HEAD_VERSION_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kHeadVersionLayout = MD_RECORD_LAYOUT(HeadVersionFields, 12, MD_HEAD_VERSION_FIELDS);
static_assert(kHeadVersionLayout.FieldsCoverEveryByte());

// The checksum field behind the header's text: its size, then the CRC-32
// of the sections.
#define MD_HEAD_CHECKSUM_FIELDS(F)                                                                           \
    F(uint32_t, checksumBytes, 0, 4)                                                                         \
    F(uint32_t, checksum, 4)

struct HeadChecksumField {
    MD_HEAD_CHECKSUM_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kHeadChecksumLayout = MD_RECORD_LAYOUT(HeadChecksumField, 8, MD_HEAD_CHECKSUM_FIELDS);
static_assert(kHeadChecksumLayout.FieldsCoverEveryByte());

bool ReadHead(std::span<const uint8_t> bytes, HeadOutline& head, std::string& reason) {
    const ChunkHead chunk = LoadChunkHead(bytes);
    if (bytes.size() < kChunkHeadLayout.Size() || chunk.tag != kHeaderChunkTag) {
        reason = "the file does not begin with a header chunk";
        return false;
    }
    head.size = chunk.size;
    if (head.size < kChunkHeadLayout.Size() || head.size > bytes.size()) {
        reason = "the header chunk's size does not fit the file";
        return false;
    }
    std::span<const uint8_t> fields =
        bytes.subspan(kChunkHeadLayout.Size(), head.size - kChunkHeadLayout.Size());
    HeadVersionFields version;
    kHeadVersionLayout.Load(fields, version);
    if (fields.size() < kHeadVersionLayout.Size() || version.versionBytes != 4 ||
        version.version != kSaveStreamVersion) {
        reason = "the header lacks the version of a saved game";
        return false;
    }
    const uint32_t textSize = version.textBytes;
    std::span<const uint8_t> text = fields.subspan(kHeadVersionLayout.Size());
    if (textSize == 0 || text.size() < textSize ||
        !IsSaveHeaderText(std::string_view(reinterpret_cast<const char*>(text.data()), textSize - 1)) ||
        text[textSize - 1] != 0) {
        reason = "the header's text is not that of a saved game";
        return false;
    }
    std::span<const uint8_t> rest = text.subspan(textSize);
    if (rest.empty())
        return true;
    HeadChecksumField checksum;
    kHeadChecksumLayout.Load(rest, checksum);
    if (rest.size() != kHeadChecksumLayout.Size() || checksum.checksumBytes != 4) {
        reason = "the header's checksum field is damaged";
        return false;
    }
    head.hasChecksum = true;
    head.checksum = checksum.checksum;
    return true;
}

// Calls visit (index, section bytes with their header) for each section.
template <typename Visit>
bool WalkSections(std::span<const uint8_t> bytes, std::string& reason, Visit&& visit) {
    HeadOutline head;
    if (!ReadHead(bytes, head, reason))
        return false;
    size_t pos = head.size;
    for (size_t i = 0; i < kSaveSectionCount; ++i) {
        const ChunkHead section = LoadChunkHead(bytes.subspan(pos));
        if (bytes.size() - pos < kChunkHeadLayout.Size() || section.tag != kSaveSectionTags[i]) {
            reason = "section " + ChunkTagName(kSaveSectionTags[i]) + " is missing";
            return false;
        }
        const uint32_t size = section.size;
        if (size < kChunkHeadLayout.Size() || size > bytes.size() - pos) {
            reason = "section " + ChunkTagName(kSaveSectionTags[i]) + " runs past the end of the file";
            return false;
        }
        visit(i, bytes.subspan(pos, size));
        pos += size;
    }
    if (head.hasChecksum && Crc32(bytes.subspan(head.size)) != head.checksum) {
        reason = "the checksum does not match the sections";
        return false;
    }
    return true;
}

// The outline check of WalkSections on a file, read a piece at a time, so
// that a load need not hold the whole file in memory; the checksum is left
// to the load, which folds it in as it reads the sections.
bool CheckSavedFileOutline(const std::string& path, HeadOutline& outline, uint64_t& size,
                           std::string& reason) {
    plat::File file;
    if (!file.Open(path, plat::File::Mode::Read)) {
        reason = std::string("the file cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    if (std::string refusal = file.CheckWholeRead(kMaxSaveFileSize); !refusal.empty()) {
        reason = "the file " + refusal;
        return false;
    }
    size = file.Size();
    if (size == UINT64_MAX || size >= UINT32_MAX) {
        reason = "the file's size cannot be had or is 4 GiB or more";
        return false;
    }
    // The head chunk holds a version, a fixed text and a checksum field.
    constexpr uint32_t kLargestHead = 4096;
    constexpr uint32_t kTop = kChunkHeadLayout.Size();
    uint8_t top[kTop] = {};
    uint32_t headSize = 0;
    if (file.ReadExact(top, sizeof top))
        headSize = LoadChunkHead(top).size;
    std::vector<uint8_t> head(std::clamp<uint32_t>(headSize, kTop, kLargestHead));
    std::copy(top, top + kTop, head.begin());
    if (headSize < kTop || headSize > kLargestHead || headSize > size ||
        !file.ReadExact(head.data() + kTop, head.size() - kTop)) {
        // Too short to be read: ReadHead says what is wrong with the start.
        head.resize(std::min<uint64_t>(size, kTop));
    }
    if (!ReadHead(head, outline, reason))
        return false;
    uint64_t pos = outline.size;
    for (size_t i = 0; i < kSaveSectionCount; ++i) {
        uint8_t section[kTop];
        if (size - pos < kTop || !file.Seek(pos) || !file.ReadExact(section, sizeof section) ||
            LoadChunkHead(section).tag != kSaveSectionTags[i]) {
            reason = "section " + ChunkTagName(kSaveSectionTags[i]) + " is missing";
            return false;
        }
        const uint32_t sectionSize = LoadChunkHead(section).size;
        if (sectionSize < kTop || sectionSize > size - pos) {
            reason = "section " + ChunkTagName(kSaveSectionTags[i]) + " runs past the end of the file";
            return false;
        }
        pos += sectionSize;
    }
    return true;
}

// The file's bytes, unpacked when packed; refused with the line that says
// why, the file named in front.
LoadResult ReadSaveFile(const std::string& path, bool packed, std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> file;
    std::string readError;
    if (!plat::ReadWholeFile(path, file, kMaxSaveFileSize, &readError))
        return LoadResult::Refused(path + ": the saved game " + readError);
    if (!packed) {
        bytes = std::move(file);
        return {};
    }
    std::string error;
    if (!UnpackSaveImage(file, bytes, &error))
        return LoadResult::Refused(path + ": " + error);
    return {};
}

} // namespace

namespace {

// The bytes a saved game is expected to take, from the world's size: the
// map's 8-byte cells and room for everything else. Reserved before the
// save, the buffer need not grow by copying what it holds; room reserved
// and never written costs address space only.
size_t ExpectedSaveBytes(const Game& game) {
    const size_t cells = size_t(game.MapWidth()) * game.MapHeight() * 8;
    return cells + cells / 8 + (size_t(1) << 20);
}

// The saved game without its checksum: the header chunk, then the sections.
// While a game is saved (after its clock's section) or a loaded one is
// rebuilt, its clock stands: the speed waits here, the clock runs at 0
// with the game's paused mark set, and both are put back at the end.
class SavePause {
public:
    explicit SavePause(Game& game) : game_(game), speed_(game.Clock().GetSpeed()) {
        game_.Clock().SetSpeed(0.0f);
        game_.SetPausedForSaving(true);
    }
    ~SavePause() {
        game_.Clock().SetSpeed(speed_);
        game_.SetPausedForSaving(false);
    }
    SavePause(const SavePause&) = delete;
    SavePause& operator=(const SavePause&) = delete;

private:
    Game& game_;
    float speed_;
};

// Writes the header chunk and the sections to the stream. afterHeader runs
// once the header is written and beforeClose after the last section, with
// whether every section was stored, each on the open stream (a file written
// as it is made puts its checksum field in place so, or drops the file). A
// section that fails is told here, and sectionProblem names it with its
// reason; when the stream or either step fails, streamProblem says why for
// the caller to tell.
constexpr const char* kSectionFailed = "saving the game failed: a section failed";

bool WriteSaveStream(Game& game, std::unique_ptr<SaveStream> stream, const std::function<bool()>& afterHeader,
                     const std::function<bool(bool sectionsStored)>& beforeClose, std::string& streamProblem,
                     std::string& sectionProblem) {
    WorldScope world(game.GetWorld());
    std::string header(SaveHeaderText());
    uint32_t version = kSaveStreamVersion;
    bool ok = BeginSaveStream(std::move(stream), header, version) && (!afterHeader || afterHeader());
    bool sectionsOk = true;
    std::optional<SavePause> pause;
    for (size_t i = 0; i < kSaveSectionCount && ok && sectionsOk; ++i) {
        uint32_t tag = kSaveSectionTags[i];
        BeginChunk(tag);
        if (const LoadResult stored = SerializeSection(game, i); !stored) {
            sectionsOk = false;
            sectionProblem = std::string(kSectionFailed) + " (" + ChunkTagName(tag) + ")";
            if (!stored.Reason().empty())
                sectionProblem += ": " + stored.Reason();
        }
        EndChunk();
        if (SaveSection(i) == SaveSection::Time)
            pause.emplace(game);
        if (sectionsOk)
            ReportProgress(std::min<int32_t>(10 * int32_t(i + 1), 100));
    }
    if (!sectionsOk && !StreamFailed())
        GameLog("%s", sectionProblem.c_str());
    const bool streamBad = StreamFailed();
    const bool stepped = ok && !streamBad && (!beforeClose || beforeClose(sectionsOk));
    const std::string problem = streamBad ? StreamError() : "the data could not be stored";
    const bool closed = CloseStream();
    if (!ok || streamBad || (sectionsOk && (!stepped || !closed)))
        streamProblem = problem;
    return stepped && closed && sectionsOk;
}

// Refused with the line it logs; a failed section has logged its own.
LoadResult WriteSaveImage(Game& game, std::vector<uint8_t>& bytes) {
    bytes.clear();
    bytes.reserve(ExpectedSaveBytes(game));
    std::string problem, sectionProblem;
    if (WriteSaveStream(game, std::make_unique<MemoryWriteStream>(bytes), nullptr, nullptr, problem,
                        sectionProblem))
        return {};
    if (problem.empty())
        return LoadResult::Refused(sectionProblem.empty() ? kSectionFailed : sectionProblem);
    std::string line = "saving the game failed: " + problem;
    GameLog("%s", line.c_str());
    return LoadResult::Refused(std::move(line));
}

// A save that cannot be written, logged and given back with the writer's
// reason (or the path when it has none).
LoadResult RefuseSave(const std::string& why) {
    std::string line = "the saved game cannot be written: " + why;
    GameLog("%s", line.c_str());
    return LoadResult::Refused(std::move(line));
}

// Saves the game straight to its file, section by section, with the bytes
// SaveGameToMemory makes: the header chunk grows by the checksum field,
// written as 0 first and, once the sections stand in the file, filled in
// from them as read back. The game's image is never whole in memory.
LoadResult SaveGameToFile(Game& game, const std::string& path) {
    auto file = std::make_unique<FileWriteStream>(path);
    FileWriteStream& out = *file;
    std::string error;
    out.ReportErrorTo(&error);
    if (!out.Open()) {
        error = out.Error();
        return RefuseSave(error.empty() ? path : error);
    }
    uint32_t sectionsFrom = 0;
    // A rewrite of bytes already stored, keeping the stream's place.
    const auto rewrite = [&out](uint32_t at, const uint8_t* bytes, uint32_t count) {
        const uint32_t end = out.Position();
        return out.Seek(at, SeekOrigin::Start) == at &&
               out.Transfer(const_cast<uint8_t*>(bytes), count) == count &&
               out.Seek(end, SeekOrigin::Start) == end;
    };
    const auto afterHeader = [&]() {
        const uint32_t headSize = out.Position();
        std::vector<uint8_t> field = kHeadChecksumLayout.Image(HeadChecksumField{});
        if (out.Transfer(field.data(), kHeadChecksumLayout.Size()) != kHeadChecksumLayout.Size())
            return false;
        sectionsFrom = headSize + kHeadChecksumLayout.Size();
        const std::vector<uint8_t> head = kChunkHeadLayout.Image(ChunkHead{kHeaderChunkTag, sectionsFrom});
        return rewrite(0, head.data(), kChunkHeadLayout.Size());
    };
    const auto beforeClose = [&](bool sectionsStored) {
        uint32_t crc = 0;
        if (!sectionsStored || !out.ChecksumFrom(sectionsFrom, crc)) {
            out.Abandon();
            return false;
        }
        const std::vector<uint8_t> field = kHeadChecksumLayout.Image(HeadChecksumField{4, crc});
        return rewrite(sectionsFrom - kHeadChecksumLayout.Size(), field.data(), kHeadChecksumLayout.Size());
    };
    std::string problem, sectionProblem;
    if (WriteSaveStream(game, std::move(file), afterHeader, beforeClose, problem, sectionProblem))
        return {};
    // The stream is gone: its reason came through the sink. A device, a
    // folder that cannot be written, a full disk.
    if (!problem.empty())
        return RefuseSave(error.empty() ? path : error);
    return LoadResult::Refused(sectionProblem.empty() ? kSectionFailed : sectionProblem);
}

} // namespace

void SetSaveHeaderText(std::string text) {
    HeaderText() = std::move(text);
}

const std::string& SaveHeaderText() {
    return HeaderText();
}

bool IsSaveHeaderText(std::string_view text) {
    // "MRD - Version", one or two blanks and a version of digits and dots.
    constexpr std::string_view kStart = "MRD - Version ";
    if (text.size() > 64 || !text.starts_with(kStart))
        return false;
    text.remove_prefix(kStart.size());
    if (text.starts_with(' '))
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

namespace {

// The saved game's bytes, or the reason they could not be made.
LoadResult SaveImage(Game& game, std::vector<uint8_t>& bytes) {
    if (LoadResult written = WriteSaveImage(game, bytes); !written)
        return written;
    // The checksum of the sections goes behind the header's text, where
    // readers that do not know it skip it.
    ChunkHead head = LoadChunkHead(bytes);
    const std::vector<uint8_t> field = kHeadChecksumLayout.Image(
        HeadChecksumField{4, Crc32(std::span<const uint8_t>(bytes).subspan(head.size))});
    bytes.insert(bytes.begin() + head.size, field.begin(), field.end());
    head.size += kHeadChecksumLayout.Size();
    kChunkHeadLayout.Store(head, bytes);
    return {};
}

} // namespace

bool SaveGameToMemory(Game& game, std::vector<uint8_t>& bytes) {
    return SaveImage(game, bytes).Ok();
}

namespace {

constexpr uint32_t kKeptClockTag = ChunkTag("clk");
constexpr uint32_t kKeptSessionTag = ChunkTag("ses");
constexpr uint32_t kKeptGoalsTag = ChunkTag("goal");

// What a load writes into outside the world (the loop clock when it keeps
// its own state, the session's values, the mission goals, the map size),
// kept in memory to be put back when the load fails.
struct KeptGameParts {
    std::vector<uint8_t> bytes;
    Game::KeptSectionBytes sections;
    bool withClock = false;
    uint32_t mapWidth = 0;
    uint32_t mapHeight = 0;
};

template <typename Part>
bool TransferKeptParts(Game& game, bool withClock, Part&& part) {
    bool ok = true;
    if (withClock)
        ok = part(kKeptClockTag, [&game] { return game.Clock().Serialize().Ok(); }) && ok;
    ok = part(kKeptSessionTag, [&game] { return game.Session().SerializeSessionState(); }) && ok;
    ok = part(kKeptGoalsTag, [&game] { return game.Goals().Serialize(); }) && ok;
    return ok;
}

bool KeepGameParts(Game& game, bool withClock, KeptGameParts& kept) {
    kept.withClock = withClock;
    kept.mapWidth = game.MapWidth();
    kept.mapHeight = game.MapHeight();
    kept.sections = game.KeptSections();
    SaveStreamScope scope;
    std::string header(SaveHeaderText());
    uint32_t version = kSaveStreamVersion;
    if (!BeginSaveStream(OpenMemoryWriteStream(kept.bytes), header, version))
        return false;
    bool ok = TransferKeptParts(game, withClock, [](uint32_t tag, auto&& body) {
        BeginChunk(tag);
        bool done = body();
        EndChunk();
        return done;
    });
    return CloseStream() && ok;
}

bool RestoreGameParts(Game& game, const KeptGameParts& kept) {
    game.SetMapSize(kept.mapWidth, kept.mapHeight);
    game.KeptSections() = kept.sections;
    SaveStreamScope scope;
    std::string header;
    uint32_t version = 0;
    if (!BeginSaveStream(OpenMemoryReadStream(std::span<const uint8_t>(kept.bytes)), header, version))
        return false;
    bool ok = TransferKeptParts(game, kept.withClock, [](uint32_t expected, auto&& body) {
        uint32_t tag = 0;
        BeginChunk(tag);
        bool done = tag == expected && body();
        EndChunk();
        return done;
    });
    return CloseStream() && ok;
}

// Loads a checked saved game from the stream that open gives into a fresh
// world, which keeps the game's world only when the whole load succeeded; a
// failed load puts the running world back as it was. The running world's
// contents wait aside meanwhile, so that the world the load fills is the
// game's own (what a load binds to its world stays bound).
// verify, when given, says after the sections were read whether what was
// read holds (empty) or why not; loaded tells whether they loaded.
// Refused with the reason the load stopped at.
using LoadVerifier = std::function<std::string(bool loaded)>;

LoadResult LoadCheckedGame(Game& game, const std::function<std::unique_ptr<SaveStream>()>& open,
                           const LoadVerifier& verify = {}) {
    World& world = game.GetWorld();
    const bool hadGame = game.IsStarted();
    KeptGameParts kept;
    {
        WorldScope scope(world);
        if (!KeepGameParts(game, hadGame, kept))
            return LoadResult::Refused("the running game's state cannot be kept");
    }
    World running;
    running.SwapContents(world);
    world.InheritUnsaved(running);
    std::unique_ptr<LoopClock> previousClock;
    LoadResult loaded;
    {
        WorldScope scope(world);
        ResetWorld(game);
        game.Goals().Clear();
        // A game loaded without one running first gets the clock a new game has.
        if (!hadGame)
            previousClock = game.ReplaceClock(game.Hooks().CreateClock());
        loaded = LoadSections(game, open());
        if (verify) {
            if (std::string problem = verify(loaded.Ok()); !problem.empty())
                loaded = LoadResult::Refused(std::move(problem));
        }
        if (!loaded) {
            if (previousClock)
                game.ReplaceClock(std::move(previousClock));
            if (!RestoreGameParts(game, kept))
                GameLog("saved game: the running game's state could not be put back");
        }
    }
    if (!loaded) {
        world.SwapContents(running);
        // The running game's timestamps were never replaced.
        game.SavedTimes().reset();
        return loaded;
    }
    WorldScope scope(world);
    SavePause pause(game);
    game.Hooks().AfterLoad();
    SetLoadedLoopTimes(game);
    game.SetStarted(true);
    if (const std::function<void()>& hook = game.LoadedHook())
        hook();
    return {};
}

// A load's refusal as the one line that reports it, logged and given back.
LoadResult RefuseLoad(const LoadResult& refused, std::string_view head) {
    const LoadResult said = refused.Under(head);
    GameLog("%s", said.Reason().c_str());
    return said;
}

} // namespace

LoadResult LoadGameFromMemory(Game& game, std::span<const uint8_t> bytes) {
    constexpr std::string_view kHead = "saved game not loaded: ";
    if (std::string reason; !CheckSavedGame(bytes, reason))
        return RefuseLoad(LoadResult::Refused(std::move(reason)), kHead);
    if (const LoadResult loaded = LoadCheckedGame(game, [bytes] { return OpenMemoryReadStream(bytes); });
        !loaded)
        return RefuseLoad(loaded, kHead);
    return {};
}

LoadResult SaveGame(Game& game, const std::string& path, bool packed) {
    return SaveGame(game, path, SaveProgress(), packed);
}

LoadResult LoadGame(Game& game, const std::string& path, bool packed) {
    return LoadGame(game, path, SaveProgress(), packed);
}

LoadResult SaveGame(Game& game, const std::string& path, const SaveProgress& progress, bool packed) {
    ProgressScope reporting(progress);
    if (!packed)
        return SaveGameToFile(game, path);
    // A packed file is packed from the whole image.
    std::vector<uint8_t> bytes;
    if (LoadResult image = SaveImage(game, bytes); !image)
        return image;
    std::vector<uint8_t> file;
    if (!PackSaveImage(bytes, file)) {
        std::string line = path + ": the saved game cannot be packed";
        GameLog("%s", line.c_str());
        return LoadResult::Refused(std::move(line));
    }
    bytes = std::move(file);
    plat::AtomicFileWriter writer(path);
    // The writer's reason names the file: a device, a folder that cannot be
    // written, a full disk.
    if (!writer.Open() || !writer.Write(bytes.data(), bytes.size()) || !writer.Commit())
        return RefuseSave(writer.Error().empty() ? path : writer.Error());
    return {};
}

LoadResult LoadGame(Game& game, const std::string& path, const SaveProgress& progress, bool packed) {
    ProgressScope reporting(progress);
    ReportProgress(10);
    const std::string head = path + ": saved game not loaded: ";
    LoadResult loaded;
    if (packed) {
        std::vector<uint8_t> bytes;
        if (const LoadResult read = ReadSaveFile(path, packed, bytes); !read)
            return RefuseLoad(read, "");
        if (std::string reason; !CheckSavedGame(bytes, reason))
            return RefuseLoad(LoadResult::Refused(std::move(reason)), head);
        loaded = LoadCheckedGame(game, [&bytes] { return OpenMemoryReadStream(bytes); });
    } else {
        // A plain file's outline is checked, then it is loaded a piece at a
        // time; the checksum of the sections is folded in as they are read,
        // and a file whose checksum does not match is refused at the end.
        std::string reason;
        HeadOutline outline;
        uint64_t size = 0;
        if (!CheckSavedFileOutline(path, outline, size, reason))
            return RefuseLoad(LoadResult::Refused(std::move(reason)), head);
        StreamChecksum sum;
        sum.from = outline.size;
        auto open = [&]() -> std::unique_ptr<SaveStream> {
            auto stream = std::make_unique<FileReadStream>();
            if (!stream->Open(path))
                return nullptr;
            if (outline.hasChecksum)
                stream->WatchChecksum(&sum);
            return stream;
        };
        auto verify = [&](bool sectionsLoaded) -> std::string {
            if (!outline.hasChecksum)
                return {};
            if (!sum.Complete() || sum.size != size)
                return sectionsLoaded ? "the file cannot be read" : std::string();
            return sum.crc == outline.checksum ? std::string() : "the checksum does not match the sections";
        };
        loaded = LoadCheckedGame(game, open, verify);
    }
    if (!loaded)
        return RefuseLoad(loaded, head);
    ReportProgress(100);
    return {};
}

bool CheckSavedGame(std::span<const uint8_t> bytes, std::string& reason) {
    return WalkSections(bytes, reason, [](size_t, std::span<const uint8_t>) {});
}

bool HashSavedGame(std::span<const uint8_t> bytes, uint32_t& hash, std::string& reason) {
    uint32_t crc = 0;
    bool ok = WalkSections(bytes, reason, [&crc](size_t index, std::span<const uint8_t> section) {
        if (!IsInterfaceSection(index))
            crc = Crc32(section, crc);
    });
    if (ok)
        hash = crc;
    return ok;
}

std::string AutosaveFileName(const std::string& name, uint32_t year) {
    std::string file = SaveFileNameOf(name) + "_map";
    FormatYearSuffix(file, year);
    return file + kSaveExtension;
}

void AutoSave(Game& game) {
    const AutosaveSettings& settings = game.Autosave();
    if (!settings.enabled || (settings.held && settings.held()))
        return;

    namespace fs = std::filesystem;
    fs::path folder = fs::path(settings.baseFolder) / SaveFolderName(game.Session().IsNetworkGame());
    std::error_code error;
    fs::create_directories(folder, error);
    // Earlier autosaves of this game: "<name>_map_<digits>.mds".
    const std::string prefix = SaveFileNameOf(settings.name) + "_map_";
    std::vector<fs::path> earlier;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0 ||
            file.compare(file.size() - 4, 4, ".mds") != 0)
            continue;
        std::string year = file.substr(prefix.size(), file.size() - prefix.size() - 4);
        if (year.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The owner's write bit, as the read-only mark of the file.
        plat::PathInfo info;
        if (!plat::GetPathInfo(entry.path().string(), info) || !info.ownerMayWrite) {
            GameLog("\"%s\" is read-only: no autosave is written this year", file.c_str());
            game.TellPlayer("\"" + SaveNameOfFile(file) + "\" " + TextTables::GetFE(82));
            return;
        }
        earlier.push_back(entry.path());
    }
    std::sort(earlier.begin(), earlier.end());

    fs::path target = folder / AutosaveFileName(settings.name, game.Clock().GetCurrentYear());
    if (!SaveGame(game, target.string())) {
        GameLog("the autosave %s failed; the previous one is kept", target.string().c_str());
        return;
    }
    for (const fs::path& old : earlier)
        if (old != target)
            plat::RemoveFile(old.string());
}
