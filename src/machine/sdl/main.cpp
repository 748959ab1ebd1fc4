// The real game: QUELM in an SDL window, each run recorded as a replay.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "game.h"
#include "machine/host/host.h"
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
    Machine& machine = daily ? static_cast<Machine&>(daily_machine) : sdl;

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
    Game game(recorder ? static_cast<Machine&>(*recorder) : machine);
    game.prog.main(argc, argv);
}
