/*
 * Keeps rows as copies of layout records with their own texts and images, and turns the mouse into
 * hover, selection, scrolling and a handler call. rows_ can hold more entries than rowCount_,
 * because the places from the layout stay when empty; rows beyond them get rectangles derived from
 * the last ones. Drawing and hit tests look at firstVisible_ up to but not including lastVisible_,
 * and RowScreenRect shifts the unscrolled rectangles. FindRow sets hoverRow_, from which
 * UpdateInput sets row states, selectedRow_ and fire_, and FireHandler acts on the last. Row
 * states are 1 for selected, 2 for hovered and 3 for disabled.
 */
#include "ui/widgets/list_box.h"

#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/scroll_bar.h"
#include "world/data_text.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The row takes the images that the content gives; one not given stays.
void TakeGivenImages(ListBoxRow& row, const ListRowTexts& content) {
    if (!content.image1.empty())
        row.image1 = content.image1;
    if (!content.image2.empty())
        row.image2 = content.image2;
    if (!content.image3.empty())
        row.image3 = content.image3;
}

bool EndsWithHI(const std::string& keyword) {
    // The size is tested first because size() - 2 would wrap round for a shorter keyword.
    return keyword.size() >= 2 && keyword.compare(keyword.size() - 2, 2, "HI") == 0;
}

bool TextContains(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos;
}

bool IsTextAndIconKeyword(const std::string& k) {
    return k == "ListBoxTextAndIcon" || k == "ListBoxTextAndIconHI" || k == "ListBoxADVTextAndIcon" ||
           k == "ListBoxADVTextAndIconHI";
}

bool IsTextKind(const std::string& k) {
    return k == "ListBoxText" || k == "ListBoxTextHI" || k == "ListBoxADVText" || k == "ListBoxADVTextHI";
}

bool IsIconOnlyKind(const std::string& k) {
    return k == "ListBoxIcon" || k == "ListBoxIconHI" || k == "ListBoxADVIcon" || k == "ListBoxADVIconHI";
}

// The text's first line as it fits in width: whole characters kept from
// the start, "..." after them when some had to go.
std::string CutToWidth(UiPainter& painter, int32_t font, std::string_view text, int32_t width) {
    std::string line(text.substr(0, text.find('\n')));
    if (painter.TextWidth(font, line) <= width)
        return line;
    constexpr std::string_view kMark = "...";
    // With characters and dots 10 wide and a width of 75, "Iron sword" loses letters down to "Iron
    // ", then the space, and "Iron..." fits with 70. If nothing fits, the loop ends with an empty
    // line and the mark alone is returned.
    while (!line.empty()) {
        // A UTF-8 character goes with its continuation bytes.
        while (!line.empty() && (uint8_t(line.back()) & 0xC0) == 0x80)
            line.pop_back();
        if (!line.empty())
            line.pop_back();
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (painter.TextWidth(font, line + std::string(kMark)) <= width)
            break;
    }
    return line + std::string(kMark);
}

} // namespace

// Called once for each layout record of the list. A call adds one empty place and widens the page
// by one; rowCount_ stays, as the place holds no content yet. The first call also fixes the
// direction, alignment and scroll bar.
void ListBox::InitFromLayout(bool first, std::string className, std::string layoutName, Dialog* dialog,
                             const UifLayoutRecord& record, ScrollBar* scrollBar) {
    ListBoxRow row;
    row.record = record;
    if (!record.Image.empty())
        row.image1 = record.Image;
    if (!record.Image2.empty())
        row.image2 = record.Image2;
    ++lastVisible_;
    ++pageRows_;
    ++slotRows_;
    imageSetParam_ = 4;
    if (IsTextAndIconKeyword(record.Keyword))
        textAndIcon_ = true;
    rows_.push_back(std::move(row));
    if (first) {
        record_ = record;
        Attach(std::move(className), std::move(layoutName), dialog);
        // Value2 has two uses: 1 makes the list horizontal, and a value above 1 keeps it vertical
        // and is the distance between text lines.
        vertical_ = record.Value2 != 1;
        if (record.Value2 > 1)
            lineSpacing_ = record.Value2;
        if (record.Value1 >= 0 && record.Value1 <= 2)
            alignment_ = record.Value1;
        scrollBar_ = scrollBar;
    }
    // The gap comes from the first two places: a bottom of 120 and a next top of 124 give 4.
    if (rows_.size() >= 2 && rowGap_ == 0) {
        const UiRect& a = rows_[0].record.Rect;
        const UiRect& b = rows_[1].record.Rect;
        rowGap_ = vertical_ ? b.top - a.bottom : b.left - a.right;
    }
    dialog_ = dialog;
}

// The buttons fill the two places in the order of the calls, and a third is not kept. Draw reads
// the second one to see whether the rows reach under it.
void ListBox::AttachScrollControl(UifControl* button, ScrollBar* bar) {
    if (!scrollButtons_[0])
        scrollButtons_[0] = button;
    else if (!scrollButtons_[1])
        scrollButtons_[1] = button;
    if (!scrollBar_)
        scrollBar_ = bar;
}

const UifLayoutRecord& ListBox::GetLayoutRecord() const {
    return rows_.empty() ? record_ : rows_[0].record;
}

void ListBox::RefreshScrollBar() {
    if (scrollBar_)
        scrollBar_->Refresh();
}

// Takes one display line off the front of rest, so the caller can repeat it until rest is empty. A
// line break ends the line and is consumed, which makes an empty line for two breaks in a row.
std::string ListBox::TakeLine(std::string& rest, int32_t width, int32_t font) {
    UiPainter& painter = Manager().Painter();
    const int32_t usable = width - 32;
    std::string line;
    int32_t lineWidth = 0;
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == '\n') {
            ++i;
            break;
        }
        const size_t end = rest.find_first_of(" \n", i);
        const size_t wordEnd = end == std::string::npos ? rest.size() : end;
        const bool spaceFollows = wordEnd < rest.size() && rest[wordEnd] == ' ';
        // The space after a word is taken and measured with it, so the next line does not start
        // with that space.
        const std::string word = rest.substr(i, wordEnd - i + (spaceFollows ? 1 : 0));
        const int32_t wordWidth = painter.TextWidth(font, word);
        // A row 132 wide leaves 100: words of 40 and 50 go in, and one of 20 is left in rest for
        // the next call.
        if (lineWidth + wordWidth < usable) {
            line += word;
            lineWidth += wordWidth;
            i = wordEnd + (spaceFollows ? 1 : 0);
            continue;
        }
        if (!line.empty())
            break;
        // One word wider than the row: cut between characters, taking at
        // least one so that even a very narrow row makes progress.
        size_t taken = 0;
        while (i + taken < wordEnd &&
               (taken == 0 || painter.TextWidth(font, rest.substr(i, taken + 1)) < usable))
            ++taken;
        line = rest.substr(i, taken);
        i += taken;
        break;
    }
    rest.erase(0, i);
    return line;
}

