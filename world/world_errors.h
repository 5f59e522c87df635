// Reasons why a world file was refused: the last one is kept for the
// caller and every one goes to the debug log.
#pragma once

#include <cstdint>
#include <string>

void ReportWorldError(std::string text);
// How many reasons were reported so far: a loader that reads parts which
// report their own damage compares it before and after them.
uint32_t WorldErrorCount();
const std::string& LastWorldError();
void ClearWorldError();
