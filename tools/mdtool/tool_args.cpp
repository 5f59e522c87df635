/*
 * Takes the database option out of a command's arguments and parses whole decimal numbers.
 */
#include "tools/mdtool/tool_args.h"

#include <cstdlib>

namespace mdtool {

std::string TakeDatabaseOption(Args& args) {
    // A "--db" standing last has no value and stays in args.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--db") {
            std::string path = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            return path;
        }
    }
    return kDefaultDatabase;
}

bool ParseU32(const std::string& text, uint32_t& out) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // For "12x" end stops at the x, so the text is refused.
    if (text.empty() || *end != '\0' || value > 0xFFFFFFFFul)
        return false;
    out = uint32_t(value);
    return true;
}

} // namespace mdtool
