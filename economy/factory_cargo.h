// Lets the vehicles reach the passengers, mail and products waiting at the
// factories: installs the vehicles' cargo hooks into the current world.
#pragma once

void InstallFactoryCargoHooks();
