// The SDL, SDL_ttf and SDL_mixer libraries, opened with dlopen on first use
// so that a run without a window, text or sound (the headless game, the
// tool) maps none of them. The programs do not link them: every function
// of theirs that the platform layer calls is listed here and called through
// its library's table (`Sdl().CreateWindow(...)`, `Ttf()`, `Mixer()`), so
// a call past the lists fails to link. The headers still give the types and
// constants.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <string>

// The functions called, without their library's prefix. SDL's macros over
// functions are listed by what they expand to (SDL_BlitSurface is
// UpperBlit, SDL_LoadBMP is LoadBMP_RW and RWFromFile; Mix_GetError and
// TTF_GetError are SDL's GetError).
#define MD_SDL_FUNCTIONS(X)                                                                                  \
    X(CreateWindow)                                                                                          \
    X(Delay)                                                                                                 \
    X(DestroyWindow)                                                                                         \
    X(FillRect)                                                                                              \
    X(FreeSurface)                                                                                           \
    X(GL_CreateContext)                                                                                      \
    X(GL_DeleteContext)                                                                                      \
    X(GL_GetDrawableSize)                                                                                    \
    X(GL_MakeCurrent)                                                                                        \
    X(GL_SetAttribute)                                                                                       \
    X(GL_SetSwapInterval)                                                                                    \
    X(GL_SwapWindow)                                                                                         \
    X(GetError)                                                                                              \
    X(GetModState)                                                                                           \
    X(GetRGB)                                                                                                \
    X(GetScancodeFromKey)                                                                                    \
    X(GetTicks)                                                                                              \
    X(GetWindowID)                                                                                           \
    X(GetWindowSize)                                                                                         \
    X(GetWindowSurface)                                                                                      \
    X(InitSubSystem)                                                                                         \
    X(LoadBMP_RW)                                                                                            \
    X(LockSurface)                                                                                           \
    X(MapRGB)                                                                                                \
    X(PeepEvents)                                                                                            \
    X(PollEvent)                                                                                             \
    X(PumpEvents)                                                                                            \
    X(PushEvent)                                                                                             \
    X(QuitSubSystem)                                                                                         \
    X(RWFromConstMem)                                                                                        \
    X(RWFromFile)                                                                                            \
    X(RaiseWindow)                                                                                           \
    X(SetHint)                                                                                               \
    X(SetModState)                                                                                           \
    X(SetWindowFullscreen)                                                                                   \
    X(SetWindowMouseRect)                                                                                    \
    X(SetWindowSize)                                                                                         \
    X(SetWindowTitle)                                                                                        \
    X(ShowCursor)                                                                                            \
    X(ShowSimpleMessageBox)                                                                                  \
    X(UnlockSurface)                                                                                         \
    X(UpdateWindowSurface)                                                                                   \
    X(UpperBlit)

#define MD_TTF_FUNCTIONS(X)                                                                                  \
    X(CloseFont)                                                                                             \
    X(FontHeight)                                                                                            \
    X(Init)                                                                                                  \
    X(OpenFont)                                                                                              \
    X(Quit)                                                                                                  \
    X(RenderUTF8_Shaded)                                                                                     \
    X(SetFontSize)                                                                                           \
    X(SetFontStyle)                                                                                          \
    X(SizeUTF8)

#define MD_MIX_FUNCTIONS(X)                                                                                  \
    X(AllocateChannels)                                                                                      \
    X(ChannelFinished)                                                                                       \
    X(CloseAudio)                                                                                            \
    X(FreeChunk)                                                                                             \
    X(FreeMusic)                                                                                             \
    X(HaltChannel)                                                                                           \
    X(HaltMusic)                                                                                             \
    X(Init)                                                                                                  \
    X(LoadMUS)                                                                                               \
    X(LoadWAV_RW)                                                                                            \
    X(OpenAudio)                                                                                             \
    X(Pause)                                                                                                 \
    X(PauseMusic)                                                                                            \
    X(Paused)                                                                                                \
    X(PausedMusic)                                                                                           \
    X(PlayChannel)                                                                                           \
    X(PlayMusic)                                                                                             \
    X(Playing)                                                                                               \
    X(PlayingMusic)                                                                                          \
    X(Quit)                                                                                                  \
    X(Resume)                                                                                                \
    X(ResumeMusic)                                                                                           \
    X(SetPanning)                                                                                            \
    X(Volume)                                                                                                \
    X(VolumeMusic)

namespace plat {

#define MD_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
#define MD_TTF_MEMBER(name) decltype(&::TTF_##name) name = nullptr;
#define MD_MIX_MEMBER(name) decltype(&::Mix_##name) name = nullptr;
struct SdlFunctions {
    MD_SDL_FUNCTIONS(MD_SDL_MEMBER)
};
struct TtfFunctions {
    MD_TTF_FUNCTIONS(MD_TTF_MEMBER)
};
struct MixerFunctions {
    MD_MIX_FUNCTIONS(MD_MIX_MEMBER)
};
#undef MD_SDL_MEMBER
#undef MD_TTF_MEMBER
#undef MD_MIX_MEMBER

// Load the library (SDL_ttf and SDL_mixer load SDL first) and all its
// listed functions once; later calls answer the first one's result. False
// with what failed in `error`: the library or function and dlerror()'s
// reason. Thread-safe.
bool LoadSdl(std::string* error = nullptr);
bool LoadTtf(std::string* error = nullptr);
bool LoadMixer(std::string* error = nullptr);

// The functions of a loaded library: only after its Load... succeeded
// (stops the program otherwise).
const SdlFunctions& Sdl();
const TtfFunctions& Ttf();
const MixerFunctions& Mixer();

// The steps of the loading, for their messages: a library opened by file
// name, null with "cannot load FILE: REASON" in `error`; a function of it,
// null with "FILE has no SYMBOL: REASON".
void* OpenSharedLibrary(const char* file, std::string* error);
void* FindSharedSymbol(void* library, const char* file, const char* symbol, std::string* error);

} // namespace plat
