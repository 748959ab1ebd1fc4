// The real game: QUELM in an SDL window, each run recorded as a replay.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "game.h"
#include "machine/host/host.h"
#include "machine/replay/replay_folder.h"
#include "machine/replay/replay_machine.h"
#include "machine/sdl/sdl_machine.h"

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
    SdlMachine machine;
    // Static, so that its file is closed when the game exits the process.
    static replay::RunFile run;
    std::unique_ptr<RecordingMachine> recorder;
    const bool record = replay::recording_wanted(machine.settings().replays);
    const std::string folder = replay::default_folder();
    // Without a home folder the game plays all the same; what it keeps
    // nowhere is said once, here.
    std::vector<const char*> unkept = machine.unkept();
    if (record && folder.empty()) unkept.push_back("replays");
    if (!unkept.empty())
        std::fprintf(stderr, "quelm: %s: this run keeps no %s\n", host::home_trouble().c_str(),
                     listed(unkept).c_str());
    if (record && !folder.empty()) {
        if (run.open(folder, host::local_time(std::time(nullptr)))) {
            recorder = std::make_unique<RecordingMachine>(
                machine, [&machine] { return machine.machine_time(); }, run.file(),
                std::vector<std::string>(argv + 1, argv + argc));
            recorder->on_hall_of_fame = [](const HallOfFameClaim& c) { run.claim(c); };
        } else {
            // The error names the folder, as printable text.
            std::fprintf(stderr, "quelm: this run is not recorded: %s\n", run.error.c_str());
        }
    }
    Game game(recorder ? static_cast<Machine&>(*recorder) : machine);
    game.prog.main(argc, argv);
}
