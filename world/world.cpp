/*
 * Binds worlds to threads and carries out the operations that touch a whole world. A thread-local
 * pointer names the current world and a per-thread list remembers the holds behind it. Teardown
 * makes the dying world current first, then empties it from the outer layers inwards. For a load,
 * InheritUnsaved fills a fresh world from the running one, and SwapContents exchanges two worlds
 * in place, after which objects and attachments are pointed at their new owner.
 */
#include "world/world.h"

#include "world/game_clock.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace world_detail {

thread_local constinit World* tCurrentWorld = nullptr;

void NoWorldBound() {
    std::fputs("fatal: the world was reached on a thread that bound none "
               "(a thread that runs a game holds its world with WorldHold or WorldScope)\n",
               stderr);
    std::abort();
}

namespace {
// The worlds held on this thread, the latest last.
thread_local std::vector<World*> tHeld;
} // namespace

} // namespace world_detail

WorldHold::WorldHold(World& world) : world_(&world) {
    world_detail::tHeld.push_back(world_);
    world_detail::tCurrentWorld = world_;
}

WorldHold::~WorldHold() {
    std::vector<World*>& held = world_detail::tHeld;
    // Holds may end out of order, so the entry is searched for instead of popped. With A held and
    // then B, ending A leaves B current; ending B after that leaves none.
    for (size_t i = held.size(); i-- > 0;)
        if (held[i] == world_) {
            held.erase(held.begin() + std::ptrdiff_t(i));
            break;
        }
    // When another world is current, through a later hold or a scope, it stays so.
    if (world_detail::tCurrentWorld == world_)
        world_detail::tCurrentWorld = held.empty() ? nullptr : held.back();
}

World::World() = default;

World::~World() {
    // The objects' destructors reach their world through the accessors.
    WorldScope scope(*this);
    // Hooks capture a game that may be going too; teardown runs without.
    services = {};
    staticServices = {};
    generatorServices = {};
    specialEventHooks = {};
    movingObjectQuery = {};
    hookTables_.clear();
    map_.MarkGoing();
    // Each attachment leaves the list before its destructor runs, and one attached meanwhile is
    // still caught by the loop.
    while (!attachments_.empty()) {
        std::unique_ptr<WorldAttachment> last = std::move(attachments_.back().second);
        attachments_.pop_back();
        last.reset();
    }
    World& world = *this;
    DeleteAllMapObjects(world);
    ResetHeadquarters(world);
    DeleteAllPlayers(world);
    // Emptying the slot first makes FindPart return null for a part while it is being destroyed.
    for (size_t i = parts_.size(); i-- > 0;) {
        std::unique_ptr<WorldPart> part = std::move(parts_[i]);
        part.reset();
    }
    clock.reset();
    // A world going after a load leaves its grid to the next load.
    map_.RecycleGrid();
    // Tables asked for while the objects went.
    hookTables_.clear();
}

void World::AdoptHooks(const World& other) {
    services = other.services;
    staticServices = other.staticServices;
    generatorServices = other.generatorServices;
    objectClasses = other.objectClasses;
    specialEventHooks = other.specialEventHooks;
    movingObjectQuery = other.movingObjectQuery;
    // Dropping the old tables first keeps a key from standing in the list twice.
    hookTables_.clear();
    for (const auto& [key, table] : other.hookTables_)
        hookTables_.emplace_back(key, table->Copy());
}

void World::InheritUnsaved(const World& running) {
    AdoptHooks(running);
    gameRandom = running.gameRandom;
    runtimeRandom = running.runtimeRandom;
    houseRandom = running.houseRandom;
    clock = running.clock ? running.clock->Clone() : nullptr;
    localPlayerSlot = running.localPlayerSlot;
    housesGrow = running.housesGrow;
    postedDecorations = running.postedDecorations;
}

void World::SwapContents(World& other) {
    using std::swap;
    swap(map_, other.map_);
    swap(parts_, other.parts_);
    swap(attachments_, other.attachments_);
    swap(gameRandom, other.gameRandom);
    swap(runtimeRandom, other.runtimeRandom);
    swap(houseRandom, other.houseRandom);
    swap(clock, other.clock);
    swap(services, other.services);
    swap(staticServices, other.staticServices);
    swap(generatorServices, other.generatorServices);
    swap(objectClasses, other.objectClasses);
    swap(specialEvents, other.specialEvents);
    swap(specialEventHooks, other.specialEventHooks);
    swap(movingObjectQuery, other.movingObjectQuery);
    swap(hookTables_, other.hookTables_);
    swap(localPlayerSlot, other.localPlayerSlot);
    swap(uiState, other.uiState);
    // Both worlds changed.
    changes = other.changes = std::max(changes, other.changes) + 1;
    swap(housesGrow, other.housesGrow);
    swap(postedDecorations, other.postedDecorations);
    // This has to follow the swaps: by now each world holds the objects and attachments that still
    // refer to the other.
    RehomeMapObjects(*this);
    RehomeMapObjects(other);
    for (auto& entry : attachments_)
        entry.second->Rehome(*this);
    for (auto& entry : other.attachments_)
        entry.second->Rehome(other);
    NoteStationsSwapped(*this, other);
}
