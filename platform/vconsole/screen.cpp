#include "platform/vconsole/screen.h"

#include <SDL.h>
#include <dlfcn.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/vconsole/config.h"
#include "platform/vconsole/display.h"
#include "platform/vconsole/script.h"

namespace korvane::vconsole {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kDefaultScale = 2;
constexpr int kLargestScale = 8;
constexpr auto kHeadlessNoticeDelay = std::chrono::seconds(1);

struct Window {
    bool decided = false;
    bool open = false;
    int scale = kDefaultScale;
    SDL_Surface* surface = nullptr;
    int shots = 0;
    uint64_t pumps = 0;
    bool headlessNoticePending = false;
    std::chrono::steady_clock::time_point decidedAt;
};

Window& window() {
    static Window w;
    return w;
}

// GP2X_SCALE: an integer from 1 to 8. Anything else is named in a warning and
// the default is used.
int windowScale() {
    const std::string text = setting("SCALE");
    if (text.empty()) return kDefaultScale;
    const long scale = settingInt("SCALE", 0);
    if (scale >= 1 && scale <= kLargestScale) return static_cast<int>(scale);
    std::fprintf(stderr, "virtual console: GP2X_SCALE=%s is not a scale from 1 to %d; using %d\n",
                 text.c_str(), kLargestScale, kDefaultScale);
    return kDefaultScale;
}

bool headless() {
    if (settingIsOn("HEADLESS", "1")) return true;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && std::string(driver) == "dummy") return true;
    const char* display = std::getenv("DISPLAY");
    return display == nullptr || *display == '\0';
}

// A headless run without a script has nobody at the buttons: it says so, and how it
// ends, once start-up's own lines are out (kHeadlessNoticeDelay after the first
// frame), so the notice is what the waiting terminal shows last.
void reportHeadless(const char* why) {
    if (why != nullptr) {
        std::fprintf(stderr, "virtual console: no window (%s); running headless\n", why);
        std::fflush(stderr);
    }
    Window& w = window();
    w.headlessNoticePending = !scriptActive();
    w.decidedAt = std::chrono::steady_clock::now();
}

void noteHeadlessFrame() {
    Window& w = window();
    if (!w.headlessNoticePending ||
        std::chrono::steady_clock::now() - w.decidedAt < kHeadlessNoticeDelay)
        return;
    w.headlessNoticePending = false;
    std::fprintf(stderr, "no display: running headless; Ctrl-C ends it\n");
    std::fflush(stderr);
}

// An X server that was started without -noreset resets whenever its last client
// leaves, and refuses connections while it does. SDL opens a connection to test the
// server, closes it and opens its own at once: with no other client, that first
// close resets the server and the second open can fail. A connection of our own,
// held until SDL's window exists, keeps the server from resetting in between.
class XConnectionHold {
  public:
    XConnectionHold() {
        library_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) return;
        using Open = void* (*)(const char*);
        auto open = reinterpret_cast<Open>(::dlsym(library_, "XOpenDisplay"));
        if (open != nullptr) display_ = open(nullptr);
    }
    ~XConnectionHold() {
        if (display_ != nullptr) {
            using Close = int (*)(void*);
            auto close = reinterpret_cast<Close>(::dlsym(library_, "XCloseDisplay"));
            if (close != nullptr) close(display_);
        }
        if (library_ != nullptr) ::dlclose(library_);
    }
    XConnectionHold(const XConnectionHold&) = delete;
    XConnectionHold& operator=(const XConnectionHold&) = delete;

  private:
    void* library_ = nullptr;
    void* display_ = nullptr;
};

