// The windows of a campaign mission: the briefing shown when the mission
// starts (and again from the news list), the difficulty choice that starts
// the play, the goal list against the company's values, and the result,
// which records the progress and offers the next mission or a retry. The
// briefing, the difficulty choice and the result hold the game's clock
// still while they are open.
#pragma once

#include "gameloop/mission_goals.h"
#include "ui/screen_stack.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class World;

class HandlerRegistry;
class UifControl;

inline constexpr int32_t kNoMission = -1;
// The campaign's region codes.
inline constexpr int32_t kRegionEurope = 1;
inline constexpr int32_t kRegionUsa = 2;
inline constexpr int32_t kRegionAustralia = 4;

// What the mission windows ask of the front end above them.
struct MissionDialogHooks {
    // Starts a mission as the campaign screen does; true when it started.
    std::function<bool(int32_t mission)> startMission;
};
// Kept by the in-game stack: installed into the shell's screens.
MissionDialogHooks& GetMissionDialogHooks();

// The running game's mission (its row of MissionControl), kNoMission when
// the game is no mission.
int32_t CurrentMissionNumber();
int32_t MissionNumberOf(World& world);
// Whether the running game is a mission whose play has not begun: its
// briefing or difficulty choice still waits for the player, the clock
// held at the mission's start.
bool MissionBeforePlay();
// A mission row's region code (0 when there is no such row) and its next
// mission (kNoMission for the last one of its region).
int32_t MissionRegion(int32_t mission);
int32_t NextMission(int32_t mission);
// A mission row's title, "\n" escapes made line breaks; empty without one.
std::string MissionTitle(int32_t mission);

// The progress of each region (index by RegionCodeToIndex): the highest
// mission row the player may start, -1 when none was reached.
using MissionProgress = std::array<int32_t, 3>;
MissionProgress& GetMissionProgress();

// What the result window shows and does.
struct MissionResult {
    // The interface text: 2000 won (a next mission follows), 2001 lost,
    // 2002 to 2004 the last mission of the USA, Europe or Australia won.
    int32_t textId = 2001;
    // Okay starts this mission (the same after a loss, the next after a
    // win); kNoMission when the region is done and Okay is off.
    int32_t okayMission = kNoMission;
    // Whether the progress changed hands to the settings file.
    bool writeProgress = false;
};
// Decides the result of mission n and raises the region's progress to
// n + 1 on a win (never lowers it).
MissionResult DecideMissionResult(bool lost, int32_t mission, int32_t regionCode, int32_t nextMission,
                                  MissionProgress& progress);

// After a load: a mission that the saved game holds decided gets its
// result window again (the result waits in the news ticker, which no save
// keeps; a year's autosave can be written between the decision and the
// window). Nothing when the result waits already or the game is no mission.
void QueueDecidedMissionResult(World& world, const MissionGoals& goals);

// The rows of the goal list: the mission's title and an empty row (when a
// mission runs), then one row per goal in the order deadline, money,
// statistic, towns, factories, the two sums, each from the goal window's
// texts with the target and the company's current value.
std::vector<std::string> MissionGoalRows(int32_t mission, const MissionGoals& goals,
                                         const MissionWorld& world);

// The clock's speed taken when a pausing window opens; the clock stands
// still until the window gives it back, and a window that goes without
// giving it back (closed from outside) gives it back as it goes.
class SavedClockSpeed {
public:
    SavedClockSpeed();
    ~SavedClockSpeed();
    SavedClockSpeed(const SavedClockSpeed&) = delete;
    SavedClockSpeed& operator=(const SavedClockSpeed&) = delete;
    // Sets the clock back to the saved speed; afterwards nothing is held.
    void Restore();
    bool Held() const { return speed_.has_value(); }

private:
    std::optional<float> speed_;
};
// Set while a pausing window holds the clock.
uint8_t& ClockPausedByDialog();

class UIF_MissionBriefing : public Screen {
public:
    UIF_MissionBriefing();
    bool Enter() override;

    // The layout's handlers, bound to the open window: "Init" shows the
    // mission's text; "Okay" goes on to the difficulty, "Cancel" to the
    // main menu (both back to the news list when opened from it).
    void ShowBriefing(UifControl* control);
    void GoOnToDifficulty(UifControl* control);
    void LeaveToMainMenu(UifControl* control);

private:
    // Gives the clock back and closes; true when opened from the news
    // list, which then opens again.
    bool CloseBriefing();

    // Opened from the news list: no pause, and back to the list.
    bool fromNewsList_ = false;
    std::optional<SavedClockSpeed> pause_;
};

class UIF_mission_difficulty : public Screen {
public:
    UIF_mission_difficulty();
    bool Enter() override;

    // The layout's handlers, bound to the open window: "Init" shows the
    // choices made last, "Easy" to "Hard" choose the difficulty,
    // "SelectSignal" the signal option; "Okay" sets them as the game's
    // rules and starts the play, "Cancel" goes to the main menu.
    void ShowChoices(UifControl* control);
    template <int32_t Difficulty>
    void ChooseDifficulty(UifControl*) {
        Chosen().difficulty = Difficulty;
    }
    void ToggleSignalOption(UifControl* control);
    void StartPlay(UifControl* control);
    void LeaveToMainMenu(UifControl* control);

    // Kept between openings by the in-game screens: 0 easy, 1 medium, 2 hard;
    // the signal option.
    struct Choice {
        int32_t difficulty = 0;
        uint8_t signalOption = 0;
    };
    static Choice& Chosen();

private:
    SavedClockSpeed pause_;
};

class UIF_Missiongoal : public Screen {
public:
    UIF_Missiongoal() { name = "UIF_Missiongoal"; }
    bool Enter() override;

    // The layout's handlers, bound to the open window: "Init" lists the
    // goals, "Cancel" (the close button) goes back to the map.
    void ListGoals(UifControl* control);
    void BackToMap(UifControl* control);
};

class UIF_Mission_wonlost : public Screen {
public:
    UIF_Mission_wonlost();
    bool Enter() override;

    // The layout's handlers, bound to the open window: "Init" decides and
    // shows the result, "Okay" starts the mission it offers, "Cancel" keeps
    // the game as the last one and goes to the main menu.
    void ShowResult(UifControl* control);
    void StartOfferedMission(UifControl* control);
    void KeepGameAndLeave(UifControl* control);

private:
    SavedClockSpeed pause_;
    int32_t okayMission_ = kNoMission;
};

// Registers the four windows' handlers and makes them openable by name.
void RegisterMissionDialogs(HandlerRegistry& registry);