// A new row is a copy of a place or of the last row, so a list without rows has no pattern and
// ignores the call. After each added row the list goes back to its top.
void ListBox::AddRow(const ListRowTexts& content) {
    if (rows_.empty())
        return;
    // A wrapped row breaks its lines where the text says "\n".
    std::string rest = wrapText_ ? WithLineBreaks(content.text) : content.text;
    // The body runs before the test, so an empty text still makes a row.
    do {
        ListBoxRow target;
        // Within the page the place keeps its own rectangle and record. Beyond it the last row is
        // the pattern and its rectangle moves one row on.
        if (rowCount_ < pageRows_ && size_t(rowCount_) < rows_.size()) {
            target = rows_[size_t(rowCount_)];
        } else {
            target = rows_.back();
            target.record.Rect = NextRowRect();
            target.state = 0;
        }
        if (content.font != 0)
            target.record.Font = content.font;
        std::string line;
        if (wrapText_) {
            line = TakeLine(rest, target.record.Rect.Width(), target.record.Font);
        } else {
            line = rest;
            rest.clear();
        }
        const std::string& punctuation = Manager().GetUiPunctuation();
        // A line that starts with one of the manager's punctuation marks gives it to the row
        // above: "Hello" and ", you" become "Hello," and " you". rowCount_ has not grown yet, so
        // the row above is rowCount_ - 1.
        if (wrapText_ && rowCount_ >= 2 && !line.empty() && punctuation.find(line[0]) != std::string::npos) {
            rows_[size_t(rowCount_ - 1)].text += line[0];
            line.erase(0, 1);
        }
        target.text = line;
        target.text2 = content.text2;
        target.tint = content.tint;
        // An empty background name keeps the place's background, while the other two images are
        // replaced even by empty names, so no icon carries over from the copied row.
        if (!content.image1.empty())
            target.image1 = content.image1;
        target.image2 = content.image2;
        target.image3 = content.image3;
        if (rowCount_ < pageRows_ && size_t(rowCount_) < rows_.size())
            rows_[size_t(rowCount_)] = std::move(target);
        else
            rows_.push_back(std::move(target));
        ++rowCount_;
        RefreshScrollBar();
        SetFirstVisibleRow(0);
    } while (wrapText_ && !rest.empty());
}

// Moves the last rectangle on by its own size and by the gap between the last two. Rows at 116 to
// 136 and 140 to 160 give 164 to 184. There must be at least one row.
UiRect ListBox::NextRowRect() const {
    UiRect r = rows_.back().record.Rect;
    if (vertical_)
        r.Offset(0, r.Height());
    else
        r.Offset(r.Width(), 0);
    if (rows_.size() >= 2) {
        const UiRect& last = rows_[rows_.size() - 1].record.Rect;
        const UiRect& before = rows_[rows_.size() - 2].record.Rect;
        if (vertical_)
            r.Offset(0, last.top - before.bottom);
        else
            r.Offset(last.left - before.right, 0);
    }
    return r;
}

// Adds one row without wrapping and leaves the scroll position alone, unlike AddRow. Font,
// colours, handler and images not given continue from the last row that has content, or from row 0
// if none has.
void ListBox::AppendRow(const ListRowTexts& content) {
    if (rows_.empty())
        return;
    size_t source = 0;
    // The index is tested before it is lowered, so the unsigned counter visits 0 and then stops.
    for (size_t i = std::min(size_t(rowCount_), rows_.size()); i-- > 0;) {
        if (rows_[i].HasContent()) {
            source = i;
            break;
        }
    }
    const bool inSlot = rowCount_ < pageRows_ && size_t(rowCount_) < rows_.size();
    ListBoxRow row = rows_[source];
    // NextRowRect reads the end of rows_, so it must be called before the new row is pushed.
    row.record.Rect = inSlot ? rows_[size_t(rowCount_)].record.Rect : NextRowRect();
    row.state = 0;
    if (content.font != 0)
        row.record.Font = content.font;
    row.text = content.text;
    row.text2 = content.text2;
    row.tint = content.tint;
    TakeGivenImages(row, content);
    if (inSlot)
        rows_[size_t(rowCount_)] = std::move(row);
    else
        rows_.push_back(std::move(row));
    ++rowCount_;
    RefreshScrollBar();
}

void ListBox::AddSlot(const std::string& keyword, const std::string& handler, const UiRect& rect,
                      const std::string& text, const std::string& image1, const std::string& image2,
                      bool vertical, int32_t lastVisibleRow) {
    ListBoxRow row;
    // Fonts, colours and the like come from row 0, but its images and the layout it opens do not
    // pass to the new place.
    if (!rows_.empty()) {
        row.record = rows_[0].record;
        row.record.Image = row.record.Image2 = row.record.OpenLayout = "";
    }
    row.record.Keyword = keyword;
    row.record.Handler = handler;
    row.record.Rect = rect;
    row.text = text;
    row.image1 = image1;
    row.image2 = image2;
    // Slots stand before the rows added beyond them.
    const size_t at = std::min(size_t(slotRows_), rows_.size());
    rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::move(row));
    vertical_ = vertical;
    lastVisible_ = std::clamp(lastVisibleRow, 0, int32_t(rows_.size()));
    firstVisible_ = std::min(firstVisible_, lastVisible_);
    ++pageRows_;
    ++slotRows_;
    // With five places and seven rows, the new place goes in at 5 and the old row 5 becomes 6, so
    // the count must be 8 to reach the last row. A list that ends before the new place keeps its
    // count.
    if (rowCount_ > int32_t(at))
        ++rowCount_; // a row beyond the slots moved one place on
    // The selected row moved on with the insertion, and its index has to follow.
    if (selectedRow_ >= int32_t(at))
        ++selectedRow_;
    RefreshScrollBar();
}

std::string ListBox::GetRowImage(int32_t index) const {
    return index >= 0 && size_t(index) < rows_.size() ? rows_[size_t(index)].image1 : std::string();
}

