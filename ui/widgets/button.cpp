/*
 * Turns a layout record into a button that can be hit, clicked and drawn. Init comes first, as it
 * sets the kind and frame count that hit test, input and drawing rely on. UpdateInput then tests
 * the pointer, picks state_ and sets fire_ for a click; FireHandler reads fire_ afterwards to run
 * the handler and perhaps open a layout. state_ is both the frame drawn and the frame whose pixels
 * are hit-tested, while checked_ holds the lasting choice.
 */
#include "ui/widgets/button.h"

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"

#include <algorithm>
#include <string_view>
#include <utility>

Button::Kind Button::KindOf(const std::string& k) {
    // Any other keyword is a push button.
    static constexpr std::pair<std::string_view, Kind> kKinds[] = {
        {"Dialog", Kind::Frame},
        {"ButtonS", Kind::PushSingle},
        {"ButtonHI", Kind::PushHover},
        {"ButtonC", Kind::Toggle},
        {"ButtonDialogMin", Kind::Toggle},
        {"ButtonCHI", Kind::ToggleHover},
        {"ButtonCheckBox", Kind::CheckBox},
        {"ButtonCheckBoxHI", Kind::CheckBoxHover},
        {"ButtonCheckBoxAuto", Kind::AutoCheckBox},
        {"ButtonCheckBoxAutoHI", Kind::AutoCheckBoxHover},
        {"ButtonClose", Kind::Close},
        {"ButtonMin", Kind::Min},
    };
    for (const auto& [keyword, kind] : kKinds)
        if (k == keyword)
            return kind;
    return Kind::Push;
}

bool Button::IsCheckBox() const {
    return kind_ == Kind::CheckBox || kind_ == Kind::CheckBoxHover || kind_ == Kind::AutoCheckBox ||
           kind_ == Kind::AutoCheckBoxHover;
}

void Button::Init(std::string className, std::string layoutName, Dialog* dialog, UifControl* partnerCombo) {
    Attach(std::move(className), std::move(layoutName), dialog);
    kind_ = KindOf(record_.Keyword);
    // Check boxes need eight frames because their states run from 0 to 7: 0 and 4 at rest, 2 and 6
    // under the pointer, 3 and 7 disabled, the higher of each pair for a checked box.
    frames_ = (kind_ == Kind::Frame || kind_ == Kind::PushSingle) ? 1 : IsCheckBox() ? 8 : 4;
    if (!record_.Caption.empty())
        SetText(ResolveTextId(record_.Caption));
    combo_ = partnerCombo;
    for (uint32_t* colour : {&record_.Colour1, &record_.Colour2, &record_.Colour3, &record_.Colour4})
        *colour |= 0xFF000000u;
}

void Button::SetToolTipText(const std::string& text) {
    UifControl::SetToolTipText(text);
}

bool Button::FaceTakes(UiPoint point) {
    const UiRect& rect = record_.Rect;
    uint32_t pixel = 0;
    if (record_.Value2 != 0) {
        pixel = rect.Contains(point) ? 0xFFFFFFFF : 0;
    } else {
        UiImageSize size;
        UiPainter& painter = Manager().Painter();
        if (painter.ImageSize(record_.Image, frames_, size)) {
            const UiRect placed{rect.left + faceOffset_.x, rect.top + faceOffset_.y,
                                rect.left + faceOffset_.x + size.frameWidth,
                                rect.top + faceOffset_.y + size.frameHeight};
            pixel = painter.ImagePixel(record_.Image, frames_, state_, placed, point);
        }
    }
    // The caption area widens the bounds but does not replace the opacity test: a point over the
    // caption still needs a pixel with non-zero alpha.
    return (pixel >> 24) != 0 && (rect.Contains(point) || InTextArea(point));
}

