// Carries out the commands that buy, sell and schedule vehicles and delete
// schedules.
#pragma once

class Game;

// Installs the game's handlers of the buy, sell, set-schedule and
// delete-schedule commands and of the company purchases.
void InstallVehicleCommands(Game& game);
