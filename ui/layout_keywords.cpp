/*
 * Maps a layout's keyword to the kind of widget it makes, and a kind to a printable name. Matching
 * is case-sensitive, and the first test that fits decides.
 */
#include "ui/layout_keywords.h"

namespace {

bool KeywordContains(std::string_view keyword, std::string_view word) {
    return keyword.find(word) != std::string_view::npos;
}

bool IsOneOf(std::string_view keyword, std::string_view a, std::string_view b) {
    return keyword == a || keyword == b;
}

} // namespace

WidgetKind KindOfKeyword(std::string_view k) {
    // Some kinds match a word anywhere in the keyword, others only whole keywords: "TabButton" is
    // a Button because this test precedes the one for "Tab", while "TextBig" fits nothing and
    // gives None.
    if (k == "Dialog" || KeywordContains(k, "Button"))
        return WidgetKind::Button;
    // Must stay ahead of the "ListBox" test, because "TreeListBox" contains that word and would
    // otherwise become a plain ListBox.
    if (KeywordContains(k, "TreeListBox"))
        return WidgetKind::TreeListBox;
    if (KeywordContains(k, "ListBox"))
        return WidgetKind::ListBox;
    if (KeywordContains(k, "ScrollBtn"))
        return WidgetKind::ScrollBtn;
    if (IsOneOf(k, "ScrollBar", "ScrollBarHI"))
        return WidgetKind::ScrollBar;
    if (IsOneOf(k, "ComboBox", "ComboBoxHI"))
        return WidgetKind::ComboBox;
    if (KeywordContains(k, "Tab"))
        return WidgetKind::Tab;
    if (k == "View")
        return WidgetKind::View;
    if (k == "User")
        return WidgetKind::User;
    if (IsOneOf(k, "Spin", "SpinHI"))
        return WidgetKind::Spin;
    if (IsOneOf(k, "Text", "TextHI"))
        return WidgetKind::Text;
    if (IsOneOf(k, "StatusBar", "StatusBarP"))
        return WidgetKind::StatusBar;
    if (IsOneOf(k, "Edit", "EditHI"))
        return WidgetKind::Edit;
    if (k == "Menu")
        return WidgetKind::Menu;
    return WidgetKind::None;
}

const char* WidgetKindName(WidgetKind kind) {
    switch (kind) {
    case WidgetKind::None:
        return "none";
    case WidgetKind::Button:
        return "Button";
    case WidgetKind::TreeListBox:
        return "TreeListBox";
    case WidgetKind::ListBox:
        return "ListBox";
    case WidgetKind::ScrollBtn:
        return "ScrollBtn";
    case WidgetKind::ScrollBar:
        return "ScrollBar";
    case WidgetKind::ComboBox:
        return "ComboBox";
    case WidgetKind::Tab:
        return "Tab";
    case WidgetKind::View:
        return "View";
    case WidgetKind::User:
        return "User";
    case WidgetKind::Spin:
        return "Spin";
    case WidgetKind::Text:
        return "Text";
    case WidgetKind::StatusBar:
        return "StatusBar";
    case WidgetKind::Edit:
        return "Edit";
    case WidgetKind::Menu:
        return "Menu";
    }
    // Reached only for a value outside the listed kinds; it shares the answer of None, so the
    // result is never null.
    return "none";
}
