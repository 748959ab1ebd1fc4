// The real game: QUELM in an SDL window.
#include "machine/sdl/sdl_machine.h"
#include "main/game.h"

int main(int argc, char** argv) {
    quelm::SdlMachine machine;
    quelm::Game game(machine);
    game.prog.main(argc, argv);
}
