// The windows of the additional-options menu and the finance and building
// lists: load and save, sound, retirement, the balance sheet and the
// building list, registered with their handlers by layout name.
#pragma once

// Registers the windows' handlers and how each window is made; called by
// InstallInGameScreens.
void InstallOptionWindows();
