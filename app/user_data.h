// What the program does with the user's data at start-up and shutdown, in
// one place for the shell: the handlers of the shell's dialogs, the high
// scores and GameStatus.xml.
#pragma once

#include <string>

class HandlerRegistry;

// Start-up, once the database is read: registers the handlers of the
// message box, the progress screen and the high-score screen, fills the
// high-score table with its defaults and reads GameStatus.xml over them
// (seeded from the installation's "config" folder the first time).
void StartUserData(const std::string& installFolder, HandlerRegistry& registry);
// Once the engine runs: the gamma of the settings on all three channels,
// their vertical sync and volumes, and their skin when the installation
// has it.
void ApplyUserSettings(const std::string& installFolder);
// Shutdown: takes the engine's gamma and the skin in use into the
// settings and writes GameStatus.xml; false (logged) when it was not
// written.
bool StopUserData();
