// The parts of the world that the game steps in each tick and date step,
// resets between games and sets up for a new one. Each subsystem overrides
// what it owns; what is not built yet does nothing.
#pragma once

#include "data/load_result.h"
#include "gameloop/loop_clock.h"
#include "gameloop/news_details.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WorldHooks {
public:
    virtual ~WorldHooks() = default;

    // The clock of a new game (the world's own clock when it exists).
    virtual std::unique_ptr<LoopClock> CreateClock() { return std::make_unique<FrameClock>(); }
    // Whether a company slot (0 to 4) holds a player. Without a world model:
    // the local company in slot 0 and the neutral player in slot 4.
    virtual bool HasPlayer(uint8_t slot) const { return slot == 0 || slot == 4; }
    // The world map's size in tiles; false without a world map.
    virtual bool GetMapSize(uint32_t& /*width*/, uint32_t& /*height*/) const { return false; }

    // Empties every part of the world, in the reset's fixed order, and
    // creates the players again.
    virtual void ResetWorld() {}
    // Sets up an empty world of the map size for a new game, reading the
    // game data its layers run on (the station layouts, the town plan
    // rules) afresh. Refused, with the reason naming the file, when that
    // data cannot be read or is damaged: the game's starter does not run
    // on it.
    virtual LoadResult NewGameInit(uint32_t /*mapWidth*/, uint32_t /*mapHeight*/) { return {}; }
    // Repairs a loaded world and rebuilds what is derived from it: route
    // graphs, links between stations, factories and buildings, running
    // events.
    virtual void AfterLoad() {}
    // Only the derived part, not saved with the game: run when a failed
    // load has put the running game back from its copy.
    virtual void RebuildDerivedState() {}
    virtual void EndSpecialEvents() {}
    virtual void DeleteAllSchedules() {}
    // The presentation's lists drawn from the map (the landscape extras'
    // spawn tiles), built anew once a generated map stands.
    virtual void RebuildPresentationLists() {}

    // Towns, for the game time t (called once per 200 ms of game time).
    virtual void UpdateCities(uint32_t) {}
    // The town update's cursor, which a saved game keeps so that a loaded
    // game serves its towns in the same turn; setting refuses (false) a
    // cursor the town table cannot hold. Without towns there is none.
    virtual uint32_t GetTownCursor() const { return 0; }
    virtual bool SetTownCursor(uint32_t) { return true; }
    virtual void RefreshSignalsIfDirty() {}
    // The construction workers' round at game time t.
    virtual void StepConstruction(uint32_t) {}
    virtual void SetSignalsDirty() {}
    virtual void UpdateMovingObjects(uint32_t) {}
    virtual void ResolveDeadlocks() {}
    virtual void UpdatePrivateCars(uint32_t) {}
    virtual void BroadcastPeriodChange() {}
    virtual void BroadcastMonthChange() {}
    virtual void UpdateSpecialEvents() {}
    // Once a game day, when the next tick starts a new day.
    virtual void UpdateSpecialEventsDaily() {}
    virtual void UpdatePlayersMonthly() {}
    // Production and every other map object's time update.
    virtual void BroadcastTimeUpdate(uint32_t) {}
    // The companies' turn, computer companies included.
    virtual void UpdatePlayers() {}
    // The yearly updates of map objects, players and schedules.
    virtual void YearlyUpdates() {}
    virtual void AddNews(uint32_t kind) {
        if (newsSink)
            newsSink(kind, -1, -1, -1, NewsDetails{});
    }
    // A news item that points at a tile and carries a value (a type index,
    // an object id) and, for some kinds, further details; without a news
    // list of its own it is told by kind.
    virtual void AddNewsAt(uint32_t kind, int32_t x, int32_t y, int32_t value,
                           const NewsDetails& details = {}) {
        if (newsSink)
            newsSink(kind, x, y, value, details);
        else
            AddNews(kind);
    }
    // Where the news goes when the screens that show it are up (installed
    // by them); empty, the news is only told by kind.
    std::function<void(uint32_t kind, int32_t x, int32_t y, int32_t value, const NewsDetails& details)>
        newsSink;
    // Visual effects after the ticks.
    virtual void UpdateEffects(uint32_t) {}
    virtual void UpdateGimmicks(uint32_t) {}
    virtual void UpdateSurf() {}
};
