// The world in a window: `marrowdale --view` loads or generates a game and
// runs it while the map view shows it, scrolled with the arrow keys, the
// screen border or by dragging with the right button, zoomed with the
// wheel or + and -, the minimap in the top right corner.
#pragma once

struct CommandLine;

// Options: --load FILE | --generate SIZE [--seed S]; --frames N (stop after
// N frames); --data FOLDER; --input FILE (a test's scripted input, an input
// script of "wait N", "key NAME", "mouse X Y", "wheel N" and "quit" lines,
// see view_script.h); --save FILE (the game after the last frame). Answers
// the exit status.
int RunWorldView(const CommandLine& line);
