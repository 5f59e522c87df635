// Parses arbitrary bytes as an input script, for the game and for the
// --view window; every line read carries what its kind needs, and the
// view's events come in frame order.
#include "app/input_script.h"
#include "app/view_script.h"
#include "check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<InputLine> lines;
    std::string error;
    const bool read = ParseInputScript(InputText(data, size), lines, error);
    if (!read && error.empty())
        std::abort();
    for (const InputLine& l : lines) {
        const bool needsText = l.kind == InputLine::Kind::Press || l.kind == InputLine::Kind::Dump ||
                               l.kind == InputLine::Kind::Screenshot;
        if ((needsText && l.text.empty()) || (l.kind == InputLine::Kind::Key && l.a == 0))
            std::abort();
    }
    std::vector<ViewInput> events;
    error.clear();
    const bool view = ViewInputOf(lines, events, error);
    if (!view && (error.empty() || !events.empty()))
        std::abort();
    for (size_t i = 1; i < events.size(); ++i)
        if (events[i].frame < events[i - 1].frame)
            std::abort();
    return 0;
}
