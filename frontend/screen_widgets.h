// Small steps the front end's screens share: a layout found or opened, a
// widget's text set, a button checked or read, a row of choice buttons
// filled in, and one chain screen handed on to the next.
#pragma once

#include "ui/screen_stack.h"
#include "world/data_text.h"

#include <cstdint>
#include <memory>
#include <string>

class Dialog;

Dialog* FindLayout(const char* layout);
// Loads and opens the screen's layout, "<name>.uif".
void OpenLayout(const std::string& layout);
void SetTextWidget(Dialog* dialog, int32_t widget, const std::string& text);
void SetButtonCaption(Dialog* dialog, int32_t widget, const std::string& text);
void CheckQuiet(Dialog* dialog, int32_t widget);
bool IsChecked(Dialog* dialog, int32_t widget);

// A choice screen's buttons 2 .. choices + 1 captioned by the table's rows
// 1 .. choices, the one of index `checked` checked, and its title (text
// widget 1) from row 0.
template <class Table>
void InitChoiceButtons(const char* layout, int32_t choices, int32_t checked) {
    Dialog* dialog = FindLayout(layout);
    if (!dialog)
        return;
    for (int32_t i = 0; i < choices; ++i) {
        SetButtonCaption(dialog, 2 + i, ScreenText<Table>(1 + i));
        if (i == checked)
            CheckQuiet(dialog, 2 + i);
    }
    SetTextWidget(dialog, 1, ScreenText<Table>(0));
}

// A chain screen's step to the next: its dialog and screen close, the next
// screen is pushed (and entered by the next stack update).
void ReplaceChainScreen(const char* layout, std::unique_ptr<Screen> next);
