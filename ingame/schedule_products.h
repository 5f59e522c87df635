// The schedule editor's products: the palette of what the schedule's
// stations offer and the leading vehicle carries, and the load slots of the
// stops that the palette fills. One belongs to each open editor.
#pragma once

#include <cstdint>
#include <vector>

class Dialog;
class UifControl;
class VehicleSchedule;

struct ScheduleEditorState;

class ScheduleProducts {
public:
    // The products of the editor whose state is given; it outlives them.
    explicit ScheduleProducts(ScheduleEditorState& editor) : editor_(editor) {}

    // The products the schedule's stations offer that the leading vehicle
    // can carry, in the product list's order.
    void BuildPalette();
    void RefreshPalette();
    // Stop row r's load slot buttons for `stop`; the selected slot shows
    // checked in product mode only.
    void RefreshLoadSlots(Dialog& dialog, const VehicleSchedule& schedule, int32_t r, uint32_t stop,
                          bool productMode) const;
    // The editor opens: no product or slot chosen, the capacity of the consist.
    void ResetChoices();
    // Back to consist mode: no product or slot chosen.
    void ForgetChoice();
    // A stop chosen: its first slot.
    void SelectFirstLoadSlot() { selectedLoadSlot_ = 0; }
    // The checked palette button's product chosen.
    void SelectCheckedProduct();
    // The checked one of stop row r's slot buttons chosen; false when none is.
    bool SelectCheckedLoadSlot(const Dialog& dialog, int32_t r);
    // The layout value of stop row r's slot buttons, -1 for a value of none.
    static int32_t SlotRowOfValue(int32_t layoutValue);
    // The frame's step: follows the palette's and the slot list's scrolling;
    // true when the slot list scrolled, which the rows then show.
    bool Step();
    // The consist's slot capacity: slots beyond it emptied, the slot list's
    // rows, and the shared load of a consist that couples with its type only.
    void RefreshSlotCapacity(Dialog& dialog, VehicleSchedule& schedule);
    // The selected product into the selected slot, then on to the next slot;
    // the selected slot emptied.
    void PutSelectedProduct(bool shift);
    void TakeSelectedProduct(bool shift) const;

private:
    // The consist's slot capacity.
    uint32_t SlotCapacity() const;

    ScheduleEditorState& editor_;
    // The palette's products, the first palette row shown, the selected
    // product (index, -1 none) and the selected load slot (-1 none).
    std::vector<int32_t> palette_;
    int32_t paletteRow_ = 0;
    int32_t selectedProduct_ = -1;
    int32_t selectedLoadSlot_ = -1;
    uint32_t capacity_ = 0;
    // The first slot column shown, and the capacity the slot list was filled
    // for (-1 before).
    int32_t slotColumn_ = 0;
    int32_t shownCapacity_ = -1;
};
