/*
 * Runs the closed face of a drop-down and hands row calls on to its list. Init attaches the record
 * and hides the partners, a list and a tree, either of which may be null. UpdateInput then turns a
 * press and release over the face into a toggle, and Draw shows the partner's current selection on
 * the face. Each toggle sets open_ along with the partner's visibility.
 */
#include "ui/widgets/combo_box.h"

#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/tree_list_box.h"

void ComboBox::Init(std::string className, std::string layoutName, Dialog* dialog, ListBox* list,
                    TreeListBox* tree) {
    Attach(std::move(className), std::move(layoutName), dialog);
    // Only plain pointers are kept, so the list and the tree must live as long as the combo uses
    // them.
    list_ = list;
    tree_ = tree;
    if (list_) {
        list_->SetComboOwner(this);
        list_->Hide();
    }
    if (tree_) {
        tree_->SetDropDown(true);
        tree_->Hide();
    }
    if (!record_.Caption.empty())
        caption_ = ResolveTextId(record_.Caption);
}

void ComboBox::ToggleOwnList() {
    if (!list_)
        return;
    // Visibility decides, not open_, so a list that was hidden elsewhere opens at the next toggle.
    if (list_->IsVisible()) {
        list_->Hide();
        open_ = false;
    } else {
        // The list shows only while the combo is open.
        open_ = true;
        list_->Show();
    }
}

// With both partners open_ ends up following the tree: a visible list beside a hidden tree swaps
// the two and leaves open_ true.
void ComboBox::Toggle() {
    ToggleOwnList();
    if (tree_) {
        if (tree_->IsVisible()) {
            tree_->Hide();
            open_ = false;
        } else {
            open_ = true;
            tree_->Show();
        }
    }
}

// Does not change what Draw writes on the face, which is the partner's selected text.
void ComboBox::SetText(const std::string& text) {
    caption_ = text;
    textRect_ = CentredTextRect(text);
}

void ComboBox::AddRow(const ListRowTexts& content) {
    if (list_)
        list_->AddRow(content);
}

void ComboBox::Clear() {
    if (list_)
        list_->Clear();
}

// Asks the list alone: a combo with only a tree gives -1, whatever the tree has selected.
int32_t ComboBox::GetSelection() const {
    return list_ ? list_->GetSelection() : -1;
}

void ComboBox::SetSelection(int32_t n) {
    if (list_)
        list_->SetSelection(n);
}

bool ComboBox::GetRow(int32_t index, ListRowTexts& content) const {
    return list_ && list_->GetRow(index, content);
}

int32_t ComboBox::GetRowCount() const {
    return list_ ? list_->GetRowCount() : 0;
}

void ComboBox::InsertRow(int32_t index, const ListRowTexts& content) {
    if (list_)
        list_->InsertRow(index, content);
}

int32_t ComboBox::GetHoverRow() const {
    return list_ ? list_->GetHoverRow() : -1;
}

void ComboBox::SetHoverRow(int32_t n) {
    if (list_)
        list_->SetHoverRow(n);
}

// Without a list both this and GetLastVisibleRow give 0, so check GetRowCount before taking 0 for
// a real row.
int32_t ComboBox::GetFirstVisibleRow() const {
    return list_ ? list_->GetFirstVisibleRow() : 0;
}

int32_t ComboBox::GetLastVisibleRow() const {
    return list_ ? list_->GetLastVisibleRow() : 0;
}

void ComboBox::ScrollDown() {
    if (list_)
        list_->ScrollDown();
}

void ComboBox::ScrollUp() {
    if (list_)
        list_->ScrollUp();
}

bool ComboBox::FaceTakes(UiPoint point) {
    UiPainter& painter = Manager().Painter();
    UiImageSize size;
    if (!record_.Rect.Contains(point) || !painter.ImageSize(record_.Image, 4, size))
        return false;
    const UiRect& r = record_.Rect;
    const UiRect placed{r.left, r.top, r.left + size.frameWidth, r.top + size.frameHeight};
    return (painter.ImagePixel(record_.Image, 4, state_, placed, point) >> 24) != 0;
}

