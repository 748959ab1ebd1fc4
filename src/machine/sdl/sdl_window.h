// The real machine's monitor: the desktop's window the picture is shown in.
// Made when the game first enters graphics mode, at the place and size the
// settings give; hidden when it goes back to text mode; full screen or not.
// Its title says what the window is doing: time standing still, a screenshot
// just saved, the mouse let go, the game's pause (or a viewer's own title).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace quelm {

class SdlWindow {
public:
    // Starts SDL's video, or ends the program when there is no display to
    // show the game on.
    static void start_video();
    // Then makes the window (for OpenGL when `opengl`).
    void open(const SDL_Rect& first, bool fullscreen, bool opengl);
    void close();
    SDL_Window* get() const { return window_; }
    // It is hidden rather than destroyed when the game leaves graphics mode:
    // SDL may still have a wake-up message on its way to it, and a destroyed
    // window would turn that into an X error.
    void show() { SDL_ShowWindow(window_); }
    void hide() {
        if (window_) SDL_HideWindow(window_);
    }
    bool full_screen() const;
    void toggle_full_screen();

    // What the title is to say, the most pressing first.
    struct Status {
        bool frozen = false;       // machine time stands still
        bool mouse_let_go = false; // the game's mouse, let go by the player
        GameMode mode = GameMode::Title;
    };
    void update_title(const Status& s);
    // A viewer's own title, shown whatever the game does.
    void set_own_title(std::string title) { own_title_ = std::move(title); }
    // "screenshot saved", for two seconds.
    void note_screenshot();
    // True once when that note has had its time.
    bool note_ended();

private:
    SDL_Window* window_ = nullptr;
    uint32_t note_until_ = 0; // SDL ticks: "screenshot saved" shows until then
    std::string shown_title_;
    std::string own_title_;
};

} // namespace quelm
