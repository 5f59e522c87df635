// A closed field that shows the choice of its drop-down list and opens or
// closes the list when clicked. The list is a widget of the same dialog with
// the combo's Id; the combo forwards the common list operations to it.
#pragma once

#include "ui/widgets/stated_control.h"

class ListBox;
class TreeListBox;
struct ListRowTexts;

class ComboBox : public StatedControl {
public:
    void Init(std::string className, std::string layoutName, Dialog* dialog, ListBox* list,
              TreeListBox* tree = nullptr);
    // Opens or closes the list and the tree; a click on the combo opens or
    // closes only the list (the tree when there is no list).
    void Toggle();
    void ToggleList() override { Toggle(); }
    bool IsOpen() const { return open_; }
    void ClearOpen() { open_ = false; }
    void SetText(const std::string& text);
    ListBox* GetList() const { return list_; }

    TreeListBox* GetTree() const { return tree_; }

    // Forwarded to the list. Without one they do nothing and give 0, false,
    // or -1 for the selection and the hover row (no row).
    void AddRow(const ListRowTexts& content);
    bool GetRow(int32_t index, ListRowTexts& content) const;
    int32_t GetRowCount() const;
    void InsertRow(int32_t index, const ListRowTexts& content);
    void Clear();
    int32_t GetSelection() const;
    void SetSelection(int32_t n);
    int32_t GetHoverRow() const;
    void SetHoverRow(int32_t n);
    int32_t GetFirstVisibleRow() const;
    int32_t GetLastVisibleRow() const;
    void ScrollDown();
    void ScrollUp();

    UifControl* HitTest(UiPoint point) override;
    UifControl* HitTestQuiet(UiPoint point) override;
    bool UpdateInput(UiPoint point, bool held) override;
    void Draw(int32_t layer) override;

private:
    bool FaceTakes(UiPoint point);
    void ToggleOwnList();

    UiRect textRect_;
    bool open_ = false;
    bool clicked_ = false;
    ListBox* list_ = nullptr;
    TreeListBox* tree_ = nullptr;
    std::string caption_;
};
