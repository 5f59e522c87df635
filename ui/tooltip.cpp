/*
 * Times the hover, places the box and draws its background and text. SetText measures the raw text
 * into columns and rows; UpdateHover waits for the delay and has Position turn those counts into
 * box_. Draw resolves a text id, measures again with font switches honoured and stores the new
 * figures, but leaves box_ alone, so a changed size reaches the box at the next Position.
 */
#include "ui/tooltip.h"

#include "platform/clock.h"
#include "ui/control.h"
#include "ui/dialog_manager.h"

#include <charconv>
#include <vector>

namespace {

// Tells Draw whether to look the text up as an id: a sign, a space or an empty text makes it plain
// text.
bool IsDigitsOnly(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The lines of a text: split at line feeds, the last running to the end;
// an empty text has none.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a", as start then equals the size.
    // The pieces are views into the text, which must outlive them.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

bool ParseFontSwitch(std::string_view line, int32_t& font, std::string_view& rest) {
    constexpr std::string_view kStart = "\font(";
    if (line.substr(0, kStart.size()) != kStart)
        return false;
    const size_t close = line.find(')', kStart.size());
    if (close == std::string_view::npos)
        return false;
    const std::string_view inside = line.substr(kStart.size(), close - kStart.size());
    const size_t comma = inside.find(',');
    // Something must stand on both sides of the comma: "3,0" passes, "3," and ",0" do not. What
    // follows the comma is never read.
    if (comma == std::string_view::npos || comma == 0 || comma + 1 >= inside.size())
        return false;
    int32_t value = 0;
    const std::string_view number = inside.substr(0, comma);
    // The whole number must be consumed, so "3x" is refused. The outputs are written only after
    // this check, so on failure the caller keeps its font and line.
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || ptr != number.data() + number.size())
        return false;
    font = value;
    rest = line.substr(close + 1);
    return true;
}

void ToolTip::SetText(UifControl* owner, const std::string& text, const std::string* image,
                      uint32_t textColour) {
    // Draw reads the colour through this bare pointer, so the owner must still exist whenever the
    // tooltip is drawn. A null image keeps the earlier one.
    owner_ = owner;
    if (image)
        image_ = *image;
    LayoutText(text);
    textColour_ = textColour;
}

// Measures line by line, starting in the given font, and hands back in it the font of the first
// switch, if one was found. textWidth is taken over the whole text in the starting font, switches
// included.
ToolTip::Layout ToolTip::Measure(const std::string& text, int32_t& font, bool withSwitches) const {
    UiPainter& painter = manager_.Painter();
    Layout layout;
    layout.textWidth = painter.TextWidth(font, text);
    layout.lineHeight = painter.TextHeight(font);
    int32_t firstSwitched = -1;
    for (std::string_view line : SplitLines(text)) {
        int32_t lineFont = font;
        std::string_view rest;
        if (withSwitches && ParseFontSwitch(line, lineFont, rest)) {
            line = rest;
            // A switch holds for the following lines too, until another one replaces it.
            font = lineFont;
            if (firstSwitched < 0)
                firstSwitched = lineFont;
        }
        const int32_t width = painter.TextWidth(font, line);
        layout.widest = std::max(layout.widest, width);
        layout.columns = std::max(layout.columns, width);
        layout.totalHeight += painter.TextHeight(font);
        ++layout.rows;
        ++layout.lines;
    }
    if (firstSwitched >= 0)
        font = firstSwitched;
    // Pixels become 6-pixel cells: a widest line of 100 gives (100 + 2) / 6 = 17 columns.
    if (layout.columns > 0)
        layout.columns = (layout.columns + 2) / kCell;
    // Three lines of 14 pixels give 42 / 6 - 1 = 6 inner rows, the border adding two more; a
    // single line keeps its one row. Switched fonts can differ in height, so the summed height is
    // used then.
    if (layout.rows > 1) {
        int32_t rows = layout.lineHeight * layout.rows / kCell;
        if (withSwitches && layout.totalHeight != 0)
            rows = layout.totalHeight / kCell;
        layout.rows = std::max(rows - 1, 0);
    }
    return layout;
}

void ToolTip::TakeLayout(const Layout& layout) {
    columns_ = layout.columns;
    rows_ = layout.rows;
    lineCount_ = layout.lines;
    textWidth_ = layout.textWidth;
    lineHeight_ = layout.lineHeight;
}

void ToolTip::LayoutText(const std::string& text) {
    text_ = text;
    int32_t font = font_;
    const Layout layout = Measure(text, font, false);
    TakeLayout(layout);
}

void ToolTip::UpdateHover(bool hovered, UiPoint point) {
    // A held left button freezes everything: a shown box stays where it is, and a running wait
    // keeps its start.
    if (hovered && manager_.Mouse().IsLeftButtonDown())
        return;
    if (!hovered) {
        Hide();
        return;
    }
    if (state_ == kShown) {
        Position(point);
        return;
    }
    // Zero marks no wait running, so a wait never starts at time 0.
    const uint32_t now = plat::Clock::Millis() | 1u;
    if (hoverStamp_ == 0)
        hoverStamp_ = now;
    // The unsigned difference stays right when the counter wraps. The wait must exceed the delay:
    // with a stamp of 1001 and a delay of 500, 1501 still waits and 1503 shows the box.
    if (now - hoverStamp_ <= delay_)
        return;
    Position(point);
    hoverStamp_ = 0;
    state_ = kShown;
}

void ToolTip::Hide() {
    state_ = kHidden;
    hoverStamp_ = 0;
}

void ToolTip::Position(UiPoint point) {
    const UiRect& screen = manager_.GetUiScreenRect();
    // One border cell is added on each side: 17 columns make 17 * 6 + 12 = 114 pixels.
    const int32_t width = columns_ * kCell + 2 * kCell;
    const int32_t height = rows_ * kCell + 2 * kCell;
    // Below the mouse if the box fits, else ending at it: with a screen height of 600 and a box of
    // 48, y 532 gives top 552, but y 533 gives 485.
    const int32_t top = point.y + 20 <= screen.Height() - height ? point.y + 20 : point.y - height;
    const int32_t offset = manager_.Mouse().GetCursorOffset();
    const int32_t left =
        point.x + offset <= screen.Width() - width ? point.x + offset : screen.Width() - width;
    box_ = {left, top, left + width, top + height};
}

void ToolTip::GetPlacement(UiPoint& corner, UiPoint& centre) const {
    corner = {box_.left, box_.top};
    centre = {box_.left + box_.Width() / 2 - textWidth_ / 2, box_.top + box_.Height() / 2 - lineHeight_ / 2};
}

void ToolTip::Draw(int32_t layer) {
    if (state_ != kShown || text_.empty())
        return;
    UiPainter& painter = manager_.Painter();
    // text_ keeps the id, so the lookup is repeated at each draw.
    const std::string text = IsDigitsOnly(text_) ? ResolveToolTipId(text_) : text_;
    int32_t font = font_;
    const Layout layout = Measure(text, font, true);
    TakeLayout(layout);
    const bool systemFonts = painter.UsesSystemFonts();
    const int32_t totalHeight = layout.totalHeight + (systemFonts ? 6 : 0);
    const uint32_t colour = owner_ ? owner_->GetColour() : 0xFFFFFFFF;

    if (!image_.empty()) {
        UiImageSize cell;
        if (painter.ImageSize(image_, 9, cell)) {
            int32_t y = box_.top;
            // Draws a left edge, columns_ middles and a right edge, then steps down one cell.
            // Frames 0 to 2 form the top, 3 to 5 each inner row and 6 to 8 the bottom.
            auto row = [&](int32_t first) {
                int32_t x = box_.left;
                painter.DrawImageFrame(layer, image_, 9, first,
                                       {x, y, x + cell.frameWidth, y + cell.frameHeight}, colour);
                x += kCell;
                for (int32_t c = 0; c < columns_; ++c, x += kCell)
                    painter.DrawImageFrame(layer, image_, 9, first + 1,
                                           {x, y, x + cell.frameWidth, y + cell.frameHeight}, colour);
                painter.DrawImageFrame(layer, image_, 9, first + 2,
                                       {x, y, x + cell.frameWidth, y + cell.frameHeight}, colour);
                y += kCell;
            };
            row(0);
            for (int32_t r = 0; r < rows_; ++r)
                row(3);
            row(6);
        }
    }

    const int32_t blockWidth = layout.widest;
    const int32_t blockHeight = totalHeight != 0 ? totalHeight : layout.lines * layout.lineHeight;
    // The block is centred by its widest line, and every line starts at this same x.
    const int32_t startX = box_.left + box_.Width() / 2 - blockWidth / 2;
    // For a box at 100, 48 high, with 42 pixels of text, bitmap fonts start at 100 + 24 - 21 - 1 =
    // 102 and system fonts at 100 + 24 - 24 - 1 + 4 = 103.
    int32_t y = box_.top + box_.Height() / 2 - blockHeight / 2 - 1 + (systemFonts ? 4 : 0);
    // The text takes its alpha from the owner, so it fades along with it.
    const uint32_t textColour = (textColour_ & 0xFFFFFF) | (colour & 0xFF000000);
    int32_t lineFont = font_;
    for (std::string_view line : SplitLines(text)) {
        std::string_view rest;
        if (ParseFontSwitch(line, lineFont, rest))
            line = rest;
        painter.DrawText(layer, lineFont, {startX, y}, textColour, line);
        y += painter.TextHeight(lineFont);
    }
    // Stored only now, because the loop above has to start from the old font, as Measure did.
    font_ = font;
}
