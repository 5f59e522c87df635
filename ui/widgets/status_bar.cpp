/*
 * Turns a percentage into the length of a drawn bar. Init reads the layout record and picks the
 * direction; Layout, put off until the first SetPercent, UpdateInput or visible Draw, works out
 * the pixels for one percent and empties the fill. SetPercent then moves one edge of the fill, and
 * Draw paints the background, the fill and, for "StatusBarP", the caption over them. The pointer
 * affects only the tooltip.
 */
#include "ui/widgets/status_bar.h"

#include "ui/dialog_manager.h"

#include <algorithm>

void StatusBar::Init(std::string className, std::string layoutName, Dialog* dialog) {
    Attach(std::move(className), std::move(layoutName), dialog);
    vertical_ = record_.Rect.Width() < record_.Rect.Height();
    if (record_.Keyword == "StatusBarP")
        caption_ = "0%";
    if (!record_.Caption.empty())
        caption_ = ResolveTextId(record_.Caption);
}

void StatusBar::Layout() {
    layoutPending_ = false;
    bar_ = record_.Rect;
    scale_ = float(vertical_ ? bar_.Height() : bar_.Width()) / 100.0f;
    // A horizontal fill starts at the left edge and a vertical one at the top, with no length
    // along the bar but its full size across it.
    fill_ = vertical_ ? UiRect{bar_.left, bar_.top, bar_.right, bar_.top}
                      : UiRect{bar_.left, bar_.top, bar_.left, bar_.bottom};
}

void StatusBar::SetPercent(int32_t value) {
    // The pending layout has to run first: coming later, it would empty the fill set here.
    if (layoutPending_)
        Layout();
    if (value > 100)
        return;
    value = std::max(value, 0);
    // The product in double precision, as the scale stands a little below
    // its decimal value: 113 pixels at 100 fill 112.
    const int32_t length = int32_t(double(value) * double(scale_));
    // With a bar 200 pixels wide the scale is 2, so 40 gives a fill of 80 pixels; min keeps the
    // fill within the bar.
    if (vertical_)
        fill_.bottom = std::min(fill_.top + length, bar_.bottom);
    else
        fill_.right = std::min(fill_.left + length, bar_.right);
    caption_ = std::to_string(value) + "%";
}

void StatusBar::SetText(const std::string& text) {
    caption_ = text;
    UiPainter& painter = Manager().Painter();
    const int32_t w = painter.TextWidth(record_.Font, text), h = painter.TextHeight(record_.Font);
    const UiRect& r = record_.Rect;
    const int32_t cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
    // The far edges add the whole w and h, so halving an odd size loses no pixel: w 7 around cx 50
    // runs from 47 to 54.
    textRect_ = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
}

UifControl* StatusBar::HitTest(UiPoint point) {
    if (toolTip_) {
        UiImageSize size;
        UiPainter& painter = Manager().Painter();
        bool on = false;
        if (record_.Rect.Contains(point) && painter.ImageSize(record_.Image, 1, size)) {
            const UiRect placed{record_.Rect.left, record_.Rect.top, record_.Rect.left + size.frameWidth,
                                record_.Rect.top + size.frameHeight};
            // The top byte is the pixel's alpha, so the tooltip follows the image's shape and
            // ignores its clear parts.
            on = (painter.ImagePixel(record_.Image, 1, 0, placed, point) >> 24) != 0;
        }
        toolTip_->UpdateHover(on, point);
    }
    return nullptr;
}

bool StatusBar::UpdateInput(UiPoint point, bool held) {
    if (layoutPending_)
        Layout();
    if (toolTip_ && held && record_.Rect.Contains(point))
        toolTip_->Hide();
    return visible_;
}

bool StatusBar::FireHandler(UiHandler handler) {
    if (handler)
        handler(this);
    return true;
}

void StatusBar::MoveBy(int32_t dx, int32_t dy) {
    record_.Rect.Offset(dx, dy);
    bar_.Offset(dx, dy);
    fill_.Offset(dx, dy);
}

void StatusBar::Draw(int32_t layer) {
    if (!visible_ || !dialog_)
        return;
    if (layoutPending_)
        Layout();
    layer = LayerFor(layer);
    UiPainter& painter = Manager().Painter();
    painter.DrawImageFrame(layer, record_.Image, 1, 0, bar_, colour_);
    const bool hasLength = vertical_ ? fill_.top != fill_.bottom : fill_.left != fill_.right;
    if (!record_.Image2.empty() && hasLength)
        painter.DrawImageFrame(layer, record_.Image2, 1, 0, fill_, colour_);
    if (record_.Keyword == "StatusBarP" && fill_.left != fill_.right) {
        const int32_t w = painter.TextWidth(record_.Font, caption_), h = painter.TextHeight(record_.Font);
        const UiPoint at{bar_.left + bar_.Width() / 2 - w / 2 + record_.Value3,
                         bar_.top + bar_.Height() / 2 - h / 2 + record_.Value4};
        painter.DrawText(layer, record_.Font, at, (record_.Colour1 & 0xFFFFFF) | (colour_ & 0xFF000000),
                         caption_);
    }
}