void ListBox::SetRowImage(int32_t index, const std::string& name) {
    if (ListBoxRow* row = RowAt(index))
        row->image1 = name;
}

// Sets the background of the rows and resizes them to its frame. Two rows are needed to know the
// gap, and an image without a known size changes nothing.
void ListBox::SetAllRowImages(const std::string& name) {
    UiImageSize size;
    if (rows_.size() < 2 || !Manager().Painter().ImageSize(name, imageSetParam_, size))
        return;
    const UiRect& a = rows_[0].record.Rect;
    const UiRect& b = rows_[1].record.Rect;
    // Read before any rectangle changes, because the new sizes would falsify it.
    const int32_t gap = vertical_ ? b.top - a.bottom : b.left - a.right;
    for (ListBoxRow& row : rows_)
        row.image1 = name;
    UiRect& first = rows_[0].record.Rect;
    first = {first.left, first.top, first.left + size.frameWidth, first.top + size.frameHeight};
    // Each rectangle is built from the one before it, so the order counts: a first top of 100,
    // frames 20 high and a gap of 4 give tops of 100, 124 and 148.
    for (size_t i = 1; i < rows_.size(); ++i) {
        const UiRect& previous = rows_[i - 1].record.Rect;
        UiRect& r = rows_[i].record.Rect;
        if (vertical_)
            r = {previous.left, previous.bottom + gap, previous.left + size.frameWidth,
                 previous.bottom + gap + size.frameHeight};
        else
            r = {previous.right + gap, previous.top, previous.right + gap + size.frameWidth,
                 previous.top + size.frameHeight};
    }
}

// Along the list's direction the rows take the size of the first; the other edges stay. With a
// first row from 100 to 120, a gap of 6 puts the next from 126 to 146.
void ListBox::SetRowGap(int32_t gap) {
    rowGap_ = gap;
    if (rows_.size() < 2)
        return;
    const UiRect first = rows_[0].record.Rect;
    for (size_t i = 1; i < rows_.size(); ++i) {
        const UiRect& previous = rows_[i - 1].record.Rect;
        UiRect& r = rows_[i].record.Rect;
        if (vertical_) {
            r.top = previous.bottom + gap;
            r.bottom = r.top + first.Height();
        } else {
            r.left = previous.right + gap;
            r.right = r.left + first.Width();
        }
    }
}

void ListBox::InsertRow(int32_t index, const ListRowTexts& content) {
    if (index < 0 || size_t(index) >= rows_.size())
        return;
    // Copied before the rows move, so the new row holds the place that the old row at this index
    // gives up. An empty text in the content leaves the copied texts.
    ListBoxRow copy = rows_[size_t(index)];
    if (!content.text.empty()) {
        copy.text = content.text;
        copy.text2 = content.text2;
    }
    TakeGivenImages(copy, content);
    for (int32_t i = index; i < rowCount_ && size_t(i) < rows_.size(); ++i) {
        UiRect& r = rows_[size_t(i)].record.Rect;
        r.Offset(0, r.Height());
    }
    rows_.insert(rows_.begin() + index, std::move(copy));
    ++rowCount_;
    if (selectedRow_ >= index)
        ++selectedRow_;
    RefreshScrollBar();
    SetFirstVisibleRow(0);
}

// The background, tint and font stay; the texts and the other two images are replaced, also by
// empty ones.
void ListBox::SetRowTexts(int32_t index, const ListRowTexts& content) {
    ListBoxRow* row = RowAt(index);
    if (!row)
        return;
    row->text = content.text;
    row->text2 = content.text2;
    row->image2 = content.image2;
    row->image3 = content.image3;
}

// The contents move up one place while the rectangles stay where they are, so no rectangle has to
// be computed. With fixedIcons_ the background stays with its place too.
void ListBox::RemoveRow(int32_t index) {
    if (index < 0 || index >= rowCount_ || size_t(index) >= rows_.size())
        return;
    const UifLayoutRecord first = rows_[0].record;
    for (int32_t i = index + 1; i < rowCount_ && size_t(i) < rows_.size(); ++i) {
        ListBoxRow& to = rows_[size_t(i - 1)];
        const ListBoxRow& from = rows_[size_t(i)];
        const UiRect keep = to.record.Rect;
        const std::string image = to.image1;
        to = from;
        to.record.Rect = keep;
        if (fixedIcons_)
            to.image1 = image;
    }
    // Draw takes font and colours for the whole list from row 0, so removing that row must not
    // bring in those of its successor.
    UifLayoutRecord& row0 = rows_[0].record;
    row0.Font = first.Font;
    row0.Colour1 = first.Colour1;
    row0.Colour2 = first.Colour2;
    row0.Colour3 = first.Colour3;
    row0.Colour4 = first.Colour4;
    row0.Handler = first.Handler;
    ListBoxRow& last = rows_[size_t(rowCount_ - 1)];
    last.state = 0;
    last.text.clear();
    last.text2.clear();
    last.image2.clear();
    last.image3.clear();
    // The selection follows the row it marked.
    if (selectedRow_ == index)
        selectedRow_ = -1;
    else if (selectedRow_ > index)
        --selectedRow_;
    if (anchorRow_ >= rowCount_ - 1)
        anchorRow_ = -1;
    // With a page of 5, removing one of six rows erases entry 5, which lies beyond the page.
    // Removing one of five leaves entry 4 as an empty place.
    if (rowCount_ - 1 >= pageRows_)
        rows_.erase(rows_.begin() + (rowCount_ - 1));
    --rowCount_;
    if (firstVisible_ + pageRows_ >= rowCount_ && lastVisible_ > firstVisible_ &&
        lastVisible_ > std::max(rowCount_, pageRows_))
        --lastVisible_;
    RefreshScrollBar();
    SetFirstVisibleRow(0);
}

// Goes back to the places of the layout, which also undoes a page size set by SetPageRows. Records
// and backgrounds stay, since AddRow needs them as its pattern.
void ListBox::Clear() {
    hoverRow_ = selectedRow_ = anchorRow_ = -1;
    pageRows_ = slotRows_;
    if (rows_.size() > size_t(pageRows_))
        rows_.resize(size_t(pageRows_));
    for (ListBoxRow& row : rows_) {
        row.state = 0;
        row.text.clear();
        row.image2.clear();
        row.image3.clear();
    }
    rowCount_ = 0;
    RefreshScrollBar();
    firstVisible_ = 0;
    lastVisible_ = pageRows_;
    selectedRows_.clear();
}

