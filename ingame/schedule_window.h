// The schedule editor window ("UIF_Schedule"): the stops of one vehicle's
// schedule, added by clicking stations on the map, their wait options, the
// vehicles taken from the company's pool of bought vehicles, and Okay,
// which hands the schedule to the world as a command.
#pragma once

#include "ingame/in_game_windows.h"
#include "world/map_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class UifControl;
class VehicleSchedule;

class UIF_Schedule : public InGameWindow {
public:
    UIF_Schedule() : InGameWindow("UIF_Schedule") {}
    // Unmarks the stations and forgets the working schedule and vehicle.
    ~UIF_Schedule() override;
    bool Step() override;
    // Left: selects the stop row under the pointer.
    void OnMouseDown(const void* event) override;
    // Left on the map: adds the station there; right: closes the editor.
    void OnMouseUp(const void* event) override;

    // Set by the openers before the window is pushed.
    static void SetWorkingSchedule(std::unique_ptr<VehicleSchedule> schedule);
    static void SetEditorVehicle(ObjectHandle vehicle);
    static VehicleSchedule* GetWorkingSchedule();

    static void Init(UifControl* control);
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);
    static void DestroySchedule(UifControl* control);
    static void DeleteStation(UifControl* control);
    static void SelectStation(UifControl* control);
    static void SetWaitState(UifControl* control);
    static void SelectVehicle(UifControl* control);
    static void GetResourceFromPool(UifControl* control);
    static void RestoreResourceToPool(UifControl* control);
    static void SelectProduct(UifControl* control);
    // Sends the schedule with the current consist and, once it has run,
    // goes on with the same schedule for a like consist from the pool.
    static void Clone(UifControl* control);
    static void SelectProductSlot(UifControl* control);

    // The one change of the consist: a pool vehicle (index into the pool)
    // into consist slot `slot`, appended past the last member or replacing
    // one; -1 takes the member out. Clone targets follow at the same place.
    static void SetConsistSlot(int32_t slot, int32_t poolIndex);
    // The pool of bought vehicles the consist may take, rebuilt from the
    // world, and its tree.
    static void BuildVehiclePoolTree();
    // The first free pool vehicle of the type and load variant, -1 none.
    static int32_t FindPoolEntry(int32_t type, int32_t variant);
    static ObjectHandle PoolVehicle(int32_t poolIndex);
    // The vehicles that get the schedule too on Okay, each with its own
    // consist; an empty list means none.
    static void SetCloneTargets(const std::vector<ObjectHandle>& vehicles);
    static ObjectHandle GetEditorVehicle();
    // Calls of the vehicle code: the Clone's command has run; a vehicle of
    // the schedule the editor has open is in consist slot `slot`; a vehicle
    // has left the world.
    static void OnScheduleCommandExecuted();
    static void OnPoolVehicleAdded(uint32_t slot, ObjectHandle vehicle);
    static void OnVehicleRemoved(ObjectHandle vehicle);

    // A click on the map at the cursor cell (x, y): turns the selected leg
    // there, else adds the station picked under the pointer.
    static void ClickCell(int32_t x, int32_t y, bool shift);
    // Refreshes the rows, the consist buttons and the confirm button.
    static void Refresh();
};

// Registers the window and its handlers, and installs the map screen's
// hooks that open it on a vehicle or a station.
void InstallScheduleWindows();
// Lets the editor hear of the vehicles of the world (the shown game's).
void InstallScheduleEditorNotifications(World& world);
