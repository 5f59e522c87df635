/*
 * Opens an SDL window with an OpenGL 3.3 core context, or a headless one that has only a size and
 * an event queue, and turns SDL events into the program's input events. Three coordinate systems
 * meet here: logical pixels of the picture, window coordinates and drawable pixels; PictureRect
 * places the picture in the drawable and the conversions build on it. Input put in by PushInput
 * becomes an SDL event, goes through QueueEvent and NextEvent, and comes out of Poll by the same
 * path as a player's own. Both ways of opening call Close first, so a real and a headless window
 * do not exist together.
 */
#include "platform/video/window.h"

#include "platform/clock.h"
#include "platform/input_time.h"

#include "platform/sdl/sdl_library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace plat {
namespace {

// Mouse and keyboard events, whether or not they are passed on: the time
// of the last one is the user's last input.
bool IsUserInput(Uint32 type) {
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

} // namespace

// Has to run before the first window opens, since SDL reads the hint when its video part starts. A
// driver named in the environment keeps precedence.
void PreferOffscreenVideo() {
    // Without SDL no window opens, and the window says why.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && LoadSdl())
        Sdl().SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
}

// Maps SDL key codes to virtual keys, with 0 for a key that has none. Letters go from SDL's lower
// case to upper case codes, so SDLK_c becomes 'A' + 2 = 'C'. SdlKeyOf searches through this
// function, so a key added here is found in reverse only if its candidates cover it too.
int32_t VirtualKeyOf(int32_t key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return key;
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return vk::kF1 + (key - SDLK_F1);
    // SDL numbers the keypad from 1 to 9 and puts 0 after them, so 0 cannot join this range and
    // has its own case below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return vk::kNumpad0 + 1 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE:
        return vk::kBack;
    case SDLK_TAB:
        return vk::kTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return vk::kReturn;
    // Left and right keys fold into one virtual key, so the side is lost here.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return vk::kShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return vk::kControl;
    case SDLK_LALT:
    case SDLK_RALT:
        return vk::kMenu;
    case SDLK_PAUSE:
        return vk::kPause;
    case SDLK_ESCAPE:
        return vk::kEscape;
    case SDLK_SPACE:
        return vk::kSpace;
    case SDLK_PAGEUP:
        return vk::kPrior;
    case SDLK_PAGEDOWN:
        return vk::kNext;
    case SDLK_END:
        return vk::kEnd;
    case SDLK_HOME:
        return vk::kHome;
    case SDLK_LEFT:
        return vk::kLeft;
    case SDLK_UP:
        return vk::kUp;
    case SDLK_RIGHT:
        return vk::kRight;
    case SDLK_DOWN:
        return vk::kDown;
    case SDLK_INSERT:
        return vk::kInsert;
    case SDLK_DELETE:
        return vk::kDelete;
    case SDLK_KP_0:
        return vk::kNumpad0;
    case SDLK_KP_MULTIPLY:
        return vk::kMultiply;
    case SDLK_KP_PLUS:
        return vk::kAdd;
    case SDLK_KP_MINUS:
        return vk::kSubtract;
    case SDLK_KP_PERIOD:
        return vk::kDecimal;
    case SDLK_KP_DIVIDE:
        return vk::kDivide;
    default:
        return 0;
    }
}

namespace {

// Marks the loaded GL driver libraries as never to be unloaded. Closing the
// last window unloads them otherwise, and what they still hold then shows up
// in leak checks as memory of no module; some drivers also misbehave when
// loaded a second time in one process.
void KeepGlDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            // The main program is listed with an empty name and is not a library to pin.
            if (name == nullptr || name[0] == 0)
                return 0;
            for (const char* part : {"mesa", "_dri", "gallium", "libEGL", "libGL", "libLLVM", "libglapi"})
                if (std::strstr(name, part) != nullptr) {
                    // RTLD_NOLOAD keeps this from loading anything new: it only finds the library
                    // already in the process and adds the no-unload mark to it.
                    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                    break;
                }
            // A value other than 0 would end the walk before the remaining libraries are seen.
            return 0;
        },
        nullptr);
}

// As many events as SDL's own queue holds; more are refused.
constexpr size_t kMostHeadlessEvents = 65535;

} // namespace

