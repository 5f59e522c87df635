// The main window's key commands that the in-game screens carry out: the
// control bar's display toggles, the minimap in its two sizes and a
// developer's decided mission; and what the dump shows of those switches.
#pragma once

// Installs the shell's key-command and display-state hooks.
void InstallKeyCommands();
