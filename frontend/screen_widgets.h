// Small steps the front end's screens share: a layout found or opened, a
// row of choice buttons filled in, and one chain screen handed on to the
// next (with the widget steps of ui/dialog_widgets.h).
#pragma once

#include "ui/dialog_widgets.h"
#include "ui/screen_stack.h"
#include "world/data_text.h"

#include <cstdint>
#include <memory>
#include <string>

class Dialog;

Dialog* FindLayout(const char* layout);
// Loads and opens the screen's layout, "<name>.uif".
void OpenLayout(const std::string& layout);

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
