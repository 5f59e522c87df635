// The event, information, options, minimap, charts and pre-menu windows as
// one unit: their layouts' handlers and their windows registered by name.
#pragma once

// Registers the handlers and the windows; InstallInGameScreens calls it.
void InstallInfoWindows();
// Once per frame after the in-game stack: the minimap window.
void StepInfoWindows();
// The game screen leaves: the minimap window closes.
void LeaveInfoWindows();
