// The loader of the SDL libraries: every listed function is found, and what
// cannot be loaded is named with the loader's reason.
#include "platform/sdl/sdl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace plat {
namespace {

TEST(SdlLibrary, LoadsEveryListedFunction) {
    struct Case {
        const char* library;
        bool (*load)(std::string*);
    };
    const Case cases[] = {{"SDL", &LoadSdl}, {"SDL_ttf", &LoadTtf}, {"SDL_mixer", &LoadMixer}};
    for (const Case& c : cases) {
        // A fresh string for each library, so one loader's message cannot show up in the next
        // one's checks.
        std::string error;
        EXPECT_TRUE(c.load(&error)) << c.library << ": " << error;
        EXPECT_EQ(error, "") << c.library;
    }
}

TEST(SdlLibrary, NamesWhatCannotBeLoaded) {
    std::string error;
    EXPECT_EQ(OpenSharedLibrary("libmd-absent-0.so.0", &error), nullptr);
    // With a start position of 0, rfind tests only the beginning, so 0 means the message opens
    // with this prefix.
    EXPECT_EQ(error.rfind("cannot load libmd-absent-0.so.0: ", 0), 0u) << error;
    // The reason is the dynamic loader's own wording, as glibc gives it.
    EXPECT_NE(error.find("cannot open shared object file"), std::string::npos) << error;

    void* sdl = OpenSharedLibrary("libSDL2-2.0.so.0", &error);
    // Stops here on null, since both lookups below need a real handle.
    ASSERT_NE(sdl, nullptr) << error;
    EXPECT_NE(FindSharedSymbol(sdl, "libSDL2-2.0.so.0", "SDL_GetTicks", &error), nullptr) << error;
    EXPECT_EQ(FindSharedSymbol(sdl, "libSDL2-2.0.so.0", "SDL_NoSuchCall", &error), nullptr);
    // The string is shared with the failed open above, so matching at position 0 also shows that
    // the old message was replaced, not added to.
    EXPECT_EQ(error.rfind("libSDL2-2.0.so.0 has no SDL_NoSuchCall: ", 0), 0u) << error;
    EXPECT_NE(error.find("undefined symbol"), std::string::npos) << error;
}

} // namespace
} // namespace plat