// Besides answering, this keeps the tooltip's hover up to date, and UpdateInput calls it for that
// effect alone when the button is disabled.
UifControl* Button::HitTest(UiPoint point) {
    const bool hasFace = !record_.Image.empty();
    if (visible_ && !disabled_ && (hasFace || toolTip_)) {
        if (!hasFace) {
            if (record_.Rect.Contains(point) || InTextArea(point)) {
                toolTip_->UpdateHover(true, point);
                return this;
            }
            toolTip_->UpdateHover(false, point);
            return nullptr;
        }
        if (FaceTakes(point)) {
            TellToolTip(true, point);
            if (dialog_ && dialog_->IsCovered(point, this))
                return nullptr;
            return this;
        }
        TellToolTip(false, point);
        return nullptr;
    }
    // With a tooltip and visible, only a disabled button gets here. It takes no hit, but its
    // tooltip still follows the pointer while the left button is up.
    if (toolTip_ && visible_)
        toolTip_->UpdateHover(!Manager().Snapshot().leftHeld && record_.Rect.Contains(point), point);
    return nullptr;
}

// Unlike HitTest, this answers for a disabled button too, and does not ask the dialog whether
// something covers the point.
UifControl* Button::HitTestQuiet(UiPoint point) {
    if (!visible_ || record_.Image.empty())
        return nullptr;
    return FaceTakes(point) ? this : nullptr;
}

// False means hidden, disabled or a close button just clicked; a plain miss still returns true.
bool Button::UpdateInput(UiPoint point, bool held) {
    if (!visible_ || disabled_) {
        if (toolTip_) {
            if (!held)
                HitTest(point);
            else
                toolTip_->Hide();
        }
        return false;
    }
    if (held) {
        const bool on = HitTest(point) != nullptr;
        if (on) {
            UpdateRepeatStart();
            if (dialog_)
                dialog_->CloseOtherLists(this);
        }
        if (toolTip_)
            toolTip_->Hide();
        // A held box previews the half a click would lead to: a checked one shows 1, an unchecked
        // one 5. An automatic box shows 5 either way, as a click on it never unchecks it.
        if (kind_ == Kind::CheckBox || kind_ == Kind::CheckBoxHover)
            state_ = checked_ ? 1 : 5;
        else if (kind_ == Kind::AutoCheckBox || kind_ == Kind::AutoCheckBoxHover)
            state_ = 5;
        else
            state_ = 1;
        fire_ = on && fireWhileHeld_;
        wasPressed_ = true;
        return true;
    }

    StopRepeat();
    // fire_ still has the previous update's value here, so the partner's list toggles one update
    // after the click. Moving this below the new assignment would change that timing.
    if (combo_ && fire_)
        combo_->ToggleList();
    if (!HitTest(point)) {
        fire_ = false;
        wasPressed_ = false;
        if (IsCheckBox())
            state_ = checked_ ? 4 : 0;
        else if (!checked_)
            state_ = 0;
        return true;
    }
    fire_ = Manager().Snapshot().leftReleased;
    if (fire_)
        Manager().PlayUiSound(kUiSoundClick, nullptr);
    wasPressed_ = false;
    if (fire_) {
        if (kind_ == Kind::Close) {
            if (dialog_)
                Manager().CloseDialog(dialog_->GetName());
            return false;
        }
        if (kind_ == Kind::Min && dialog_)
            dialog_->Minimize();
        // The group is cleared before this box is set; both click branches below leave an
        // automatic box checked.
        if ((kind_ == Kind::AutoCheckBox || kind_ == Kind::AutoCheckBoxHover) && dialog_)
            dialog_->UncheckRadioGroup(this);
    }
    // Drops the old hover look, so that a hover button whose pointer has moved onto the caption
    // goes back to 0.
    if (state_ == 2)
        state_ = 0;
    else if (state_ == 6)
        state_ = 4;

    const bool toggles = kind_ == Kind::Toggle || kind_ == Kind::ToggleHover || IsCheckBox();
    if (kind_ == Kind::PushHover) {
        if (!textRect_.Contains(point))
            state_ = 2;
    } else if (toggles) {
        if (!fire_) {
            switch (kind_) {
            case Kind::Toggle:
                state_ = checked_ ? 1 : 0;
                break;
            case Kind::CheckBox:
            case Kind::AutoCheckBox:
                state_ = checked_ ? 4 : 0;
                break;
            case Kind::CheckBoxHover:
            case Kind::AutoCheckBoxHover:
                state_ = checked_ ? 6 : 2;
                break;
            case Kind::ToggleHover:
                state_ = checked_ ? 1 : 2;
                break;
            default:
                break;
            }
        } else if (!checked_) {
            if (kind_ == Kind::AutoCheckBoxHover && !textRect_.Contains(point))
                state_ = 6;
            // For a plain check box the click changes only the flag, and the next update the look:
            // 5 while held, still 5 at the release with checked_ now true, then 4.
            checked_ = true;
        } else {
            if (kind_ == Kind::Toggle)
                state_ = 1;
            else if (kind_ == Kind::ToggleHover)
                state_ = 2;
            checked_ = kind_ == Kind::AutoCheckBox || kind_ == Kind::AutoCheckBoxHover;
        }
    } else {
        state_ = 0;
    }
    return true;
}

