// The real game: QUELM in an SDL window, each run recorded as a replay.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "game.h"
#include "machine/host/host.h"
#include "machine/replay/replay_folder.h"
#include "machine/replay/replay_machine.h"
#include "machine/sdl/sdl_machine.h"
#include "main/main.h"

int main(int argc, char** argv) {
    using namespace quelm;
    // Before anything is read or made: the settings file, the window.
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quelm %s\n", VERSION);
            return 0;
        }
    SdlMachine machine;
    // A command line that asks for the usage text plays nothing, nor does
    // the game on its memorial days: nothing to record.
    Options options;
    const LocalTime today = host::local_time(std::time(nullptr));
    const bool plays =
        read_options(argc, argv, options) && !is_memorial_day(today.month, today.day);
    // Static, so that its file is closed when the game exits the process.
    static replay::RunFile run;
    std::unique_ptr<RecordingMachine> recorder;
    if (plays && replay::recording_wanted(machine.settings().replays)) {
        if (run.open(replay::default_folder(), today)) {
            recorder = std::make_unique<RecordingMachine>(
                machine, [&machine] { return machine.machine_time(); }, run.file(),
                std::vector<std::string>(argv + 1, argv + argc));
            recorder->on_hall_of_fame = [](const HallOfFameClaim& c) { run.claim(c); };
        } else {
            std::fprintf(stderr, "quelm: this run is not recorded: %s\n", run.error.c_str());
        }
    }
    Game game(recorder ? static_cast<Machine&>(*recorder) : machine);
    game.prog.main(argc, argv);
}