// The box has no parent window, so it can report an error before any window is open. False means
// that SDL did not load or could not show it.
bool ShowErrorBox(const std::string& title, const std::string& text) {
    return LoadSdl() &&
           Sdl().ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

// The reverse of VirtualKeyOf, found by trying candidate keys until one maps to the wanted code.
// This keeps a single table as the source for both directions; 0 means no key matches.
int32_t SdlKeyOf(int32_t virtualKey) {
    if (virtualKey == 0)
        return 0;
    // Where several SDL keys share a virtual key, the one listed here is the answer: the main
    // Return rather than the keypad's Enter, and the left Shift, Control and Alt.
    static const int32_t kNamed[] = {
        SDLK_BACKSPACE,   SDLK_TAB,     SDLK_RETURN,   SDLK_LSHIFT,    SDLK_LCTRL,
        SDLK_LALT,        SDLK_PAUSE,   SDLK_ESCAPE,   SDLK_SPACE,     SDLK_PAGEUP,
        SDLK_PAGEDOWN,    SDLK_END,     SDLK_HOME,     SDLK_LEFT,      SDLK_UP,
        SDLK_RIGHT,       SDLK_DOWN,    SDLK_INSERT,   SDLK_DELETE,    SDLK_KP_0,
        SDLK_KP_MULTIPLY, SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_KP_PERIOD, SDLK_KP_DIVIDE};
    for (int32_t key : kNamed)
        if (VirtualKeyOf(key) == virtualKey)
            return key;
    for (int32_t key = SDLK_a; key <= SDLK_z; ++key)
        if (VirtualKeyOf(key) == virtualKey)
            return key;
    for (int32_t key = SDLK_0; key <= SDLK_9; ++key)
        if (VirtualKeyOf(key) == virtualKey)
            return key;
    for (int32_t key = SDLK_F1; key <= SDLK_F12; ++key)
        if (VirtualKeyOf(key) == virtualKey)
            return key;
    for (int32_t key = SDLK_KP_1; key <= SDLK_KP_9; ++key)
        if (VirtualKeyOf(key) == virtualKey)
            return key;
    return 0;
}

// The headless window's size and events, and the keys held as SDL would
// keep them: set when an event is put in, read when one is taken.
struct Window::Headless {
    // One size serves as both window and drawable size, so the two coordinate systems are the same
    // when headless.
    int width = 0, height = 0;
    std::deque<SDL_Event> events;
    SDL_Keymod modifiers = KMOD_NONE;
};

Window::Window() = default;

Window::~Window() {
    Close();
}

// On failure the window is left closed, with the reason in error_. The order is fixed: video
// start, GL attributes, window, then context, and each failure undoes the steps already taken.
bool Window::Open(const std::string& title, int32_t width, int32_t height, bool fullScreen, bool hidden) {
    Close();
    std::string loadError;
    if (!LoadSdl(&loadError)) {
        error_ = "video start failed: " + loadError;
        return false;
    }
    const SdlFunctions& sdl = Sdl();
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = std::string("video start failed: ") + sdl.GetError();
        return false;
    }
    // SDL uses these attributes when it creates the window and context, so they must be set before
    // both.
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    sdl.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdl.GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    flags |= hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (fullScreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ =
        sdl.CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_ == nullptr) {
        error_ = std::string("window creation failed: ") + sdl.GetError();
        // Close releases the video part only when there is a window, so without one it has to be
        // released here.
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    context_ = sdl.GL_CreateContext(window_);
    if (context_ == nullptr) {
        // The message is taken before Close, whose own SDL calls could replace it.
        error_ = std::string("OpenGL 3.3 context creation failed: ") + sdl.GetError();
        Close();
        return false;
    }
    sdl.GL_MakeCurrent(window_, context_);
    // The driver libraries are in the process only once a context has been made, so marking them
    // earlier could miss them.
    KeepGlDriverLoaded();
    logicalW_ = width;
    logicalH_ = height;
    return true;
}

void Window::OpenHeadless(int32_t width, int32_t height) {
    Close();
    headless_ = std::make_unique<Headless>();
    headless_->width = width;
    headless_->height = height;
    logicalW_ = width;
    logicalH_ = height;
}

// Leaves the four outputs untouched when nothing is open. Callers therefore fill them with usable
// defaults first, which also keeps their divisions away from zero.
void Window::Sizes(int& windowW, int& windowH, int& drawableW, int& drawableH) const {
    if (headless_ != nullptr) {
        windowW = drawableW = headless_->width;
        windowH = drawableH = headless_->height;
    } else if (window_ != nullptr) {
        const SdlFunctions& sdl = Sdl();
        sdl.GetWindowSize(window_, &windowW, &windowH);
        // Without GL the window draws nothing and the drawable is the window.
        if (context_ != nullptr) {
            sdl.GL_GetDrawableSize(window_, &drawableW, &drawableH);
        } else {
            drawableW = windowW;
            drawableH = windowH;
        }
    }
}

bool Window::QueueEvent(SDL_Event& event) {
    if (headless_ != nullptr) {
        if (headless_->events.size() >= kMostHeadlessEvents)
            return false;
        headless_->events.push_back(event);
        return true;
    }
    // SDL returns 1 for a queued event, 0 for one that a filter dropped and a negative number on
    // error; only the first counts as success.
    return window_ != nullptr && Sdl().PushEvent(&event) == 1;
}

bool Window::NextEvent(SDL_Event& event) {
    if (headless_ != nullptr) {
        if (headless_->events.empty())
            return false;
        event = headless_->events.front();
        headless_->events.pop_front();
        return true;
    }
    return window_ != nullptr && Sdl().PollEvent(&event) != 0;
}

// The reverse of ToLogical, for events put in by the program: logical to drawable through the
// picture, then to window coordinates. With a 320 wide picture filling 640 drawable pixels and an
// equally wide window, logical 10 gives 21 * 640 / 640 = 21, and the way back gives 21 * 320 / 640
// = 10.
DevicePoint Window::FromLogical(int32_t x, int32_t y) const {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    Sizes(ww, wh, dw, dh);
    const DeviceRect pic = PictureRect();
    // The middle of the logical pixel, so that the way back lands on it.
    const int64_t px = pic.left + (2 * int64_t(x) + 1) * pic.Width() / (2 * int64_t(logicalW_));
    const int64_t py = pic.top + (2 * int64_t(y) + 1) * pic.Height() / (2 * int64_t(logicalH_));
    DevicePoint p;
    p.x = static_cast<int32_t>(dw > 0 ? px * ww / dw : px);
    p.y = static_cast<int32_t>(dh > 0 ? py * wh / dh : py);
    return p;
}

// Builds the SDL event that Poll will translate back, so each case here must mirror the one there.
// False means the window is closed, the key or event type has no SDL form, or the queue refused
// the event.
bool Window::PushInput(const InputEvent& e) {
    if (!IsOpen())
        return false;
    SDL_Event ev{};
    const Uint32 windowId = window_ != nullptr ? Sdl().GetWindowID(window_) : 0;
    // The keys held with the event are the keyboard's state when it is
    // polled, as for a player's own: the events that follow carry them
    // until an event with other keys held is put in.
    const auto modifiers = static_cast<SDL_Keymod>(((e.modifiers & kShift) ? KMOD_LSHIFT : 0) |
                                                   ((e.modifiers & kCtrl) ? KMOD_LCTRL : 0) |
                                                   ((e.modifiers & kAlt) ? KMOD_LALT : 0));
    if (headless_ != nullptr)
        headless_->modifiers = modifiers;
    else
        Sdl().SetModState(modifiers);
    switch (e.type) {
    case InputEvent::Type::Quit:
        ev.type = SDL_QUIT;
        break;
    case InputEvent::Type::KeyDown:
    case InputEvent::Type::KeyUp:
        ev.type = e.type == InputEvent::Type::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.windowID = windowId;
        ev.key.state = e.type == InputEvent::Type::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.sym = SdlKeyOf(e.key);
        // Only the key code is read back; the headless window has no keyboard.
        ev.key.keysym.scancode =
            window_ != nullptr ? Sdl().GetScancodeFromKey(ev.key.keysym.sym) : SDL_SCANCODE_UNKNOWN;
        // Poll drops keys without a code, so such an event is refused here instead of vanishing
        // later.
        if (ev.key.keysym.sym == 0)
            return false;
        break;
    case InputEvent::Type::Text: {
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = windowId;
        // One character as UTF-8.
        const uint32_t c = e.text;
        // The event was zeroed above, so the bytes written here, four at most, are already
        // followed by the ending NUL that Poll relies on.
        char* t = ev.text.text;
        if (c < 0x80) {
            t[0] = char(c);
        } else if (c < 0x800) {
            t[0] = char(0xC0 | c >> 6), t[1] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC is split into 4, 6 and 6 bits and becomes E2 82 AC.
            t[0] = char(0xE0 | c >> 12), t[1] = char(0x80 | (c >> 6 & 0x3F)), t[2] = char(0x80 | (c & 0x3F));
        } else {
            t[0] = char(0xF0 | c >> 18), t[1] = char(0x80 | (c >> 12 & 0x3F));
            t[2] = char(0x80 | (c >> 6 & 0x3F)), t[3] = char(0x80 | (c & 0x3F));
        }
        break;
    }
    case InputEvent::Type::MouseMove: {
        // SDL mouse events carry window coordinates, and Poll converts them to logical ones, so
        // the position has to go the other way first.
        const DevicePoint p = FromLogical(e.x, e.y);
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = windowId;
        ev.motion.x = p.x;
        ev.motion.y = p.y;
        break;
    }
    case InputEvent::Type::MouseDown:
    case InputEvent::Type::MouseUp: {
        const DevicePoint p = FromLogical(e.x, e.y);
        ev.type = e.type == InputEvent::Type::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.windowID = windowId;
        // Buttons 1 and 2 are left and middle; any other number becomes the right one, which Poll
        // reports as 3.
        ev.button.button = e.button == 1   ? SDL_BUTTON_LEFT
                           : e.button == 2 ? SDL_BUTTON_MIDDLE
                                           : SDL_BUTTON_RIGHT;
        ev.button.state = e.type == InputEvent::Type::MouseDown ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = Uint8(e.clicks > 0 ? e.clicks : 1);
        ev.button.x = p.x;
        ev.button.y = p.y;
        break;
    }
    case InputEvent::Type::Wheel:
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.windowID = windowId;
        ev.wheel.y = e.wheel;
        // With the normal direction Poll leaves the sign of the wheel as it is. No position is
        // sent along, as Poll reports the last known cursor instead.
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    default:
        return false;
    }
    return QueueEvent(ev);
}

// Tears down in the reverse order of opening: context, window, then the video part. Members are
// reset as they go, so calling it again, or after a partly failed Open, does no harm.
void Window::Close() {
    if (context_ != nullptr) {
        Sdl().GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    if (window_ != nullptr) {
        const SdlFunctions& sdl = Sdl();
        sdl.DestroyWindow(window_);
        window_ = nullptr;
        clipped_ = false;
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (headless_ != nullptr) {
        headless_.reset();
        clipped_ = false;
    }
}

// Changes the picture's size together with the window's. In full screen the desktop keeps its
// resolution, so only the logical size changes and the picture is scaled to fit.
bool Window::SetMode(int32_t width, int32_t height, bool fullScreen) {
    if (headless_ != nullptr) {
        // As with a real window, full screen does not take on the requested size.
        if (!fullScreen) {
            headless_->width = width;
            headless_->height = height;
        }
        SetLogicalSize(width, height);
        return true;
    }
    if (window_ == nullptr)
        return false;
    const SdlFunctions& sdl = Sdl();
    // The full screen state changes before the size, because the size is meant for the window as
    // it is outside full screen. If the change fails, the logical size stays as it was.
    if (sdl.SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        error_ = sdl.GetError();
        return false;
    }
    if (!fullScreen)
        sdl.SetWindowSize(window_, width, height);
    SetLogicalSize(width, height);
    return true;
}

void Window::SetLogicalSize(int32_t width, int32_t height) {
    // Both sizes are used as divisors in the coordinate conversions, so neither may be less than
    // 1.
    logicalW_ = std::max(width, 1);
    logicalH_ = std::max(height, 1);
}

// A 640x480 picture in a 1920x1080 drawable would need a height of 1440 at full width. That is too
// much, so the height becomes 1080 and the width 1440, giving the rectangle from 240,0 to
// 1680,1080. Without a window the result is the logical size itself.
DeviceRect Window::PictureRect() const {
    int ww = 0, wh = 0, w = logicalW_, h = logicalH_;
    Sizes(ww, wh, w, h);
    // A drawable can report a size of 0; at least one pixel keeps the arithmetic below defined.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // The largest size of the picture's aspect that fits, centred.
    int32_t pw = w, ph = static_cast<int32_t>(static_cast<int64_t>(w) * logicalH_ / logicalW_);
    if (ph > h) {
        ph = h;
        pw = static_cast<int32_t>(static_cast<int64_t>(h) * logicalW_ / logicalH_);
    }
    // When the space left over is odd, the extra pixel goes to the right or bottom bar.
    const int32_t x = (w - pw) / 2, y = (h - ph) / 2;
    return {x, y, x + pw, y + ph};
}

DevicePoint Window::ToDrawable(int32_t x, int32_t y) const {
    // Window coordinates can differ from drawable pixels on high-density screens.
    int ww = 1, wh = 1, dw = 1, dh = 1;
    Sizes(ww, wh, dw, dh);
    return {static_cast<int32_t>(ww > 0 ? static_cast<int64_t>(x) * dw / ww : x),
            static_cast<int32_t>(wh > 0 ? static_cast<int64_t>(y) * dh / wh : y)};
}

// Goes from window to drawable coordinates, then through the picture's rectangle to logical ones.
// With a 640 wide picture shown from 240 to 1680, drawable x 960 gives (960 - 240) * 640 / 1440 =
// 320.
DevicePoint Window::ToLogical(int32_t x, int32_t y) const {
    const DevicePoint d = ToDrawable(x, y);
    const int64_t px = d.x, py = d.y;
    const DeviceRect pic = PictureRect();
    DevicePoint p;
    // A very flat or narrow picture can round to a side of 0, hence the lower bound on the
    // divisor.
    p.x = static_cast<int32_t>((px - pic.left) * logicalW_ / std::max(pic.Width(), 1));
    p.y = static_cast<int32_t>((py - pic.top) * logicalH_ / std::max(pic.Height(), 1));
    // Points on the bars end up on the nearest picture edge, so this result alone does not tell
    // whether the picture was hit; InPicture does.
    p.x = std::clamp(p.x, 0, logicalW_ - 1);
    p.y = std::clamp(p.y, 0, logicalH_ - 1);
    return p;
}

bool Window::InPicture(int32_t x, int32_t y) const {
    const DevicePoint d = ToDrawable(x, y);
    const DeviceRect pic = PictureRect();
    // The right and bottom edges are outside: a picture from 240 to 1680 contains 240 but not
    // 1680.
    return d.x >= pic.left && d.x < pic.right && d.y >= pic.top && d.y < pic.bottom;
}

// Decodes to code points and leaves out what is malformed, without putting a replacement in its
// place. Overlong forms, surrogates and values above 0x10FFFF are left out as well.
std::vector<uint32_t> DecodeUtf8(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        // A byte that cannot start a character, or a character cut off by the end of the text,
        // costs one byte before decoding goes on.
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        bool valid = true;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3Fu);
        }
        // The smallest value that needs each length. C0 80 decodes to 0, which is below 0x80 for
        // two bytes, so this overlong form is refused.
        static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF))
            out.push_back(c);
        // After a bad continuation byte only the lead is skipped, since the next byte may start a
        // character of its own: E2 41 42 loses E2 but keeps "AB".
        i += valid ? length : 1;
    }
    return out;
}

