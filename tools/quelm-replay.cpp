// quelm-replay: a recorded run shown again in the game's window, at the speed
// it was played and with its sound.
//
//   quelm-replay FILE | --help | --version
//
// The real machine plays it, with every input taken from the replay; the
// viewer's own keys never reach the game: Space pauses and resumes, Right
// arrow plays four times as fast while it is held, Esc or the close box ends.
// Exit status 0, or 2 when FILE is no replay this program can play.
#include <cstdio>
#include <cstring>
#include <string>

#include "game.h"
#include "machine/host/host.h"
#include "machine/replay/replay.h"
#include "machine/replay/replay_machine.h"
#include "machine/replay/viewer.h"
#include "machine/replay_host/replay_file.h"
#include "machine/sdl/sdl_machine.h"

using namespace quelm;

namespace {

// The replay on the real machine, with the viewer's controls and a title that
// shows where it is.
class Viewer : public PlaybackMachine {
public:
    Viewer(SdlMachine& m, replay::Replay r, std::string name)
        : PlaybackMachine(
              m, [&m] { return m.machine_time(); }, std::move(r)),
          sdl_(m), name_(std::move(name)) {
        const replay::Replay& rp = replay();
        stop_ = rp.play_until();
        length_ = rp.length();
        on_viewer_scan = [this](uint8_t scan) { control(scan); };
        // The close box ends the viewing, not the game's own way.
        m.on_close_request([] {});
        m.become_viewer();
    }

    void idle() override {
        PlaybackMachine::idle();
        const uint64_t t = now();
        if (t >= stop_) sdl_.end_process(0);
        if (t / 256 != shown_ / 256 || shown_ == 0) show_title(t);
    }

private:
    void control(uint8_t scan) {
        const bool was_fast = keys_.fast();
        switch (keys_.scan(scan)) {
        case replay::ViewerKeys::End:
            sdl_.end_process(0);
            break;
        case replay::ViewerKeys::Pause:
            sdl_.hold_clock(keys_.paused());
            show_title(now());
            break;
        case replay::ViewerKeys::Speed:
            sdl_.set_speed(keys_.speed());
            if (keys_.fast() != was_fast) show_title(now());
            break;
        case replay::ViewerKeys::None:
            break;
        }
    }

    // The title and the foot of the picture say the same.
    void show_title(uint64_t t) {
        shown_ = t;
        sdl_.set_title("QUELM replay " + name_ + "  " + replay::viewer_position(t, length_) +
                       (keys_.paused() ? "  (paused)" : ""));
        sdl_.set_viewer_line(replay::viewer_line(name_, t, length_, keys_.paused(), keys_.fast()));
    }

    SdlMachine& sdl_;
    std::string name_;
    uint64_t stop_ = 0, shown_ = 0, length_ = 0;
    replay::ViewerKeys keys_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quelm-replay %s\n", VERSION);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "Usage: quelm-replay FILE | --help | --version\n"
                             "Shows a replay of QUELM in a window, with its sound.\n"
                             "Space pauses, Right arrow (held) plays four times as fast,\n"
                             "Esc or closing the window ends.\n");
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    const char* file = argv[1];
    replay::Parsed p = replay::load(file);
    if (!p.ok()) {
        // What the file holds is shown as text, whatever bytes it has.
        std::fprintf(stderr, "quelm-replay: %s\n", host::printable(p.message(file)).c_str());
        return 2;
    }
    if (p.cut_line)
        std::fprintf(stderr, "quelm-replay: %s\n", host::printable(p.cut_message(file)).c_str());
    const std::string path = file;
    std::vector<std::string> args = p.replay.args;
    SdlMachine machine(true);
    Viewer viewer(machine, std::move(p.replay),
                  host::printable(path.substr(path.find_last_of('/') + 1)));
    std::vector<const char*> argv2{"quelm"};
    for (const std::string& a : args) argv2.push_back(a.c_str());
    Game game(viewer);
    game.prog.main(static_cast<int>(argv2.size()), argv2.data());
}