bool ListBox::GetRow(int32_t index, ListRowTexts& content) const {
    // The test is against rows_ and not rowCount_, so an empty place also answers true, with an
    // empty text.
    if (index < 0 || size_t(index) >= rows_.size())
        return false;
    const ListBoxRow& row = rows_[size_t(index)];
    content.text = row.text;
    content.image1 = row.image1;
    content.image2 = row.image2;
    content.image3 = row.image3;
    content.text2 = row.text2;
    content.tint = row.tint;
    content.unused = 0xFFFFFFFF;
    // A font of 0 tells AddRow and AppendRow to keep the font of the row they copy.
    content.font = 0;
    return true;
}

ListBoxRow* ListBox::RowAt(int32_t index) {
    return index >= 0 && size_t(index) < rows_.size() ? &rows_[size_t(index)] : nullptr;
}

// A negative count becomes 0, and the window starts again at the first row without reaching beyond
// the existing rows.
void ListBox::SetPageRows(int32_t n) {
    pageRows_ = std::max(n, 0);
    firstVisible_ = 0;
    lastVisible_ = std::min(pageRows_, int32_t(rows_.size()));
    RefreshScrollBar();
}

void ListBox::SetSelection(int32_t n) {
    if (n < 0 || size_t(n) >= rows_.size()) {
        selectedRow_ = anchorRow_ = -1;
        return;
    }
    // The old row is unmarked before the new one is marked; the other order would unmark a row
    // that is selected again.
    if (ListBoxRow* old = RowAt(selectedRow_))
        old->state = 0;
    selectedRow_ = anchorRow_ = n;
    rows_[size_t(n)].state = 1;
}

// The row states are the source, and the list is built anew by each call. The reference points at
// a member that the next call overwrites and Clear empties.
const std::vector<int32_t>& ListBox::GetSelectedRows() {
    selectedRows_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].state == 1)
            selectedRows_.push_back(int32_t(i));
    }
    return selectedRows_;
}

// Adds marks to the given rows, skips indices without a row, and leaves the states of the others
// as they are.
void ListBox::SetSelectedRows(const std::vector<int32_t>& rows) {
    selectedRows_ = rows;
    for (int32_t i : rows) {
        if (ListBoxRow* row = RowAt(i))
            row->state = 1;
    }
}

void ListBox::SetFirstVisibleRow(int32_t n) {
    // The code below reads the row after the first visible one, so there must be one.
    if (disabled_ || firstVisible_ + 1 >= int32_t(rows_.size()))
        return;
    n = std::max(n, 0);
    auto move = [&] {
        firstVisible_ = n;
        lastVisible_ = n + pageRows_;
        // Pulls the window back to the last full page: 12 rows, a page of 5 and n of 10 give rows
        // 7 to 11. At n of 0 this is skipped, so a page that is partly filled still shows its
        // empty places.
        if (n > 0 && lastVisible_ > rowCount_) {
            lastVisible_ = rowCount_;
            firstVisible_ = std::max(rowCount_ - pageRows_, 0);
        }
        lastVisible_ = std::min(lastVisible_, int32_t(rows_.size()));
    };
    if (fixedIcons_ || lastVisible_ - firstVisible_ < 2) {
        move();
        return;
    }
    // Background images are decorations of the page's positions: the top,
    // middle and bottom decoration stay where they are while rows scroll.
    const std::string top = rows_[size_t(firstVisible_)].image1;
    const std::string middle = rows_[size_t(firstVisible_ + 1)].image1;
    const std::string bottom = rows_[size_t(lastVisible_ - 1)].image1;
    // The rows about to leave the top and bottom positions take a neighbour's image first. A
    // window of T M M M B moved from 0 to 2 leaves M in rows 0 and 4, then sets T in 2, M in 3 to
    // 5 and B in 6.
    rows_[size_t(firstVisible_)].image1 = rows_[size_t(firstVisible_ + 1)].image1;
    rows_[size_t(lastVisible_ - 1)].image1 = rows_[size_t(lastVisible_ - 2)].image1;
    move();
    // An empty window has no position to decorate, and the subscripts below need one.
    if (lastVisible_ - firstVisible_ < 1)
        return;
    rows_[size_t(firstVisible_)].image1 = top;
    for (int32_t i = firstVisible_ + 1; i < lastVisible_ - 1; ++i)
        rows_[size_t(i)].image1 = middle;
    rows_[size_t(lastVisible_ - 1)].image1 = bottom;
}

// A list that fits its page goes to the top whatever n is. SetFirstVisibleRow does not touch the
// bar, so the knob is brought in line here.
void ListBox::ScrollTo(int32_t n) {
    SetFirstVisibleRow(rowCount_ > pageRows_ ? n : 0);
    if (scrollBar_)
        scrollBar_->SyncKnob();
}

// Moves the window one row on and hands the decorations along. From T M M M B in rows 0 to 4, row
// 1 takes T, row 5 takes B and row 4 then takes M from row 3; B must be copied before row 4 is
// overwritten.
void ListBox::ScrollDown() {
    if (disabled_ || lastVisible_ >= rowCount_ || size_t(lastVisible_) >= rows_.size())
        return;
    ++firstVisible_;
    ++lastVisible_;
    if (!fixedIcons_) {
        rows_[size_t(firstVisible_)].image1 = rows_[size_t(firstVisible_ - 1)].image1;
        rows_[size_t(lastVisible_ - 1)].image1 = rows_[size_t(lastVisible_ - 2)].image1;
        if (lastVisible_ - 3 >= 0)
            rows_[size_t(lastVisible_ - 2)].image1 = rows_[size_t(lastVisible_ - 3)].image1;
    }
}

// The mirror of ScrollDown. After the step, the entry at lastVisible_ is the row that has just
// left the window, and it still holds the bottom image that the new last row needs.
void ListBox::ScrollUp() {
    if (disabled_ || firstVisible_ < 1)
        return;
    --firstVisible_;
    --lastVisible_;
    if (!fixedIcons_ && size_t(lastVisible_) < rows_.size()) {
        rows_[size_t(firstVisible_)].image1 = rows_[size_t(firstVisible_ + 1)].image1;
        if (size_t(firstVisible_ + 2) < rows_.size())
            rows_[size_t(firstVisible_ + 1)].image1 = rows_[size_t(firstVisible_ + 2)].image1;
        rows_[size_t(lastVisible_ - 1)].image1 = rows_[size_t(lastVisible_)].image1;
        if (lastVisible_ - 3 >= 0)
            rows_[size_t(lastVisible_ - 2)].image1 = rows_[size_t(lastVisible_ - 3)].image1;
    }
}

