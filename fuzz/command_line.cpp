// Reads arbitrary arguments as the game's command line: the bytes split at
// each NUL are the arguments after the program's path. A refused line says
// why; the start words keep their bounds.
#include "app/command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += char(data[i]);
        }
    }
    if (size > 0)
        args.push_back(arg);

    const StartWords words = ReadStartWords(args);
    if (words.serverName.size() > 20 || words.playerName.size() > 64 || (words.host && !words.network))
        std::abort();
    CommandLine line;
    std::string error;
    const bool accepted = ParseCommandLine(args, line, error);
    if (accepted == !error.empty())
        std::abort();
    // Whatever the words, a refusal's line holds no control byte.
    for (const char c : error)
        if (static_cast<unsigned char>(c) < 0x20)
            std::abort();
    return 0;
}
