/*
 * Makes and holds the game's SDL window, and ends the program with a message when there is no
 * display for it. start_video() comes before open(), which needs SDL's video running.
 * update_title() chooses the title from the caller's status, a viewer's own title and the deadline
 * of the screenshot note. note_screenshot() and note_ended() change only that deadline, so the
 * title follows at the next update_title().
 */
#include "machine/sdl/sdl_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/host/host.h"
#include "machine/pc/scale.h"
#include "machine/sdl/sdl_icon.h"

namespace quelm {

namespace {

constexpr const char* TITLE = "QUELM";
constexpr const char* TITLE_RELEASED = "QUELM - mouse released (click to capture)";
constexpr const char* TITLE_PAUSED = "QUELM - paused";
constexpr const char* TITLE_FROZEN = "QUELM - frozen (click to play)";
constexpr const char* TITLE_SCREENSHOT = "QUELM - screenshot saved";
constexpr uint32_t SCREENSHOT_NOTE_MS = 2000;

[[noreturn]] void no_display(const char* why) {
    // What the program printed before comes out ahead of the message.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "quelm: there is no display to show the game on (%s).\n"
                 "quelm: start it from a desktop session, or set DISPLAY.\n",
                 host::printable(why).c_str());
    std::exit(1);
}

} // namespace

namespace {

// Why there is no display to draw on, or nothing.
const char* no_video() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return SDL_GetError();
    // SDL falls back on drivers that draw nowhere; they count only when asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    // The driver's name is looked for anywhere in the variable, so a list such as "x11,dummy"
    // counts as asking for dummy.
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(wanted && std::strstr(wanted, driver)))
        return "no X11 or Wayland display answered";
    return nullptr;
}

} // namespace

void SdlWindow::start_video() {
    if (const char* why = no_video()) no_display(why);
}

bool SdlWindow::video_available() {
    return no_video() == nullptr;
}

void SdlWindow::open(const SDL_Rect& first, bool fullscreen, bool opengl) {
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (opengl ? Uint32{SDL_WINDOW_OPENGL} : Uint32{0}) |
                         (fullscreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : Uint32{0});
    window_ = SDL_CreateWindow(TITLE, first.x, first.y, first.w, first.h, flags);
    if (!window_) no_display(SDL_GetError());
    set_window_icon(window_);
    SDL_SetWindowMinimumSize(window_, PictureScaler::kWidth, PictureScaler::kAspectHeight);
}

void SdlWindow::close() {
    if (!window_) return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
}

bool SdlWindow::full_screen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
}

void SdlWindow::toggle_full_screen() {
    if (!window_) return;
    // The desktop flag includes the bit of SDL_WINDOW_FULLSCREEN, so either kind of full screen
    // gives true here and is left with 0.
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// A viewer that shows its own title keeps it whatever the game does.
void SdlWindow::update_title(const Status& s) {
    if (!window_) return;
    const char* title = TITLE;
    if (!own_title_.empty())
        title = own_title_.c_str();
    else if (s.frozen)
        title = TITLE_FROZEN;
    else if (note_until_)
        title = TITLE_SCREENSHOT;
    else if (s.mouse_let_go && !full_screen())
        title = TITLE_RELEASED;
    else if (s.mode == GameMode::Paused)
        title = TITLE_PAUSED;
    // Compares the text, not the pointer: SDL is called only when the words change.
    if (shown_title_ == title) return;
    shown_title_ = title;
    SDL_SetWindowTitle(window_, title);
}

void SdlWindow::note_screenshot() {
    note_until_ = SDL_GetTicks() + SCREENSHOT_NOTE_MS;
    // The 32-bit millisecond sum can wrap to exactly 0; the note then ends one millisecond later.
    if (!note_until_) note_until_ = 1; // 0 means no note
}

bool SdlWindow::note_ended() {
    // Compares by signed difference, so a deadline past the counter's wrap still works: a note
    // made at 5000 ends at 7000.
    if (!note_until_ || !SDL_TICKS_PASSED(SDL_GetTicks(), note_until_)) return false;
    note_until_ = 0;
    return true;
}

} // namespace quelm