void ListBox::SetComboOwner(ComboBox* combo) {
    comboOwned_ = true;
    comboOwner_ = combo;
    SetSelection(0);
}

// Rows are shifted by firstVisible_ times their size plus gap, which relies on equal rows. With a
// first top of 100, rows 20 high and a gap of 4, row 5 lies at 220, and with firstVisible_ at 3 it
// appears at 148. Row 0 needs no shift, since it is out of view once the list has scrolled.
UiRect ListBox::RowScreenRect(int32_t i) const {
    UiRect r = rows_[size_t(i)].record.Rect;
    if (firstVisible_ > 0 && i >= 1) {
        const UiRect& previous = rows_[size_t(i - 1)].record.Rect;
        if (vertical_)
            r.Offset(0, -firstVisible_ * (r.Height() + (r.top - previous.bottom)));
        else
            r.Offset(-firstVisible_ * (r.Width() + (r.left - previous.right)), 0);
    }
    return r;
}

bool ListBox::IsHoverKind(const ListBoxRow& row) const {
    return EndsWithHI(row.record.Keyword);
}

// The quiet form leaves the tooltip alone, but it changes hoverRow_ just like the other. After a
// miss, hoverRow_ is -1.
bool ListBox::FindRow(UiPoint point, bool quiet) {
    UiPainter& painter = Manager().Painter();
    const int32_t last = std::min(lastVisible_, int32_t(rows_.size()));
    for (int32_t i = firstVisible_; i < last; ++i) {
        const ListBoxRow& row = rows_[size_t(i)];
        const UiRect at = RowScreenRect(i);
        if (rowRectHit_) {
            if (at.Contains(point))
                return true;
            continue;
        }
        UiImageSize size;
        if (row.image1.empty() || !painter.ImageSize(row.image1, imageSetParam_, size))
            continue;
        if (!noPixelHit_) {
            const UiRect placed{at.left, at.top, at.left + at.Width(), at.top + at.Height()};
            // The pixel is read from the frame of the row's state, limited to the frames of the
            // set: state 3 in a set of one frame reads frame 0.
            const uint32_t frame = std::min<uint32_t>(row.state, uint32_t(imageSetParam_ - 1));
            if ((painter.ImagePixel(row.image1, imageSetParam_, int32_t(frame), placed, point) >> 24) == 0)
                continue;
        }
        // A text row without text cannot be hit, except in a combo's list, where the empty row is
        // dealt with below.
        if (IsTextKind(row.record.Keyword) && row.text.empty() && !comboOwned_)
            continue;
        if (IsIconOnlyKind(row.record.Keyword) && row.image2.empty() && row.image3.empty())
            continue;
        if (!at.Contains(point))
            continue;
        if (toolTip_ && !quiet)
            toolTip_->UpdateHover(true, point);
        // An empty row of a combo's list without a third image stands for the selected row, so
        // clicking it keeps the selection.
        if (comboOwned_ && row.text.empty())
            hoverRow_ = row.image3.empty() ? selectedRow_ : i;
        else
            hoverRow_ = i;
        return true;
    }
    if (toolTip_ && !quiet)
        toolTip_->UpdateHover(false, point);
    hoverRow_ = -1;
    return false;
}

UifControl* ListBox::HitTest(UiPoint point) {
    if (!visible_ || disabled_ || rows_.empty())
        return nullptr;
    if (FindRow(point, false))
        return dialog_ && dialog_->IsCovered(point, this) ? nullptr : this;
    // The input rectangle makes the list answer for points beside its rows. hoverRow_ is -1 then,
    // so users of the result must test the index before they use it.
    return !inputRect_.IsEmpty() && inputRect_.Contains(point) ? this : nullptr;
}

// Finds a disabled list too, which HitTest does not.
UifControl* ListBox::HitTestQuiet(UiPoint point) {
    if (!visible_ || rows_.empty())
        return nullptr;
    if (FindRow(point, true))
        return dialog_ && dialog_->IsCovered(point, this) ? nullptr : this;
    return !inputRect_.IsEmpty() && inputRect_.Contains(point) ? this : nullptr;
}

