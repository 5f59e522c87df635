// The interface's demonstration dialog in a window: `marrowdale --ui-demo`.
#pragma once

struct CommandLine;

// Options: --data FOLDER, --fullscreen, --frames N. Answers the exit status.
int RunUiDemo(const CommandLine& line);