UifControl* ComboBox::HitTest(UiPoint point) {
    if (!visible_ || disabled_) {
        TellToolTip(!Manager().Snapshot().leftHeld && record_.Rect.Contains(point), point);
        return nullptr;
    }
    const bool hit = FaceTakes(point) && !(dialog_ && dialog_->IsCovered(point, this));
    return HitAnswer(hit, point);
}

// The same test as HitTest for a visible, enabled combo, but the tooltip is told nothing.
UifControl* ComboBox::HitTestQuiet(UiPoint point) {
    if (!visible_ || disabled_)
        return nullptr;
    return FaceTakes(point) && !(dialog_ && dialog_->IsCovered(point, this)) ? this : nullptr;
}

bool ComboBox::UpdateInput(UiPoint point, bool held) {
    if (!visible_ || disabled_) {
        if (held && toolTip_)
            toolTip_->Hide();
        return false;
    }
    // Reset before the hit test, because FaceTakes reads the pixel of frame state_. The test then
    // uses the resting frame each time, and a hover frame of another shape cannot make the hit
    // flicker.
    state_ = 0;
    if (HitTest(point)) {
        if (record_.Keyword == "ComboBoxHI")
            state_ = 2;
        if (held) {
            if (toolTip_)
                toolTip_->Hide();
            if (dialog_)
                dialog_->CloseOtherLists(this);
            wasPressed_ = true;
        }
        // A release counts only after an update with the button held over the face; leaving the
        // face in between clears wasPressed_ and cancels the click.
        if (Manager().Snapshot().leftReleased)
            clicked_ = wasPressed_;
        if (clicked_) {
            // A click opens only the list; a combo of a tree alone opens
            // its tree, or nothing could open it.
            if (list_)
                ToggleOwnList();
            else
                Toggle();
            fire_ = true;
            wasPressed_ = clicked_ = false;
        } else {
            fire_ = false;
        }
    } else {
        wasPressed_ = clicked_ = false;
        fire_ = false;
    }
    return true;
}

void ComboBox::Draw(int32_t layer) {
    if (!visible_ || !dialog_)
        return;
    layer = LayerFor(layer);
    UiPainter& painter = Manager().Painter();
    const UiRect& r = record_.Rect;
    painter.DrawImageFrame(layer, record_.Image, 4, state_, r, colour_);
    std::string text;
    std::string icon;
    if (list_) {
        ListRowTexts row;
        // When GetRow returns false, text and icon stay empty and only the face is drawn.
        if (list_->GetRow(list_->GetSelection(), row)) {
            text = row.text;
            icon = !row.image2.empty() ? row.image2 : row.image3;
        }
    } else if (tree_) {
        if (const TreeListItem* item = tree_->GetSelectedItem()) {
            text = item->text;
            icon = item->expanded ? item->iconExpanded : item->iconCollapsed;
        }
    }
    UiImageSize size;
    if (!icon.empty() && painter.ImageSize(icon, 1, size)) {
        // Centred on the face's height: top 100, height 24 and an icon 16 high give 104.
        const int32_t top = r.top + r.Height() / 2 - size.frameHeight / 2;
        painter.DrawImageFrame(
            layer, icon, 1, 0,
            {r.left + record_.Value3, top, r.left + record_.Value3 + size.frameWidth, top + size.frameHeight},
            colour_);
    }
    if (!text.empty()) {
        const int32_t y = r.top + record_.Value4 + r.Height() / 2 - painter.TextHeight(record_.Font) / 2;
        // The colour comes from Colour1 and the opacity from colour_: 0xFF102030 with 0x80FFFFFF
        // gives 0x80102030, so the text fades with the face.
        painter.DrawText(layer, record_.Font, {r.left + record_.Value3, y},
                         (record_.Colour1 & 0xFFFFFF) | (colour_ & 0xFF000000), text);
    }
}