bool ListBox::UpdateInput(UiPoint point, bool held) {
    if (!visible_ || disabled_ || rows_.empty())
        return false;
    DialogManager& manager = Manager();
    const int32_t last = std::min(lastVisible_, int32_t(rows_.size()));
    // With single selection, last frame's hover and press marks are wiped here; the rest of the
    // step sets them anew. The selected row is left out.
    if (!multiSelect_) {
        for (int32_t i = firstVisible_; i < last; ++i) {
            if (i != selectedRow_)
                rows_[size_t(i)].state = 0;
        }
    }
    const UiInputSnapshot& snapshot = manager.Snapshot();
    // The keys held when the press began count for the whole press: the
    // mouse state keeps them only for the frame of a message.
    uint32_t keys = manager.Mouse().KeyFlags();
    if (held && !wasPressed_)
        pressKeys_ = keys;
    if (wasPressed_)
        keys |= pressKeys_;
    const bool shift = (keys & MouseInput::kShiftFlag) != 0;
    const bool ctrl = (keys & MouseInput::kControlFlag) != 0;
    // A double click fires while the button is still held and does not wait for the release.
    if (snapshot.doubleClick && held && HitTest(point)) {
        fire_ = true;
        return true;
    }
    if (held) {
        NotePress(point, comboOwned_);
        if (comboOwned_)
            manager.PlayUiSound(kUiSoundClick, nullptr);
        if (HitTest(point) && hoverRow_ >= 0 && size_t(hoverRow_) < rows_.size()) {
            ListBoxRow& hovered = rows_[size_t(hoverRow_)];
            if (!multiSelect_ || (!shift && !ctrl)) {
                // A press on an empty row selects nothing, and the selected row gets its mark
                // back.
                if (!hovered.HasContent()) {
                    if (ListBoxRow* selected = RowAt(selectedRow_))
                        selected->state = 1;
                    return false;
                }
                if (multiSelect_) {
                    for (ListBoxRow& row : rows_)
                        row.state = 0;
                }
                hovered.state = 1;
                // The old row loses its mark during the press, but selectedRow_ changes at the
                // release, unless a combo owns the list.
                if (!multiSelect_ && selectedRow_ != hoverRow_) {
                    if (ListBoxRow* selected = RowAt(selectedRow_))
                        selected->state = 0;
                }
            } else if (shift && !ctrl) {
                // Shift marks the range between anchor and hovered row and unmarks the rest:
                // anchor 6 and row 3 mark 3 to 6. Without an anchor the range starts at row 0.
                const int32_t anchor = anchorRow_ < 0 ? 0 : anchorRow_;
                const int32_t low = std::min(anchor, hoverRow_), high = std::max(anchor, hoverRow_);
                for (int32_t i = 0; i < int32_t(rows_.size()); ++i)
                    rows_[size_t(i)].state = i >= low && i <= high ? 1 : 0;
                if (hoverRow_ < anchor) {
                    selectedRow_ = hoverRow_;
                    return true;
                }
            } else {
                // Control changes nothing while the button is held, because a toggle made here
                // would flip the row in each held frame.
                return true;
            }
        }
        // A combo's list selects on the press and closes at once. The combo's flag must be cleared
        // with it, or Show would still take the combo as open.
        if (comboOwned_) {
            selectedRow_ = hoverRow_;
            Hide();
            if (comboOwner_)
                comboOwner_->ClearOpen();
        }
        return true;
    }
    if (HitTest(point)) {
        Dialog* modal = manager.GetModalDialog();
        // The wheel scrolls unless a modal dialog other than this list's own is open.
        if (!modal || modal == dialog_) {
            if (snapshot.wheel > 0) {
                ScrollUp();
                if (scrollBar_)
                    scrollBar_->FollowBack();
            } else if (snapshot.wheel < 0) {
                ScrollDown();
                if (scrollBar_)
                    scrollBar_->FollowForward();
            }
        }
        // A release over the list after a noted press fires for one step, as the press is
        // forgotten here and the next step finds none.
        fire_ = wasPressed_;
        wasPressed_ = false;
        if (fire_ && hoverRow_ >= 0 && size_t(hoverRow_) < rows_.size()) {
            ListBoxRow& row = rows_[size_t(hoverRow_)];
            if (!row.HasContent())
                return false;
            manager.PlayUiSound(kUiSoundClick, nullptr);
            if (!multiSelect_) {
                selectedRow_ = hoverRow_;
                row.state = 1;
            } else if (ctrl) {
                // A row unmarked under the mouse goes to the hover state if its keyword has one,
                // and to the plain state otherwise.
                if (IsHoverKind(row))
                    row.state = row.state == 1 ? 2 : 1;
                else
                    row.state = row.state == 1 ? 0 : 1;
                selectedRow_ = anchorRow_ = hoverRow_;
            } else {
                selectedRow_ = hoverRow_;
                // With shift the anchor stays, so that the next shift click measures its range
                // from the same row.
                if (!shift)
                    anchorRow_ = hoverRow_;
            }
        }
    } else {
        // Leaving the list cancels the press. If row 5 was pressed while row 2 is selected, row 5
        // was wiped above and row 2 gets its mark back here.
        if (ListBoxRow* selected = RowAt(selectedRow_))
            selected->state = 1;
        fire_ = wasPressed_ = false;
    }
    // Marks the hovered row and clears the other visible ones; selected rows keep their state, so
    // the hover never hides a selection.
    if (hoverRow_ >= 0 && size_t(hoverRow_) < rows_.size() && IsHoverKind(rows_[size_t(hoverRow_)])) {
        for (int32_t i = firstVisible_; i < last; ++i) {
            ListBoxRow& row = rows_[size_t(i)];
            if (row.state != 1)
                row.state = i == hoverRow_ ? 2 : 0;
        }
    }
    return true;
}

bool ListBox::FireHandler(UiHandler handler) {
    if (disabled_ || !fire_)
        return false;
    if (handler)
        handler(this);
    // The row is looked up after the handler has run, since the handler may have changed the list.
    if (ListBoxRow* row = RowAt(hoverRow_); row && !row->record.OpenLayout.empty() && dialog_) {
        // Copied because the calls below may change the row that holds the name. The input step
        // with a point in the corner ends press and hover before the other dialog opens, provided
        // the list does not lie there.
        const std::string layout = row->record.OpenLayout;
        UpdateInput({0, 0}, false);
        if (Manager().LoadLayout(layout))
            Manager().OpenDialog(layout);
    }
    if (toolTip_)
        toolTip_->UpdateHover(false, {0, 0});
    return true;
}

// The first hit wins, in the order rows, scroll buttons, scroll bar and then a button of the
// dialog with the same Id as row 0. The test of the rows also sets hoverRow_.
UifControl* ListBox::WidgetAt(UiPoint point) {
    if (HitTest(point))
        return this;
    for (UifControl* button : scrollButtons_) {
        if (button && button->HitTest(point))
            return button;
    }
    if (scrollBar_ && scrollBar_->HitTest(point))
        return scrollBar_;
    if (dialog_ && !rows_.empty()) {
        for (const char* keyword : {"Button", "ButtonHI"}) {
            UifControl* partner = dialog_->FindControl(rows_[0].record.Id, keyword);
            if (partner && partner->HitTest(point))
                return partner;
        }
    }
    return nullptr;
}

// The rows hold rectangles of their own, so moving record_ alone would leave them behind. An empty
// input rectangle means that there is none and is not moved.
void ListBox::MoveBy(int32_t dx, int32_t dy) {
    record_.Rect.Offset(dx, dy);
    for (ListBoxRow& row : rows_)
        row.record.Rect.Offset(dx, dy);
    if (!inputRect_.IsEmpty())
        inputRect_.Offset(dx, dy);
}

// The selected row loses its mark here as well; UpdateInput restores it once the mouse is off the
// list.
void ListBox::Enable() {
    disabled_ = false;
    for (int32_t i = firstVisible_; i < std::min(lastVisible_, int32_t(rows_.size())); ++i)
        rows_[size_t(i)].state = 0;
}

// Marking the visible rows is enough for scrolling, as the scroll methods return early while the
// list is disabled.
void ListBox::Disable() {
    disabled_ = true;
    for (int32_t i = firstVisible_; i < std::min(lastVisible_, int32_t(rows_.size())); ++i)
        rows_[size_t(i)].state = 3;
}

void ListBox::ShowScrollControls(bool show) {
    for (UifControl* button : scrollButtons_) {
        if (button) {
            if (show)
                button->Show();
            else
                button->Hide();
        }
    }
    if (scrollBar_) {
        if (show)
            scrollBar_->Show();
        else
            scrollBar_->Hide();
    }
}

