/*
 * Formats each log line and hands it to one process-wide sink, or to stderr while the sink is
 * empty.
 */
#include "gameloop/game_log.h"

#include "files/format_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

GameLogSink& Sink() {
    // Built on first use, so logging works even during static initialization.
    static GameLogSink sink;
    return sink;
}

} // namespace

void GameLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = FormatTextV(1023, format, args);
    va_end(args);
    if (Sink())
        Sink()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

GameLogSink SetGameLogSink(GameLogSink sink) {
    GameLogSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}
