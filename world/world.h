// The world of one game as one object: the tile map with its row pools, the
// objects, the players, the special events, the random streams, the game
// clock, the hooks that the layers above install, the generator's counters
// and the decorations posted while no session listens. The accessors of each
// part (GetWorldMap(), Services(), GameRandom() and the like) work on the
// current world; a WorldScope makes a world current for a while. A thread
// that reaches a world so must have bound one: there is no default world.
#pragma once

#include "world/game_settings.h"
#include "world/map_check.h"
#include "world/map_generator.h"
#include "world/map_generator_services.h"
#include "world/random_streams.h"
#include "world/special_events.h"
#include "world/static_object_services.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class GameClock;
class MapObject;
class World;

// State of a world module that keeps it out of its header; made on first
// use and destroyed with its world, in the order of WorldPartId.
class WorldPart {
public:
    virtual ~WorldPart() = default;
};

// The world's own parts. A world destroys them from the last to the first,
// so that objects go before the map they stand on is emptied and after the
// players and events that refer to them.
enum class WorldPartId : uint32_t {
    Objects,
    Headquarters,
    Players,
    ProductsInUse,
    TownLinks,
    Count,
};

// State that a layer above keeps per world (the towns, say). Attached on
// first use; destroyed before the world's own parts, the last attached
// first.
class WorldAttachment {
public:
    virtual ~WorldAttachment() = default;
    // Called when the attachment moved to another world with its contents:
    // what refers back to its world follows.
    virtual void Rehome(World& world) { (void)world; }
};

// A table of hooks (or a list of tests) that a layer above keeps per world
// and that the game's assembly fills: a plain copyable struct T, made empty
// on first use. Unlike an attachment it is no state of the game: a world
// built for a load adopts the running world's tables as it adopts its
// services.
class WorldHookTableBase {
public:
    virtual ~WorldHookTableBase() = default;
    virtual std::unique_ptr<WorldHookTableBase> Copy() const = 0;
};

template <class T>
class WorldHookTable final : public WorldHookTableBase {
public:
    std::unique_ptr<WorldHookTableBase> Copy() const override {
        return std::make_unique<WorldHookTable<T>>(*this);
    }
    T value{};
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    WorldMap& Map() { return map_; }
    const WorldMap& Map() const { return map_; }

    // The random streams: the world's generator, the runtime-style one of
    // the map generator and the company names (seeded 1 at the start), and
    // the town houses' stream.
    WorldRandomStream gameRandom;
    RuntimeRandomStream runtimeRandom{1};
    WorldRandomStream houseRandom;

    // The game clock; none until CreateGameClock.
    std::unique_ptr<GameClock> clock;

    // Hooks of the layers above; they capture the game that installed them.
    WorldServices services;
    StaticObjectServices staticServices;
    MapGeneratorServices generatorServices;

    // The classes that the object factory builds for a (category,
    // subtype) pair where a layer above supplies its own.
    std::map<std::pair<int32_t, int32_t>, std::function<std::unique_ptr<MapObject>(int32_t)>> objectClasses;
    // How the map check asks a moving object where it stands.
    MovingObjectQuery movingObjectQuery;
    // The special events, and their hooks into the factories above.
    SpecialEvents::State specialEvents;
    SpecialEvents::Hooks specialEventHooks;

    // The company slot that this process plays in the world (the issuer
    // of its commands); 4, the neutral slot, until a game starts.
    uint8_t localPlayerSlot = 4;

    // The game's rules; saved with it.
    UiState uiState;
    // Counts the commands carried out, the date steps and the ticks that
    // found the game time moved: while it, the game clock and the moving
    // objects stand still, nothing a player sees of them changed (the view
    // keeps what it queued for them). Not saved.
    uint64_t changes = 0;

    // While set, new and raised town houses start growing from stage 0;
    // cleared while the map generator makes this world and its towns grow
    // ahead (world/living_building.h). Not saved.
    bool housesGrow = true;
    // Decoration commands posted while no session listens, oldest first.
    std::vector<DecorationRecord> postedDecorations;

    template <class T>
    [[gnu::always_inline]] T& Part() {
        std::unique_ptr<WorldPart>& part = parts_[size_t(T::kPartId)];
        if (!part) [[unlikely]]
            MakePart<T>(part);
        return static_cast<T&>(*part);
    }

    // The part of type T, or null when none was made yet.
    template <class T>
    T* FindPart() {
        return static_cast<T*>(parts_[size_t(T::kPartId)].get());
    }