void ListBox::Show() {
    // A combo's list appears just while the combo says it is open, so showing a whole dialog does
    // not drop it down. Without a combo pointer it stays hidden.
    if (comboOwned_ && !(comboOwner_ && comboOwner_->IsOpen()))
        return;
    visible_ = true;
    ShowScrollControls(true);
}

void ListBox::Hide() {
    visible_ = false;
    ShowScrollControls(false);
}

void ListBox::SetToolTipText(const std::string& text) {
    if (text.empty() || !dialog_)
        return;
    // Made on first use, which is why FindRow and FireHandler test the pointer. An empty text
    // returns earlier and leaves an existing tooltip as it was.
    if (!toolTip_)
        toolTip_ = std::make_unique<ToolTip>(Manager());
    if (!rows_.empty())
        toolTip_->SetText(this, text, &rows_[0].record.ToolTipImage, rows_[0].record.ToolTipValue);
}

void ListBox::DrawToolTip(int32_t layer) {
    if (visible_ && toolTip_ && toolTip_->GetState() == ToolTip::kShown)
        toolTip_->Draw(layer);
}

// Draws a row's text in one of three ways: columns if it holds a marker, one shortened line with
// cutToWidth_, or lines wrapped at the words. The horizontal limits come from the row's own
// rectangle and the lower limit from its place on screen.
void ListBox::DrawRowText(int32_t layer, const ListBoxRow& row, const UiRect& at, int32_t x, int32_t y,
                          uint32_t colour, int32_t font) {
    UiPainter& painter = Manager().Painter();
    const UiRect& layoutRect = row.record.Rect;
    const UifLayoutRecord& first = rows_[0].record;
    if (TextContains(row.text, "\\tl") || TextContains(row.text, "\\tr")) {
        // Columns: a marker, then the column's offset from row 0's left.
        std::string segment;
        int32_t segmentX = x;
        bool rightAlign = false;
        auto flush = [&] {
            if (segment.empty())
                return;
            // Each word was added with a space behind it, and the last space would push
            // right-aligned text to the left.
            if (!segment.empty() && segment.back() == ' ')
                segment.pop_back();
            const int32_t drawX = rightAlign ? segmentX - painter.TextWidth(font, segment) : segmentX;
            painter.DrawText(layer, font, {drawX, y}, colour, segment);
            segment.clear();
        };
        size_t start = 0;
        bool readOffset = false;
        // With row 0 starting at 100, the text "\tl 10 Name \tr 200 50" draws "Name" from 110 on
        // and "50" so that it ends at 300. A marker finishes the column before it, and the word
        // after the marker is read as the offset.
        while (start <= row.text.size()) {
            size_t end = row.text.find(' ', start);
            if (end == std::string::npos)
                end = row.text.size();
            const std::string word = row.text.substr(start, end - start);
            start = end + 1;
            if (readOffset) {
                readOffset = false;
                segmentX = first.Rect.left + std::atoi(word.c_str());
            } else if (word == "\\tl" || word == "\\tr") {
                flush();
                rightAlign = word == "\\tr";
                readOffset = true;
            } else if (!word.empty()) {
                segment += word + " ";
            }
            if (end == row.text.size())
                break;
        }
        flush();
        return;
    }
    const int32_t advance = lineSpacing_ != 0 ? lineSpacing_ : textHeight_;
    const int32_t space = painter.TextWidth(font, " ");
    // Lines after the first start here, while the first may start further right behind an icon.
    const int32_t lineStart = layoutRect.left + (alignment_ == 2 ? -first.Value3 : first.Value3) + 5;
    if (cutToWidth_) {
        // Kept as far from the right edge as the text starts from the left.
        const std::string line = CutToWidth(painter, font, row.text, layoutRect.right - 5 - x);
        const int32_t width = painter.TextWidth(font, line);
        int32_t drawX = x;
        if (alignment_ == 1)
            drawX = layoutRect.left + layoutRect.Width() / 2 - width / 2;
        else if (alignment_ == 2)
            drawX = layoutRect.right - width - first.Value3;
        if (!line.empty() && y + textHeight_ <= at.bottom)
            painter.DrawText(layer, font, {drawX, y}, colour, line);
        return;
    }
    int32_t lineY = y;
    size_t start = 0;
    while (start <= row.text.size()) {
        size_t end = row.text.find('\n', start);
        if (end == std::string::npos)
            end = row.text.size();
        const std::string line = row.text.substr(start, end - start);
        start = end + 1;
        // Words of the line, broken where the next would pass the right edge.
        std::vector<std::string> pieces;
        std::string current;
        int32_t currentWidth = 0;
        // The limit is a width, measured from where the lines start to the row's right edge.
        const int32_t limit = layoutRect.right - (alignment_ == 0 ? x : lineStart);
        size_t w = 0;
        while (w <= line.size()) {
            size_t wordEnd = line.find(' ', w);
            if (wordEnd == std::string::npos)
                wordEnd = line.size();
            const std::string word = line.substr(w, wordEnd - w);
            w = wordEnd + 1;
            const int32_t wordWidth = painter.TextWidth(font, word);
            // With a limit of 100 and a space of 5, words of 60 and 30 make 95, and one of 20
            // starts a new piece. A word wider than the limit stays whole, as nothing is broken
            // before the first word.
            if (!current.empty() && currentWidth + space + wordWidth > limit) {
                pieces.push_back(current);
                current.clear();
                currentWidth = 0;
            }
            if (!current.empty()) {
                current += ' ';
                currentWidth += space;
            }
            current += word;
            currentWidth += wordWidth;
            if (wordEnd == line.size())
                break;
        }
        // Pushed even when empty, so a blank line still takes up its height.
        pieces.push_back(current);
        for (size_t p = 0; p < pieces.size(); ++p) {
            // A line is drawn whole or not at all; the first that would pass the row's bottom ends
            // the text.
            if (lineY >= at.bottom || lineY + textHeight_ > at.bottom)
                return;
            const int32_t width = painter.TextWidth(font, pieces[p]);
            int32_t drawX = (p == 0 && lineY == y) ? x : lineStart;
            if (alignment_ == 1)
                drawX = layoutRect.left + layoutRect.Width() / 2 - width / 2;
            else if (alignment_ == 2)
                drawX = layoutRect.right - width - first.Value3;
            if (!pieces[p].empty())
                painter.DrawText(layer, font, {drawX, lineY}, colour, pieces[p]);
            lineY += advance;
        }
        if (end == row.text.size())
            break;
    }
}

