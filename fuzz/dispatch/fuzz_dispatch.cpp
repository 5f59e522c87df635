// The entry of md_fuzz: runs the target that the name the program was
// started by gives (fuzz_<name>, a link to the program).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// The target list is included twice, each time under another meaning of this macro: here it
// declares every target's entry function, further down it fills the table.
#define MD_FUZZ_TARGET(name) extern "C" int MdFuzzTarget_##name(const uint8_t* data, size_t size);
#include "md_fuzz_targets.inc"
#undef MD_FUZZ_TARGET

namespace {

using TargetFunction = int (*)(const uint8_t*, size_t);

struct Target {
    std::string_view name;
    TargetFunction run;
};

// Name and function come from one token, so they can't drift apart.
#define MD_FUZZ_TARGET(name) {#name, MdFuzzTarget_##name},
constexpr Target kTargets[] = {
#include "md_fuzz_targets.inc"
};
#undef MD_FUZZ_TARGET

// Set by LLVMFuzzerInitialize, which libFuzzer calls before the first input.
TargetFunction chosen = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string_view program = *argc > 0 ? (*argv)[0] : "";
    if (const size_t slash = program.rfind('/'); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    constexpr std::string_view kPrefix = "fuzz_";
    // "out/fuzz_city_config" gives "city_config"; a program name without the prefix is looked up
    // whole.
    const std::string_view name = program.starts_with(kPrefix) ? program.substr(kPrefix.size()) : program;
    for (const Target& target : kTargets)
        if (target.name == name) {
            chosen = target.run;
            return 0;
        }
    std::fprintf(stderr, "md_fuzz: no fuzz target '%.*s'; start it as fuzz_<target>, one of:\n",
                 static_cast<int>(name.size()), name.data());
    for (const Target& target : kTargets)
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(target.name.size()), target.name.data());
    // Exits instead of returning, since the first input would otherwise be run through a null
    // `chosen`.
    std::exit(1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return chosen(data, size);
}
