/*
 * Builds a layout's plan in one pass over the records that LayoutLines hands out. The plan grows
 * in a local result and is moved to the caller only when the layout ends properly, so a refused
 * text leaves the caller's plan as it was. Each refusal puts one reason into error.
 */
#include "ui/layout_reader.h"

namespace {

bool Fail(std::string& error, int32_t lineNumber, const std::string& reason) {
    error = "line " + std::to_string(lineNumber) + ": " + reason;
    return false;
}

} // namespace

bool ReadLayoutText(std::string_view text, LayoutPlan& plan, std::string& error) {
    if (text.size() > kMaxLayoutFileSize) {
        error = "file larger than " + std::to_string(kMaxLayoutFileSize) + " bytes";
        return false;
    }
    if (text.find('\0') != std::string_view::npos) {
        error = "file contains a zero byte";
        return false;
    }
    LayoutPlan result;
    // The list box that further lines with its Id extend: only one made from
    // this file, so a stray line never lands on a widget of another kind.
    int32_t lastListBox = -1;
    LayoutLines lines(text);
    UifLayoutRecord record;
    while (lines.Next(record)) {
        const int32_t lineNumber = lines.LineNumber();
        if (record.Keyword == "END") {
            if (result.widgets.empty())
                return Fail(error, lineNumber, "\"END\" before the \"Dialog\" line");
            plan = std::move(result);
            return true;
        }
        const WidgetKind kind = KindOfKeyword(record.Keyword);
        if (result.widgets.empty() && record.Keyword != "Dialog")
            return Fail(error, lineNumber, "the first line is \"" + record.Keyword + "\", not \"Dialog\"");
        if (kind == WidgetKind::None) {
            result.endedBy = record.Keyword;
            result.endedAtLine = lineNumber;
            plan = std::move(result);
            return true;
        }

        // With lists of Id 5, 5, 6, 5 the second line becomes a row slot of the first, but the
        // last makes a new list, because only the latest list is remembered. Other widgets in
        // between do not matter.
        if (kind == WidgetKind::ListBox && lastListBox >= 0 &&
            result.widgets[size_t(lastListBox)].record.Id == record.Id) {
            result.widgets[size_t(lastListBox)].rowSlots.push_back(std::move(record));
            continue;
        }
        LayoutWidget widget{kind, std::move(record), {}, lineNumber};
        if (widget.record.Keyword == "ButtonDialogMin") {
            if (result.hasMinimiseButton)
                return Fail(error, lineNumber, "a second \"ButtonDialogMin\"");
            result.hasMinimiseButton = true;
            result.minimiseButton = std::move(widget);
            continue;
        }
        // Taken before the push, so it is the index the list is about to get.
        if (kind == WidgetKind::ListBox)
            lastListBox = int32_t(result.widgets.size());
        result.widgets.push_back(std::move(widget));
    }
    // An empty Failure means the text simply ran out; otherwise the line itself did not parse.
    return Fail(error, lines.LineNumber(), lines.Failure().empty() ? "no \"END\" line" : lines.Failure());
}