bool Button::FireHandler(UiHandler handler) {
    if (disabled_)
        return false;
    if (alwaysFire_ || repeating_)
        fire_ = true;
    if (!fire_)
        return false;
    if (repeating_) {
        // Zero means no stamp, so the low bit is forced on to keep a real time from reading as
        // none, at a cost of at most one millisecond.
        const uint32_t now = plat::Clock::Millis() | 1u;
        if (repeatStamp_ == 0)
            repeatStamp_ = now;
        // The first call only stamps the time and returns true without running the handler.
        // Unsigned subtraction survives the clock's wrap: stamp 0xFFFFFFFF and now 101 give 102,
        // which passes an interval of 100.
        if (now - repeatStamp_ <= repeatInterval_)
            return true;
        repeatStamp_ = 0;
    }
    if (handler)
        handler(this);
    if (!dialog_)
        return true;
    Dialog* owner = Manager().FindDialog(className_);
    if (!owner)
        return true;
    OpenLayoutAndHideToolTip();
    return true;
}

void Button::MoveBy(int32_t dx, int32_t dy) {
    record_.Rect.Offset(dx, dy);
    if (!iconRect_.IsEmpty())
        iconRect_.Offset(dx, dy);
    // The caption's area goes with the button.
    textRect_.Offset(dx, dy);
}

void Button::Enable() {
    disabled_ = false;
    state_ = 0;
}

void Button::Disable() {
    disabled_ = true;
    // A check box shows whether it is checked by its disabled look too. By
    // the checked flag, not the state: the state of one already disabled
    // (3) would turn an unchecked box into a checked one on a second call,
    // as the windows that disable their buttons each frame make.
    state_ = IsCheckBox() && checked_ ? 7 : 3;
}

// Works from Rect as it stands, so after a change of Rect other than MoveBy the area follows only
// with a new call. A check box with its right edge at 26 and a text 40 wide gets an area from 31
// to 71.
void Button::SetText(const std::string& text) {
    caption_ = text;
    UiPainter& painter = Manager().Painter();
    textHeight_ = painter.TextHeight(record_.Font);
    textWidth_ = painter.TextWidth(record_.Font, caption_);
    const UiRect& r = record_.Rect;
    const int32_t cy = r.top + r.Height() / 2;
    if (IsCheckBox()) {
        textRect_ = {r.right + 5, cy - textHeight_ / 2, r.right + textWidth_ + 5, cy + textHeight_ / 2};
    } else {
        const int32_t cx = r.left + r.Width() / 2;
        textRect_ = {cx - textWidth_ / 2, cy - textHeight_ / 2, cx + textWidth_ / 2, cy + textHeight_ / 2};
    }
}

void Button::PlaceIcon(UiPoint at) {
    UiImageSize size;
    if (!dialog_ || !Manager().Painter().ImageSize(icon_, iconFrames_, size))
        return;
    const UiPoint origin = dialog_->GetPosition();
    iconRect_ = {origin.x + at.x, origin.y + at.y, origin.x + at.x + size.frameWidth,
                 origin.y + at.y + size.frameHeight};
    // Without a face the icon's area becomes the button's own: a dialog at (100, 50), an icon at
    // (10, 20) and a 32 by 32 frame give 110, 70, 142, 102.
    if (record_.Image.empty())
        record_.Rect = iconRect_;
}