void ListBox::Draw(int32_t layer) {
    if (!visible_ || !dialog_ || rows_.empty())
        return;
    layer = LayerFor(layer);
    UiPainter& painter = Manager().Painter();
    const UifLayoutRecord& first = rows_[0].record;
    const int32_t last = std::min(lastVisible_, int32_t(rows_.size()));
    for (int32_t i = firstVisible_; i < last; ++i) {
        ListBoxRow& row = rows_[size_t(i)];
        const std::string& keyword = row.record.Keyword;
        if ((keyword == "ListBoxADVText" || keyword == "ListBoxADVTextHI") && scrollButtons_[1]) {
            if (rowCount_ > pageRows_) {
                const UiRect button = scrollButtons_[1]->GetLayoutRecord().Rect;
                // This test makes the narrowing happen once: a right edge of 300 and a button from
                // 285 to 301 give 284, which the next frame no longer finds under the button. Rows
                // that AddRow puts beyond the page copy the narrowed width.
                if (button.left < row.record.Rect.right) {
                    for (int32_t k = 0; k < rowCount_ && size_t(k) < rows_.size(); ++k)
                        rows_[size_t(k)].record.Rect.right -= button.Width();
                }
                ShowScrollControls(true);
            } else {
                ShowScrollControls(false);
            }
        }
        const UiRect at = RowScreenRect(i);
        const bool isAdvText = keyword == "ListBoxADVText" || keyword == "ListBoxADVTextHI";
        if (isAdvText && row.text.empty())
            continue;
        const int32_t frame = int32_t(std::min<uint32_t>(row.state, 3));
        UiImageSize icon2, icon3;
        const bool hasIcon2 = !row.image2.empty() && painter.ImageSize(row.image2, imageSetParam_, icon2);
        const bool hasIcon3 = !row.image3.empty() && painter.ImageSize(row.image3, 1, icon3);
        const bool iconKind = TextContains(keyword, "Icon");
        if (!iconKind) {
            painter.DrawImageFrame(layer, row.image1, imageSetParam_, frame, at, colour_);
        } else if (hasIcon2 || hasIcon3) {
            painter.DrawImageFrame(layer, row.image1, imageSetParam_, frame, at, colour_);
            int32_t w = hasIcon2 ? icon2.frameWidth : icon3.frameWidth;
            int32_t h = hasIcon2 ? icon2.frameHeight : icon3.frameHeight;
            UiRect target;
            if (!textAndIcon_) {
                // Icons are shrunk in proportion and never enlarged, first to the width and then,
                // from the new size, to the height: 64 by 64 in a row of 40 by 32 becomes 40 by 40
                // and then 32 by 32.
                if (w > at.Width() && w > 0) {
                    const float s = float(at.Width()) / float(w);
                    w = int32_t(float(w) * s);
                    h = int32_t(float(h) * s);
                }
                if (h > at.Height() && h > 0) {
                    const float s = float(at.Height()) / float(h);
                    w = int32_t(float(w) * s);
                    h = int32_t(float(h) * s);
                }
                const int32_t left = at.left + at.Width() / 2 - w / 2, top = at.top + at.Height() / 2 - h / 2;
                target = {left, top, left + w, top + h};
            } else {
                // Beside a text the icon is a square of the smallest of the four sizes: 48 by 48
                // in a row 200 wide and 32 high gives a side of 32.
                const int32_t side = std::min(std::min(w, at.Width()), std::min(h, at.Height()));
                const int32_t left = at.left + 5, top = at.top + at.Height() / 2 - side / 2;
                target = {left, top, left + side, top + side};
            }
            // The second image wins and follows the row's state; the third has a single frame and
            // takes the row's tint.
            if (hasIcon2)
                painter.DrawImageFrame(layer, row.image2, imageSetParam_, frame, target, colour_);
            else
                painter.DrawImageFrame(layer, row.image3, 1, 0, target, row.tint);
        } else if (textAndIcon_) {
            // A text-and-icon row without its icon still shows its text.
            painter.DrawImageFrame(layer, row.image1, imageSetParam_, frame, at, colour_);
        } else {
            // An icon row without a usable icon draws nothing, not even its background.
            continue;
        }
        if (row.text.empty())
            continue;
        const int32_t font = row.record.Font == -1 ? first.Font : row.record.Font;
        textHeight_ = painter.TextHeight(font);
        int32_t x = at.left + 5;
        // With the row's left at 100 and an icon frame 32 wide, the text starts at 142.
        if (textAndIcon_ && hasIcon2)
            x += icon2.frameWidth + 5;
        int32_t y = at.top + at.Height() / 2 - textHeight_ / 2;
        const int32_t width = painter.TextWidth(font, row.text);
        if (alignment_ == 1)
            x = row.record.Rect.left + row.record.Rect.Width() / 2 - width / 2;
        else if (alignment_ == 2)
            x = row.record.Rect.right - width;
        // The values 3 and 5 put the text at the top and the bottom; others leave it in the
        // middle.
        if (verticalAlignment_ == 3)
            y = at.top;
        else if (verticalAlignment_ == 5)
            y = at.bottom - textHeight_;
        // Row 0 colours the list unless the rows have colours of their own. Even then, the ADV
        // kinds take the selected and hovered colours from row 0.
        const UifLayoutRecord& colours = perRowColours_ ? row.record : first;
        const bool adv = TextContains(keyword, "ListBoxADV");
        uint32_t colour = colours.Colour1;
        switch (row.state) {
        case 1:
            colour = adv ? first.Colour2 : colours.Colour2;
            break;
        case 2:
            colour = adv ? first.Colour3 : colours.Colour3;
            break;
        case 3:
            colour = colours.Colour4;
            break;
        default:
            break;
        }
        colour = (colour & 0xFFFFFF) | (colour_ & 0xFF000000);
        const bool columns = TextContains(row.text, "\\tl") || TextContains(row.text, "\\tr");
        // Right-aligned text is moved inwards, so the offset changes its sign. Columns get no
        // offset, since theirs count from row 0's left edge.
        const int32_t offset = alignment_ == 2 ? -first.Value3 : first.Value3;
        if (columns)
            DrawRowText(layer, row, at, x, y, colour, font);
        else
            DrawRowText(layer, row, at, x + offset, y + first.Value4, colour, font);
    }
}