    // The attachment of type T, made on first use. Each type is keyed by
    // the address of its own tag; the place where it was found last is
    // looked at first (the drawing asks for some attachments for every
    // object of every frame).
    template <class T>
    [[gnu::always_inline]] T& Attached() {
        // Where it was found last, looked at in place: the vehicles' steps
        // ask for their lanes many times each.
        const size_t hint = AttachmentKey<T>::lastPlace.load(std::memory_order_relaxed);
        if (hint < attachments_.size() && attachments_[hint].first == &AttachmentKey<T>::tag) [[likely]]
            return static_cast<T&>(*attachments_[hint].second);
        return AttachedElsewhere<T>();
    }

    // The hook table of type T, made empty on first use; looked up as the
    // attachments are (the vehicles ask for theirs at every step).
    template <class T>
    T& HookTable() {
        const size_t at = PlaceOf(hookTables_, &AttachmentKey<T>::tag, AttachmentKey<T>::lastTablePlace);
        if (at == hookTables_.size())
            hookTables_.emplace_back(&AttachmentKey<T>::tag, std::make_unique<WorldHookTable<T>>());
        return static_cast<WorldHookTable<T>&>(*hookTables_[at].second).value;
    }

    // Takes over the hooks that the layers above installed in another world
    // (services, hook tables, object classes, event hooks), so that a world built for a
    // load behaves as the one it replaces.
    void AdoptHooks(const World& other);
    // Starts a world built for a load from what a saved game does not
    // hold, or may lack, of the running one: its hooks, random streams,
    // clock (a copy of the same kind), whether its houses grow and the
    // posted decorations. The rules start at their defaults, for the saved
    // game to set.
    void InheritUnsaved(const World& running);
    // Exchanges everything two worlds hold; each world keeps its address,
    // so that what refers to a game's world stays valid across a load.
    void SwapContents(World& other);

private:
    template <class T>
    static void MakePart(std::unique_ptr<WorldPart>& part) {
        part = std::make_unique<T>();
    }

    // Attached past the place it was found last: looked for, made when
    // missing.
    template <class T>
    T& AttachedElsewhere() {
        const size_t at = PlaceOf(attachments_, &AttachmentKey<T>::tag, AttachmentKey<T>::lastPlace);
        if (at == attachments_.size())
            attachments_.emplace_back(&AttachmentKey<T>::tag, std::make_unique<T>());
        return static_cast<T&>(*attachments_[at].second);
    }

    // Where key lies in entries, looking first where it was found last (a
    // guess shared by every world); entries' size when it is not there,
    // which is where the caller then puts it.
    template <class Entries>
    static size_t PlaceOf(const Entries& entries, const void* key, std::atomic<size_t>& hint) {
        size_t at = hint.load(std::memory_order_relaxed);
        if (at < entries.size() && entries[at].first == key)
            return at;
        at = 0;
        while (at < entries.size() && entries[at].first != key)
            ++at;
        hint.store(at, std::memory_order_relaxed);
        return at;
    }

    template <class T>
    struct AttachmentKey {
        static inline const char tag = 0;
        static inline std::atomic<size_t> lastPlace{SIZE_MAX};
        static inline std::atomic<size_t> lastTablePlace{SIZE_MAX};
    };

    WorldMap map_;
    std::array<std::unique_ptr<WorldPart>, size_t(WorldPartId::Count)> parts_;
    std::vector<std::pair<const void*, std::unique_ptr<WorldAttachment>>> attachments_;
    std::vector<std::pair<const void*, std::unique_ptr<WorldHookTableBase>>> hookTables_;
};

namespace world_detail {
// Stops the program with a message: something reached the current world on
// a thread that bound none.
[[noreturn]] void NoWorldBound();
extern thread_local constinit World* tCurrentWorld;
} // namespace world_detail

// The current world of this thread: the innermost WorldScope's or the latest
// WorldHold's. Calling it with neither is a fault that stops the program.
inline World& CurrentWorld() {
    World* world = world_detail::tCurrentWorld;
    if (!world)
        world_detail::NoWorldBound();
    return *world;
}

// The current world of this thread, or null when it bound none.
inline World* BoundWorld() {
    return world_detail::tCurrentWorld;
}

// Makes a world current on this thread until the scope ends; scopes nest.
class WorldScope {
public:
    explicit WorldScope(World& world) : previous_(world_detail::tCurrentWorld) {
        world_detail::tCurrentWorld = &world;
    }
    ~WorldScope() { world_detail::tCurrentWorld = previous_; }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    World* previous_;
};

// Makes a world current on this thread for as long as the hold lives (a
// game holds its world so). Of several holds the latest made is current;
// when one ends, in whatever order, the latest of those left is current
// again, or none.
class WorldHold {
public:
    explicit WorldHold(World& world);
    ~WorldHold();
    WorldHold(const WorldHold&) = delete;
    WorldHold& operator=(const WorldHold&) = delete;

private:
    World* world_;
};

inline WorldMap& GetWorldMap() {
    return CurrentWorld().Map();
}

inline CellRows& Rows() {
    return CurrentWorld().Map().Rows();
}