uint32_t Button::GetTextColour(int32_t n) const {
    switch (n) {
    case 0:
        return record_.Colour1;
    case 1:
        return record_.Colour2;
    case 2:
        return record_.Colour3;
    case 3:
        return record_.Colour4;
    default:
        return 0;
    }
}

// Stored as given, without the full alpha that Init forces. Draw ANDs it with colour_, so a zero
// alpha byte here makes the drawn alpha zero.
void Button::SetTextColour(int32_t n, uint32_t colour) {
    switch (n) {
    case 0:
        record_.Colour1 = colour;
        break;
    case 1:
        record_.Colour2 = colour;
        break;
    case 2:
        record_.Colour3 = colour;
        break;
    case 3:
        record_.Colour4 = colour;
        break;
    default:
        break;
    }
}

uint32_t Button::CaptionColour() const {
    switch (state_) {
    case 0:
        return record_.Colour1;
    case 1:
    case 5:
        return record_.Colour2;
    case 3:
        return record_.Colour4;
    default:
        return record_.Colour3;
    }
}

void Button::Draw(int32_t layer) {
    if (!visible_ || !dialog_)
        return;
    layer = LayerFor(layer);
    UiPainter& painter = Manager().Painter();
    // For these two kinds 2 is the look in an inactive dialog, not a hover look; only the pressed
    // look 1 is left alone.
    if ((kind_ == Kind::Close || kind_ == Kind::Min) && state_ != 1)
        state_ = dialogActive_ ? 0 : 2;
    const UiRect& r = record_.Rect;
    const uint32_t colour = colour_ & colourMask_;
    UiImageSize face;
    if (!record_.Image.empty() && painter.ImageSize(record_.Image, frames_, face)) {
        if (!DrawTiledImage(painter, layer, frames_, face, colour)) {
            const int32_t left = r.left + faceOffset_.x, top = r.top + faceOffset_.y;
            const UiRect target = kind_ == Kind::Frame
                                      ? UiRect{left, top, left + face.frameWidth, top + face.frameHeight}
                                      : UiRect{left, top, left + r.Width(), top + r.Height()};
            painter.DrawImageFrame(layer, record_.Image, frames_, state_, target, colour);
        }
    }
    const bool iconDrawn = !icon_.empty() && iconShown_;
    if (iconDrawn) {
        UiRect target = r;
        target.bottom = std::min(target.bottom, target.top + r.Width());
        // A frame count never set (0) is drawn as one frame. The mask for a disabled button turns
        // an alpha of 0xFF into 0x40.
        painter.DrawImageFrame(layer, icon_, iconFrames_ < 1 ? 1 : iconFrames_, 0, target,
                               disabled_ ? colour_ & 0x40FFFFFF : colour_);
    }
    if (!caption_.empty() && !(iconDrawn && iconReplacesCaption_)) {
        const int32_t width = painter.TextWidth(record_.Font, caption_);
        const int32_t height = painter.TextHeight(record_.Font);
        const int32_t top = r.top + r.Height() / 2 - height / 2;
        int32_t left = r.left + r.Width() / 2 - width / 2;
        if (record_.Rect2.left != 0)
            left = r.left + record_.Rect2.left + record_.Rect2.Width() + 5;
        // Values 0 to 2 override the place worked out from Rect2, which therefore holds only for
        // another Value1.
        if (record_.Value1 == 0)
            left = r.left;
        else if (record_.Value1 == 1)
            left = r.left + r.Width() / 2 - width / 2;
        else if (record_.Value1 == 2)
            left = r.right - width;
        // Value3 is an inset from the aligned edge, so it is subtracted on the right: right edge
        // 200, width 50 and inset 8 put the text at 142.
        const int32_t x = record_.Value1 == 2 ? left - record_.Value3 : left + record_.Value3;
        painter.DrawText(layer, record_.Font, {x, top + record_.Value4}, CaptionColour() & colour_, caption_);
    }
}
