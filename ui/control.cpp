/*
 * Gives widgets their shared steps for captions, tooltips, tiled images, auto-repeat and firing.
 * Input code sets fire_; FireHandler passes it to FireWhenArmed, which runs the bound handler,
 * then opens the layout named in the record and hides the tooltip. Tooltip and layout work goes
 * through the owning dialog to its manager, so Attach has to come first. Caption and tooltip ids
 * become texts by the number they start with.
 */
#include "ui/control.h"

#include "data/text_tables.h"
#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"

#include <algorithm>
#include <charconv>

namespace {

// The number the text starts with (0 without digits), as a 32-bit number.
int32_t LeadingNumber(const std::string& text) {
    int32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    // Digits too large for 32 bits also count as 0, because from_chars reports them as an error.
    if (std::from_chars(begin, end, value).ec != std::errc())
        value = 0;
    return value;
}

} // namespace

void UifControl::Attach(std::string className, std::string layoutName, Dialog* dialog) {
    className_ = std::move(className);
    layoutName_ = std::move(layoutName);
    dialog_ = dialog;
    if (!record_.ToolTipText.empty())
        SetToolTipText(record_.ToolTipText);
}

void UifControl::ResolveCaption() {
    // A caption that does not start with a digit becomes empty here, so this must not run again on
    // a resolved text.
    if (!record_.Caption.empty())
        record_.Caption = ResolveTextId(record_.Caption);
}

DialogManager& UifControl::Manager() const {
    return dialog_->Manager();
}

void UifControl::TellToolTip(bool hovered, UiPoint point) {
    if (toolTip_)
        toolTip_->UpdateHover(hovered, point);
}

bool UifControl::DrawTiledImage(UiPainter& painter, int32_t layer, int32_t frames, const UiImageSize& face,
                                uint32_t colour) const {
    const UiRect& r = record_.Rect;
    if (!tileImage_ || face.frameWidth <= 0 || face.frameHeight <= 0 || face.frameWidth >= r.Width() ||
        face.frameHeight >= r.Height())
        return false;
    for (int32_t y = r.top; y < r.bottom; y += face.frameHeight) {
        const int32_t h = std::min(face.frameHeight, r.bottom - y);
        for (int32_t x = r.left; x < r.right; x += face.frameWidth) {
            // The last column and row are cut to the widget: at width 100 with frames of 40,
            // columns start at 0, 40 and 80 and the last is 20 wide.
            const int32_t w = std::min(face.frameWidth, r.right - x);
            painter.DrawImageRegion(layer, record_.Image, frames, {x, y, x + w, y + h}, {0, 0, w, h}, colour);
        }
    }
    return true;
}

UiRect UifControl::CentredTextRect(const std::string& text) const {
    UiPainter& painter = Manager().Painter();
    const int32_t w = painter.TextWidth(record_.Font, text), h = painter.TextHeight(record_.Font);
    const UiRect& r = record_.Rect;
    const int32_t left = r.left + r.Width() / 2 - w / 2, top = r.top + r.Height() / 2 - h / 2;
    return {left, top, left + w, top + h};
}

bool UifControl::FireHandler(UiHandler handler) {
    // Only fire_ arms this version; alwaysFire_ and repeating_, which IsFiring also counts, do
    // not.
    return FireWhenArmed(handler, fire_);
}

bool UifControl::FireWhenArmed(UiHandler handler, bool armed, bool tipOnly) {
    if (disabled_ || !armed)
        return false;
    // With a null handler the later steps still run. The handler must not destroy the widget,
    // whose members are read afterwards.
    if (handler)
        handler(this);
    if (!tipOnly)
        OpenLayoutAndHideToolTip();
    else if (toolTip_)
        toolTip_->Hide();
    return true;
}

void UifControl::OpenLayoutAndHideToolTip() {
    if (!record_.OpenLayout.empty() && dialog_) {
        UpdateInput({0, 0}, false);
        // Copied: loading may change the widget's record.
        const std::string layout = record_.OpenLayout;
        DialogManager& manager = Manager();
        if (manager.LoadLayout(layout))
            manager.OpenDialog(layout);
    }
    if (toolTip_)
        toolTip_->Hide();
}

void UifControl::DrawToolTip(int32_t layer) {
    if (toolTip_ && toolTip_->GetState() == ToolTip::kShown)
        toolTip_->Draw(layer);
}

void UifControl::SetToolTipText(const std::string& text) {
    record_.ToolTipText = text;
    if (text.empty()) {
        toolTip_.reset();
        return;
    }
    // Without a dialog the text only waits in the record; a later Attach builds the tooltip from
    // it.
    if (!dialog_)
        return;
    if (!toolTip_)
        toolTip_ = std::make_unique<ToolTip>(Manager());
    toolTip_->SetText(this, text, &record_.ToolTipImage, record_.ToolTipValue);
}

bool UifControl::GetToolTipPlacement(UiPoint& corner, UiPoint& centre) const {
    if (!toolTip_) {
        corner = centre = {};
        return false;
    }
    toolTip_->GetPlacement(corner, centre);
    return true;
}

void UifControl::ResetToolTip() {
    if (toolTip_)
        toolTip_->UpdateHover(false, {0, 0});
}

void UifControl::UpdateRepeatStart() {
    if (repeating_ || repeatDelay_ == 0 || repeatInterval_ == 0)
        return;
    const uint32_t now = plat::Clock::Millis();
    // A stamp of 0 means no press is being timed, so the first call only notes the time.
    if (repeatStamp_ == 0) {
        repeatStamp_ = now;
        return;
    }
    // Unsigned subtraction stays right when the clock wraps. With stamp 1000 and delay 500, repeat
    // can start at 1501 but not at 1500.
    if (now - repeatStamp_ > repeatDelay_) {
        repeating_ = true;
        repeatStamp_ = 0;
    }
}

std::string ResolveTextId(const std::string& caption) {
    if (caption.empty() || caption[0] < '0' || caption[0] > '9')
        return {};
    return TextTables::GetIT1(LeadingNumber(caption));
}

std::string ResolveToolTipId(const std::string& text) {
    // No digit check here: a text without digits asks for number 0.
    std::string resolved = TextTables::GetTT(LeadingNumber(text));
    return resolved.empty() ? "???" : resolved;
}
