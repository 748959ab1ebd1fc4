// The real game: QUELM in an SDL window, each run recorded as a replay.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game.h"
#include "machine/host/host.h"
#include "machine/live/live_machine.h"
#include "machine/live/live_sender.h"
#include "machine/replay/daily.h"
#include "machine/replay/replay_machine.h"
#include "machine/replay_host/replay_file.h"
#include "machine/replay_host/replay_folder.h"
#include "machine/sdl/sdl_machine.h"
#include "main/main.h"

namespace {

// "settings, screenshots or replays"
std::string listed(const std::vector<const char*>& things) {
    std::string s;
    for (size_t i = 0; i < things.size(); i++)
        s += (i == 0 ? "" : i + 1 == things.size() ? " or " : ", ") + std::string(things[i]);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    using namespace quelm;
    // Before anything is read or made: the settings file, the window.
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quelm %s\n", VERSION);
            return 0;
        }
    // --daily, the machine's own option: the day's challenge, the game seeded
    // from today's date instead of the time. The game never sees it.
    std::vector<char*> game_argv(argv, argv + argc);
    const auto daily_arg = std::find_if(game_argv.begin() + 1, game_argv.end(), [](const char* a) {
        return std::strcmp(a, "--daily") == 0;
    });
    const bool daily = daily_arg != game_argv.end();
    if (daily) game_argv.erase(daily_arg);
    // --live URL (or off), the machine's too: the run streamed to a board as
    // it is played, over the settings' `live`. Never without one of them.
    std::optional<std::string> live_arg;
    const auto live_at = std::find_if(game_argv.begin() + 1, game_argv.end(),
                                      [](const char* a) { return std::strcmp(a, "--live") == 0; });
    if (live_at != game_argv.end()) {
        if (live_at + 1 == game_argv.end()) {
            std::fprintf(stderr, "quelm: --live needs a board's address, or off\n");
            return 2;
        }
        live_arg = *(live_at + 1);
        const std::string wrong = *live_arg == "off" ? "" : live::url_wrong(*live_arg);
        if (!wrong.empty()) {
            std::fprintf(stderr, "quelm: --live: %s\n", wrong.c_str());
            return 2;
        }
        game_argv.erase(live_at, live_at + 2);
    }
    argc = static_cast<int>(game_argv.size());
    game_argv.push_back(nullptr);
    argv = game_argv.data();

    // A command line that asks for the usage text plays nothing, nor does
    // the game on its memorial days: nothing to record, no settings to write.
    Options options;
    const bool usage = !read_options(argc, argv, options);
    const LocalTime today = host::local_time(std::time(nullptr));
    const bool plays = !usage && !is_memorial_day(today.month, today.day);
    SdlMachine sdl(plays);
    DailyMachine daily_machine(
        sdl, [&sdl] { return sdl.machine_time(); }, today);
    Machine& base = daily ? static_cast<Machine&>(daily_machine) : sdl;

    // A live run: the recorder's lines to the board as it writes them, on
    // the sender's own thread; its stop said once in the picture.
    std::string live_url = live_arg ? *live_arg : sdl.settings().live;
    if (live_url == "off" || !plays) live_url.clear();
    std::unique_ptr<live::Sender> sender;
    std::unique_ptr<live::LiveMachine> live_machine;
    if (!live_url.empty()) {
        sender = std::make_unique<live::Sender>(live_url);
        sender->on_stop = [](const std::string& why) {
            std::fprintf(stderr, "quelm: the live stream stopped: %s\n",
                         host::printable(why).c_str());
        };
        live_machine = std::make_unique<live::LiveMachine>(
            base, [&sdl] { return sdl.machine_time(); }, *sender, [&sdl] { sdl.set_live(false); });
        sdl.set_live(true);
    }
    Machine& machine = live_machine ? static_cast<Machine&>(*live_machine) : base;

    // Static, so that its file is closed when the game exits the process.
    static replay::RunFile run;
    std::unique_ptr<RecordingMachine> recorder;
    const bool record = plays && replay::recording_wanted(sdl.settings().replays);
    const std::string folder = replay::default_folder();
    // Without a home folder the game plays all the same; what it keeps
    // nowhere is said once, here. The usage text alone would keep nothing
    // anyway: a player who asked for it is told only what was asked.
    std::vector<const char*> unkept = sdl.unkept();
    if (record && folder.empty()) unkept.push_back("replays");
    if (!unkept.empty() && !usage)
        std::fprintf(stderr, "quelm: %s: this run keeps no %s\n", host::home_trouble().c_str(),
                     listed(unkept).c_str());
    if (record && !folder.empty()) {
        if (run.open(folder, today)) {
            recorder = std::make_unique<RecordingMachine>(
                machine, [&sdl] { return sdl.machine_time(); }, replay::file_sink(run.file()),
                std::vector<std::string>(argv + 1, argv + argc),
                daily ? daily_machine.day() : std::string());
            recorder->on_hall_of_fame = [](const HallOfFameClaim& c) { run.claim(c); };
        } else {
            // The error names the folder, as printable text.
            std::fprintf(stderr, "quelm: this run is not recorded: %s\n", run.error.c_str());
        }
    }
    // Streamed live, a run is recorded for the stream whether or not a file
    // keeps it.
    if (sender && !recorder)
        recorder = std::make_unique<RecordingMachine>(
            machine, [&sdl] { return sdl.machine_time(); }, [](std::string_view) { return true; },
            std::vector<std::string>(argv + 1, argv + argc),
            daily ? daily_machine.day() : std::string());
    if (sender)
        recorder->tee([s = sender.get()](std::string_view lines) {
            s->lines(lines);
            return true;
        });
    Game game(recorder ? static_cast<Machine&>(*recorder) : machine);
    game.prog.main(argc, argv);
}
