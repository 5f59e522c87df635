// A record inside a chunk stream that a reader cannot use (a list counting
// more entries than its chunk holds) refuses the stream's data: the first
// reason stays with the stream, the reading goes on as before, and the
// loader of the section the record belongs to refuses the section for it.
#pragma once

#include <string>

// Keeps the reason on the current stream unless it already holds one.
void RefuseStreamData(std::string reason);
// Why the current stream's data was refused since it began; empty when not.
const std::string& StreamDataRefusal();