bool openWindow() {
    Window& w = window();
    if (w.decided) return w.open;
    w.decided = true;
    w.scale = windowScale();
    if (headless()) {
        // GP2X_HEADLESS=1 asks for it and says nothing.
        if (!settingIsOn("HEADLESS", "1")) reportHeadless(nullptr);
        return false;
    }
    // Without a named driver SDL falls back to text-mode drivers when X fails:
    // the window is an X window or nothing.
    ::setenv("SDL_VIDEODRIVER", "x11", 0);
    const XConnectionHold hold;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reportHeadless(SDL_GetError());
        return false;
    }
    SDL_WM_SetCaption("GP2X virtual console", "GP2X");
    w.surface = SDL_SetVideoMode(kWidth * w.scale, kHeight * w.scale, 16, SDL_SWSURFACE);
    if (w.surface == nullptr) {
        reportHeadless(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    w.open = true;
    return true;
}

// Copies a frame into the window at its scale.
void drawToWindow(const uint16_t* pixels) {
    Window& w = window();
    SDL_Surface* s = w.surface;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    // Each frame row is widened once; the scale's other window rows copy it.
    const size_t rowBytes = static_cast<size_t>(kWidth) * w.scale * sizeof(uint16_t);
    for (int y = 0; y < kHeight; ++y) {
        const uint16_t* src = pixels + y * kWidth;
        auto* first = static_cast<uint8_t*>(s->pixels) + y * w.scale * s->pitch;
        auto* dst = reinterpret_cast<uint16_t*>(first);
        if (w.scale == 1) {
            std::memcpy(dst, src, rowBytes);
        } else {
            for (int x = 0; x < kWidth; ++x)
                for (int sx = 0; sx < w.scale; ++sx) *dst++ = src[x];
        }
        for (int sy = 1; sy < w.scale; ++sy) std::memcpy(first + sy * s->pitch, first, rowBytes);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_UpdateRect(s, 0, 0, 0, 0);
}

// F11: the window fills the screen, or goes back to a window. Where the video
// driver cannot switch in place, the mode is set again with the other flag.
void toggleFullScreen() {
    Window& w = window();
    if (SDL_WM_ToggleFullScreen(w.surface) != 0) return;
    const Uint32 flags =
        (w.surface->flags & SDL_FULLSCREEN) != 0 ? SDL_SWSURFACE : SDL_SWSURFACE | SDL_FULLSCREEN;
    SDL_Surface* surface = SDL_SetVideoMode(kWidth * w.scale, kHeight * w.scale, 16, flags);
    if (surface != nullptr) {
        w.surface = surface;
    } else {
        std::fprintf(stderr, "virtual console: cannot switch to full screen: %s\n", SDL_GetError());
        w.surface = SDL_SetVideoMode(kWidth * w.scale, kHeight * w.scale, 16, SDL_SWSURFACE);
        if (w.surface == nullptr) {
            w.open = false;  // no window any more: the run goes on headless
            return;
        }
    }
    const uint16_t* pixels = shownPixels();
    if (pixels != nullptr) drawToWindow(pixels);
}

uint8_t widen(uint32_t value, int bits) {
    return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

void takeScreenshot() {
    const uint16_t* pixels = shownPixels();
    if (pixels == nullptr) return;
    Window& w = window();
    const std::string folder = setting("SCREENSHOTS", deviceRoot() + "/screenshots");
    makeFolders(folder);
    char name[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(name, sizeof name, "screenshot-%Y%m%d-%H%M%S", &local);
    const std::string path = folder + "/" + name + "-" + std::to_string(++w.shots) + ".png";
    if (writeFramePng(pixels, path)) {
        std::printf("screenshot: %s\n", path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "virtual console: cannot write screenshot %s\n", path.c_str());
    }
}

}  // namespace

void showFrame(const uint16_t* pixels) {
    if (!openWindow()) {
        noteHeadlessFrame();
        return;
    }
    drawToWindow(pixels);
    pumpWindowEvents();
}

bool screenHasWindow() {
    return window().open;
}

void pumpWindowEvents() {
    Window& w = window();
    if (!w.open) return;
    ++w.pumps;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F12) {
            takeScreenshot();
        } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11) {
            toggleFullScreen();
        } else if (event.type == SDL_QUIT) {
            std::exit(0);
        }
    }
}

const uint8_t* keyboardState(int* count) {
    if (window().open) return SDL_GetKeyState(count);
    static const uint8_t released[SDLK_LAST] = {};
    if (count != nullptr) *count = SDLK_LAST;
    return released;
}

uint64_t windowEventPumps() {
    return window().pumps;
}

bool writeFramePng(const uint16_t* pixels, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const uint16_t v = pixels[i];
        rows[i * 3 + 0] = widen(v >> 11, 5);
        rows[i * 3 + 1] = widen((v >> 5) & 63, 6);
        rows[i * 3 + 2] = widen(v & 31, 5);
    }
    std::vector<png_bytep> pointers(kHeight);
    for (int y = 0; y < kHeight; ++y)
        pointers[y] = rows.data() + static_cast<size_t>(y) * kWidth * 3;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace korvane::vconsole
