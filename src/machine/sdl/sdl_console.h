// The DOS console, as the real machine keeps it: what the game prints goes to
// standard output, and is kept to be shown in the window when the program
// ends and nobody reads standard output (started from the desktop's menu):
// the text screen DOS came back to, until a key, a click or ten seconds. The
// machine shows it only for what nobody asked for (the usage, the memorial
// days' lines, an error): a quit's farewell goes with the window.
#pragma once

#include <functional>
#include <string>

#include "machine/sdl/sdl_screen.h"

namespace quelm {

class SdlConsole {
public:
    // What the game printed: on standard output at once, and kept.
    void print(const char* text);
    // Whether what was kept is to be shown in the window at the end: some
    // text was printed, and standard output goes nowhere anyone reads.
    // QUELM_CONSOLE_WINDOW=off keeps it on standard output alone, for
    // scripts that run the game and read what it printed.
    bool unseen() const;
    // The text on the black screen of `screen`, whose window is open, shown
    // by `present`, until a key, a click, the close box or ten seconds.
    void show(SdlScreen& screen, const std::function<void()>& present) const;

private:
    std::string text_;
};

} // namespace quelm
