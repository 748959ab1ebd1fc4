// Program entry, the command line and the single orderly way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelm {

class Game;

inline constexpr const char* VERSION = "version 1.12 R0";

// What the command line sets.
struct Options {
    uint8_t use_mouse = 1;
    uint16_t mouse_speed = 8;
    uint8_t pc_sound = 1;
    uint8_t sound_on = 1;
};

// Reads the options left to right into opts; returns false when one of them
// asks for the usage text (the options before it have had their effect).
bool read_options(int argc, const char* const* argv, Options& opts);

// The score file's name from the program's own path: its last three
// characters become "SCR". A file name without an extension is taken as if it
// ended in ".EXE". Paths too short or too long for that give "QUELM.SCR".
std::string derive_score_file(const std::string& program_path);

// The memorial days, 6 and 9 August.
bool is_memorial_day(int month, int day);

class Program {
public:
    explicit Program(Game& game) : g(game) {}

    // Start-up, then the game flow; ends only through the machine.
    [[noreturn]] void main(int argc, const char* const* argv);
    [[noreturn]] void usage();
    [[noreturn]] void exit_program(int16_t code);
    void* cmalloc(uint16_t size);

    char score_file[256] = "QUELM.SCR";

private:
    Game& g;
};

} // namespace quelm
