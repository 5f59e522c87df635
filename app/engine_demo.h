// The engine's test scene in a window: `marrowdale --engine-demo`.
#pragma once

struct CommandLine;

// Options: --data FOLDER, --fullscreen, --frames N. Answers the exit status.
int RunEngineDemo(const CommandLine& line);
