#include "machine/sdl/sdl_console.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quelm {

namespace {

constexpr uint32_t kConsoleMs = 10000;
// More than the game ever prints; what comes after is not kept for the window.
constexpr size_t kConsoleKept = 1 << 14;

} // namespace

void SdlConsole::print(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
    if (text_.size() < kConsoleKept) text_ += text;
}

bool SdlConsole::unseen() const {
    if (text_.empty()) return false;
    const char* choice = std::getenv("QUELM_CONSOLE_WINDOW");
    if (choice && !std::strcmp(choice, "off")) return false;
    return !isatty(STDOUT_FILENO);
}

void SdlConsole::show(SdlScreen& screen, const std::function<void()>& present) const {
    // The program is over and DOS is back: its text screen, black but for
    // what was printed. The game draws nothing any more.
    std::memset(screen.framebuffer(), 0, 64000);
    screen.set_palette(0, 0, 0, 0);
    osd::Lines lines;
    for (size_t pos = 0; pos < text_.size();) {
        size_t nl = text_.find('\n', pos);
        if (nl == std::string::npos) nl = text_.size();
        std::string line = text_.substr(pos, nl - pos);
        std::erase(line, '\r');
        lines.push_back(std::move(line));
        pos = nl + 1;
    }
    // The blank lines the text began and ended with take no room.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    screen.say(SdlScreen::Say::State, lines, osd::Place::Top, osd::Align::Left);
    screen.say(SdlScreen::Say::Foot, {}, osd::Place::Bottom);
    present();
    const uint32_t until = SDL_GetTicks() + kConsoleMs;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100)) {
            if ((e.type == SDL_KEYDOWN && !e.key.repeat) || e.type == SDL_MOUSEBUTTONDOWN ||
                e.type == SDL_QUIT)
                return;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                screen.relayout();
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
                screen.repush();
        }
        present();
    }
}

} // namespace quelm