// Delivers one input event per call and returns false once the queue is empty. Events of no
// interest are skipped within the call, and e may have been overwritten by them, so it counts only
// when the result is true.
bool Window::Poll(InputEvent& e) {
    // Characters left from an earlier text event come first, so that they stay in order and ahead
    // of anything queued after them.
    if (!pendingText_.empty()) {
        e = InputEvent{};
        e.type = InputEvent::Type::Text;
        e.text = pendingText_.front();
        pendingText_.pop_front();
        return true;
    }
    SDL_Event ev;
    while (NextEvent(ev)) {
        e = InputEvent{};
        const SDL_Keymod mod = headless_ != nullptr ? headless_->modifiers : Sdl().GetModState();
        e.modifiers = static_cast<uint16_t>(((mod & KMOD_SHIFT) ? kShift : 0) |
                                            ((mod & KMOD_CTRL) ? kCtrl : 0) | ((mod & KMOD_ALT) ? kAlt : 0));
        // This runs before any filtering, so unmapped keys and presses dropped on the bars still
        // count as the user's activity.
        if (IsUserInput(ev.type))
            NoteInput(Clock::Timestamp());
        switch (ev.type) {
        case SDL_QUIT:
            e.type = InputEvent::Type::Quit;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            e.type = ev.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
            e.key = VirtualKeyOf(ev.key.keysym.sym);
            e.repeat = ev.key.repeat != 0;
            if (e.key == 0)
                continue;
            // Key events have no position of their own and report where the last mouse event left
            // the cursor.
            e.x = cursor_.x;
            e.y = cursor_.y;
            return true;
        case SDL_TEXTINPUT: {
            // One SDL text event can hold several characters, while an input event holds one. The
            // first is returned now and the rest wait for the next calls.
            for (uint32_t c : DecodeUtf8(ev.text.text))
                pendingText_.push_back(c);
            // Empty text, or text with nothing that decodes, produces no event.
            if (pendingText_.empty())
                continue;
            e.type = InputEvent::Type::Text;
            e.text = pendingText_.front();
            pendingText_.pop_front();
            return true;
        }
        case SDL_MOUSEMOTION:
            cursor_ = ToLogical(ev.motion.x, ev.motion.y);
            e.type = InputEvent::Type::MouseMove;
            e.x = cursor_.x;
            e.y = cursor_.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            cursor_ = ToLogical(ev.button.x, ev.button.y);
            e.type = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::MouseDown : InputEvent::Type::MouseUp;
            e.button = ev.button.button == SDL_BUTTON_LEFT     ? 1
                       : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                               : 3;
            // A press on the bars beside a scaled picture hits nothing drawn,
            // though its position clamps onto the picture's edge: it and its
            // release are dropped. A press inside keeps its release, also
            // one outside, so that a drag ends.
            bool& dropped = droppedPress_[size_t(e.button - 1)];
            // The flag is kept per button, so a press dropped for one button does not swallow the
            // release of another.
            if (e.type == InputEvent::Type::MouseDown) {
                dropped = !InPicture(ev.button.x, ev.button.y);
                if (dropped)
                    continue;
            } else if (dropped) {
                dropped = false;
                continue;
            }
            e.clicks = ev.button.clicks;
            e.x = cursor_.x;
            e.y = cursor_.y;
            return true;
        }
        case SDL_MOUSEWHEEL:
            e.type = InputEvent::Type::Wheel;
            // A flipped wheel reports its amounts with the opposite sign, so they are turned back:
            // 1 becomes -1.
            e.wheel = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
            e.x = cursor_.x;
            e.y = cursor_.y;
            // A purely sideways scroll has no vertical amount and is not passed on.
            if (e.wheel == 0)
                continue;
            return true;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                e.type = InputEvent::Type::Focus;
                e.focused = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                return true;
            }
            continue;
        default:
            continue;
        }
    }
    return false;
}

