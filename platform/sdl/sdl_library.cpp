/*
 * Opens the libraries at run time and fills a table of function pointers for each. The first call
 * that needs a library runs its loading inside a function-local static, and the outcome, good or
 * bad, is kept for the rest of the run, so a failure is not retried. Answer turns that outcome
 * into a bool and a message; Table turns it into the functions or an abort.
 */
#include "platform/sdl/sdl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

constexpr const char* kSdlFile = "libSDL2-2.0.so.0";
constexpr const char* kTtfFile = "libSDL2_ttf-2.0.so.0";
constexpr const char* kMixerFile = "libSDL2_mixer-2.0.so.0";

// dlerror()'s text, or a stand-in when it has none.
std::string LoadError() {
    // Reading dlerror() also clears it, so the text is taken once and kept; a second call would
    // give null.
    const char* reason = dlerror();
    return reason != nullptr ? reason : "no reason given";
}

template <typename Function>
bool Resolve(void* library, const char* file, const char* symbol, Function& out, std::string& error) {
    void* found = FindSharedSymbol(library, file, symbol, &error);
    if (found == nullptr)
        return false;
    // dlsym gives an object pointer, so its bytes are copied into the function pointer instead of
    // being cast; that needs both to be the same size.
    static_assert(sizeof(out) == sizeof(found));
    std::memcpy(&out, &found, sizeof(out));
    return true;
}

// A library's table with the outcome of its one loading.
template <typename Functions>
struct Loaded {
    Functions functions;
    // Set only after the last listed name is found; while false, the table may be partly filled.
    bool ok = false;
    std::string error;
};

// Relies on `library`, `file` and `loaded` in the calling lambda and returns from it at the first
// missing name. MD_RESOLVE(SDL, GetTicks) looks up "SDL_GetTicks" and stores it in
// functions.GetTicks.
#define MD_RESOLVE(prefix, name)                                                                             \
    if (!Resolve(library, file, #prefix "_" #name, loaded.functions.name, loaded.error))                     \
        return loaded;
#define MD_RESOLVE_SDL(name) MD_RESOLVE(SDL, name)
#define MD_RESOLVE_TTF(name) MD_RESOLVE(TTF, name)
#define MD_RESOLVE_MIX(name) MD_RESOLVE(Mix, name)

const Loaded<SdlFunctions>& SdlLoaded() {
    static const Loaded<SdlFunctions> once = [] {
        Loaded<SdlFunctions> loaded;
        const char* file = kSdlFile;
        void* library = OpenSharedLibrary(file, &loaded.error);
        if (library == nullptr)
            return loaded;
        MD_SDL_FUNCTIONS(MD_RESOLVE_SDL)
        loaded.ok = true;
        return loaded;
    }();
    return once;
}

const Loaded<TtfFunctions>& TtfLoaded() {
    static const Loaded<TtfFunctions> once = [] {
        Loaded<TtfFunctions> loaded;
        const char* file = kTtfFile;
        // When SDL fails, its message is already in loaded.error and this library is not opened.
        void* library = LoadSdl(&loaded.error) ? OpenSharedLibrary(file, &loaded.error) : nullptr;
        if (library == nullptr)
            return loaded;
        MD_TTF_FUNCTIONS(MD_RESOLVE_TTF)
        loaded.ok = true;
        return loaded;
    }();
    return once;
}

const Loaded<MixerFunctions>& MixerLoaded() {
    static const Loaded<MixerFunctions> once = [] {
        Loaded<MixerFunctions> loaded;
        const char* file = kMixerFile;
        void* library = LoadSdl(&loaded.error) ? OpenSharedLibrary(file, &loaded.error) : nullptr;
        if (library == nullptr)
            return loaded;
        MD_MIX_FUNCTIONS(MD_RESOLVE_MIX)
        loaded.ok = true;
        return loaded;
    }();
    return once;
}

#undef MD_RESOLVE_SDL
#undef MD_RESOLVE_TTF
#undef MD_RESOLVE_MIX
#undef MD_RESOLVE

template <typename Functions>
bool Answer(const Loaded<Functions>& loaded, std::string* error) {
    if (!loaded.ok && error != nullptr)
        *error = loaded.error;
    return loaded.ok;
}

template <typename Functions>
const Functions& Table(const Loaded<Functions>& loaded, const char* file) {
    // The accessors run the loading themselves, so this stops the program on a failed load, not on
    // a skipped Load... call.
    if (!loaded.ok) {
        std::fprintf(stderr, "%s is used without being loaded: %s\n", file, loaded.error.c_str());
        std::abort();
    }
    return loaded.functions;
}

} // namespace

// RTLD_NOW makes unresolved functions fail here instead of at their first call.
void* OpenSharedLibrary(const char* file, std::string* error) {
    // Kept open for the rest of the run: SDL leaves threads and exit
    // handlers behind that must not outlive its code.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr)
        *error = std::string("cannot load ") + file + ": " + LoadError();
    return library;
}

void* FindSharedSymbol(void* library, const char* file, const char* symbol, std::string* error) {
    // Drops any older error, so that the message below belongs to this lookup.
    dlerror();
    void* found = dlsym(library, symbol);
    if (found == nullptr && error != nullptr)
        *error = std::string(file) + " has no " + symbol + ": " + LoadError();
    return found;
}

bool LoadSdl(std::string* error) {
    return Answer(SdlLoaded(), error);
}

bool LoadTtf(std::string* error) {
    return Answer(TtfLoaded(), error);
}

bool LoadMixer(std::string* error) {
    return Answer(MixerLoaded(), error);
}

const SdlFunctions& Sdl() {
    return Table(SdlLoaded(), kSdlFile);
}

const TtfFunctions& Ttf() {
    return Table(TtfLoaded(), kTtfFile);
}

const MixerFunctions& Mixer() {
    return Table(MixerLoaded(), kMixerFile);
}

} // namespace plat
