/*
 * Turns a script's relative waits into absolute frame numbers, so that the view can take its
 * events by comparing them with its frame counter.
 */
#include "app/view_script.h"

bool ViewInputOf(const std::vector<InputLine>& lines, std::vector<ViewInput>& out, std::string& error) {
    out.clear();
    uint64_t frame = 0;
    for (const InputLine& l : lines) {
        switch (l.kind) {
        case InputLine::Kind::Wait:
            // Waits add up: "wait 5", a key, "wait 3", a wheel puts the key at frame 5 and the
            // wheel at 8.
            frame += uint64_t(l.a);
            break;
        case InputLine::Kind::Key:
        case InputLine::Kind::Mouse:
        case InputLine::Kind::Wheel:
        case InputLine::Kind::Quit:
            out.push_back({frame, l.kind, l.a, l.b});
            break;
        default:
            error = "line " + std::to_string(l.line) + ": the view takes wait, key, mouse, wheel and quit";
            // Events gathered before the bad line are dropped too.
            out.clear();
            return false;
        }
    }
    return true;
}

bool ParseViewScript(std::string_view text, std::vector<ViewInput>& out, std::string& error) {
    std::vector<InputLine> lines;
    return ParseInputScript(text, lines, error) && ViewInputOf(lines, out, error);
}
