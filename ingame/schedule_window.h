// The schedule editor window ("UIF_Schedule"): the stops of one vehicle's
// schedule, added by clicking stations on the map, their wait options, the
// vehicles taken from the company's pool of bought vehicles, and Okay,
// which hands the schedule to the world as a command.
#pragma once

#include "ingame/in_game_windows.h"
#include "ingame/schedule_editor.h"
#include "ingame/schedule_leg_preview.h"
#include "ingame/schedule_pool.h"
#include "ingame/schedule_products.h"
#include "world/map_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class UifControl;
class VehicleSchedule;

class UIF_Schedule : public InGameWindow {
public:
    // The editor over the working schedule, vehicle and consist given.
    explicit UIF_Schedule(ScheduleEditorState editor = ScheduleEditorState());
    // Unmarks the stations.
    ~UIF_Schedule() override;
    bool Step() override;
    // Left: selects the stop row under the pointer.
    void OnMouseDown(const void* event) override;
    // Left on the map: adds the station there; right: closes the editor.
    void OnMouseUp(const void* event) override;

    // The open editor, null while none is open.
    static UIF_Schedule* Open();

    // The working schedule, the editor vehicle, the consist and the rows.
    ScheduleEditorState& State() { return editor_; }
    const ScheduleEditorState& State() const { return editor_; }

    // The layout's handlers ("Init", "Okay", "Cancel", "DestroySchedule",
    // "DeleteStation", "SelectStation", "SetWaitState", "SelectVehicle",
    // "GetResourceFromPool", "RestoreResourceToPool", "Clone", "SelectProduct",
    // "SelectProductSlot"), bound to the open window.
    void ShowWorkingSchedule(UifControl* control);
    // Hands the schedule to the world and closes the editor.
    void ConfirmSchedule(UifControl* control);
    void CloseEditor(UifControl* control = nullptr);
    // Deletes the schedule in the world and closes the editor.
    void DeleteScheduleAndClose(UifControl* control);
    void DeleteStopOfRow(UifControl* control);
    void SelectStopInList(UifControl* control);
    void SetWaitOptionsOfRow(UifControl* control);
    void SelectConsistSlot(UifControl* control);
    // The pool's vehicle into the selected consist slot; in product mode
    // the chosen product into the selected load slot.
    void TakeIntoConsist(UifControl* control);
    // The selected consist slot's vehicle back into the pool; in product
    // mode the selected load slot emptied.
    void ReturnFromConsist(UifControl* control);
    // Sends the schedule with the current consist and, once it has run,
    // goes on with the same schedule for a like consist from the pool.
    void SendAndCloneConsist(UifControl* control);
    void SelectProduct(UifControl* control);
    void SelectProductSlot(UifControl* control);

    // Whether the window shows the consist and the pool (else the products
    // and load slots), and the switch between them.
    bool ConsistMode() const { return consistMode_; }
    void SetMode(bool consist);

    // The one change of the consist: a pool vehicle (index into the pool)
    // into consist slot `slot`, appended past the last member or replacing
    // one; -1 takes the member out. Clone targets follow at the same place.
    void SetConsistSlot(int32_t slot, int32_t poolIndex);
    // The pool of bought vehicles the consist may take, rebuilt from the
    // world, and its tree.
    void BuildVehiclePoolTree();
    // The first free pool vehicle of the type and load variant, -1 none.
    int32_t FindPoolEntry(int32_t type, int32_t variant) const { return pool_.Find(type, variant); }
    ObjectHandle PoolVehicle(int32_t poolIndex) const { return pool_.VehicleAt(poolIndex); }
    // The vehicles that get the schedule too on Okay, each with its own
    // consist; an empty list means none.
    static void SetCloneTargets(ScheduleEditorState& editor, const std::vector<ObjectHandle>& vehicles);
    ObjectHandle GetEditorVehicle() const;
    // Calls of the vehicle code: the Clone's command has run; a vehicle of
    // the schedule the editor has open is in consist slot `slot`; a vehicle
    // has left the world.
    void OnScheduleCommandExecuted();
    void OnPoolVehicleAdded(uint32_t slot, ObjectHandle vehicle);
    void OnVehicleRemoved(ObjectHandle vehicle);
    // Whether a Clone's command is on its way for the vehicle.
    bool AwaitsCloneOf(ObjectHandle vehicle) const { return clonePending_ && vehicle == cloneVehicle_; }

    // A click on the map at the cursor cell (x, y): turns the selected leg
    // there, else adds the station picked under the pointer.
    void ClickCell(int32_t x, int32_t y, bool shift);
    // Refreshes the rows, the consist buttons and the confirm button.
    void Refresh();
    // Enables Okay while the schedule may be confirmed (with the route
    // test, also only when the vehicle reaches every stop), and Clone while
    // a like consist can also be made from the pool.
    void UpdateConfirmButtons(bool routeTest);

private:
    void RefreshConsistButtons();
    void TakeLeadAsEditorVehicle();
    bool CanTakeFromPool() const;
    // Whether the pool holds another consist like the current one.
    bool CanCloneConsist() const;
    // Whether every load slot of every stop holds something the leading
    // vehicle carries (or a shared load, or nothing).
    bool ProductsFitConsist() const;

    ScheduleEditorState editor_;
    // Set while a Clone's command is on its way, with the vehicle it is for.
    bool clonePending_ = false;
    ObjectHandle cloneVehicle_ = 0;
    int32_t selectedSlot_ = 0;
    // The stop list's first row as the rows last showed it.
    int32_t shownFirstRow_ = -1;
    // Consist mode (the pool) or product mode (the palette and load slots).
    bool consistMode_ = true;
    // The track network's change flag as the editor saw it last, to test the
    // routes again once new track is in.
    bool trackChangeSeen_ = false;
    ScheduleLegPreview legPreview_;
    SchedulePool pool_;
    ScheduleProducts products_;
};

// Opens the editor over the schedule, vehicle and consist given, the
// panel's schedules entry held.
void OpenScheduleEditor(ScheduleEditorState editor);

// Registers the window and its handlers, and installs the map screen's
// hooks that open it on a vehicle or a station.
void InstallScheduleWindows();
// Lets the editor hear of the vehicles of the world (the shown game's).
void InstallScheduleEditorNotifications(World& world);