void Window::ShowSystemCursor(bool show) {
    if (window_ != nullptr)
        Sdl().ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// Takes the rectangle in logical pixels; null lifts the limit. A headless window only records it,
// as there is no real mouse to confine.
void Window::ClipCursor(const DeviceRect* rect) {
    if (!IsOpen())
        return;
    clipped_ = rect != nullptr;
    if (rect == nullptr) {
        if (window_ != nullptr)
            Sdl().SetWindowMouseRect(window_, nullptr);
        return;
    }
    clip_ = *rect;
    if (window_ == nullptr)
        return;
    // Logical to window coordinates.
    int ww = 1, wh = 1, dw = 1, dh = 1;
    Sizes(ww, wh, dw, dh);
    const DeviceRect pic = PictureRect();
    // Both helpers go from logical to drawable pixels through the picture, then to window
    // coordinates. With a 640 wide picture shown from 240 to 1680 and a drawable as wide as the
    // window, 0 gives 240 and 640 gives 1680.
    auto tx = [&](int32_t x) { return (pic.left + x * pic.Width() / logicalW_) * ww / std::max(dw, 1); };
    auto ty = [&](int32_t y) { return (pic.top + y * pic.Height() / logicalH_) * wh / std::max(dh, 1); };
    // The width and height are differences of converted edges rather than converted sizes, so
    // rounding cannot move the right or bottom edge away from where it maps.
    SDL_Rect r{tx(rect->left), ty(rect->top), tx(rect->right) - tx(rect->left),
               ty(rect->bottom) - ty(rect->top)};
    Sdl().SetWindowMouseRect(window_, &r);
}

void Window::SetTitle(const std::string& title) {
    if (window_ != nullptr)
        Sdl().SetWindowTitle(window_, title.c_str());
}

} // namespace plat
