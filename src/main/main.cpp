/*
 * Starts the program and ends it: main() settles the score file's path, applies the command line,
 * prepares keys and screen, and hands over to the game flow for good. The path and options must be
 * in place before that, since the later parts read them from the shared Game object. Once play has
 * begun, the ways out meet in exit_program(), which a close request also reaches.
 */
#include "main/main.h"

#include <cstdlib>
#include <cstring>

#include "game.h"

namespace quelm {

static constexpr const char* BANNER =
    "QUELM version 1.12 R0 : missile defence by the QUELM authors\r\n";
static constexpr const char* SIGN_OFF =
    "QUELM version 1.12 R0  (C) 1993-2026 the QUELM authors\r\n";

// Changes a to z only, whatever the locale; digits and the terminating zero pass through.
static char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool read_options(int argc, const char* const* argv, Options& opts) {
    if (!argv) return true;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // Words without a dash are skipped, while a lone "-" has the terminating zero as its
        // letter and so asks for the usage text.
        if (!arg || arg[0] != '-') continue;
        switch (upper(arg[1])) {
        case 'J':
            break;
        case 'K':
            opts.use_mouse = 0;
            break;
        case 'M': {
            // "-M12" sets 12. A bare "-M" reads as 0 and "-M20" is out of range, so both leave the
            // speed as it was.
            const long n = std::strtol(arg + 2, nullptr, 10);
            if (n >= 1 && n <= 16) opts.mouse_speed = static_cast<uint16_t>(n);
            break;
        }
        case 'S':
            switch (upper(arg[2])) {
            case 'A':
                opts.pc_sound = 0;
                break;
            case 'N':
                opts.sound_on = 0;
                break;
            case 'P':
                opts.pc_sound = 1;
                break;
            default:
                return false;
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

std::string derive_score_file(const std::string& program_path) {
    std::string path = program_path;
    const size_t slash = path.find_last_of('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    // The search starts after the name's first character, so a leading dot does not count as an
    // extension: "/g/quelm" becomes "/g/quelm.SCR" and "/g/.quelm" becomes "/g/.quelm.SCR".
    const size_t dot = path.find('.', name + 1);
    if (name < path.size() && dot == std::string::npos) path += ".EXE";
    // The limit of 255 leaves room for the terminating zero in the 256 bytes of score_file.
    if (program_path.size() < 3 || path.size() > 255) return "QUELM.SCR";
    path.replace(path.size() - 3, 3, "SCR");
    return path;
}

bool is_memorial_day(int month, int day) {
    return month == 8 && (day == 6 || day == 9);
}

void Program::main(int argc, const char* const* argv) {
    g.m.on_close_request([this] { exit_program(0); });
    const LocalTime now = g.m.local_time();
    if (is_memorial_day(now.month, now.day)) {
        g.m.console("QUELM version 1.12 R0.\r\n");
        g.m.console("Praying for people who were lost by nuclear weapons....\r\n");
        g.m.end_process(0);
    }

    // The machine says whether the scores stay beside the program (a portable
    // install); otherwise they live in the player's own data folder, where
    // cleaning a build or reinstalling does not reach them.
    std::string path = derive_score_file(g.m.program_path());
    if (!g.m.can_keep_file(path)) {
        const size_t slash = path.find_last_of('/');
        const std::string user =
            g.m.user_file(slash == std::string::npos ? path : path.substr(slash + 1));
        // An empty or overlong answer keeps the path beside the program, so the copy below fits in
        // either case.
        if (!user.empty() && user.size() < sizeof score_file) path = user;
    }
    std::memcpy(score_file, path.c_str(), path.size() + 1);

    Options opts;
    const bool ok = read_options(argc, argv, opts);
    g.key.use_mouse = opts.use_mouse;
    g.key.mouse_speed = opts.mouse_speed;
    g.sound.pc_sound = opts.pc_sound;
    g.sound.sound_on = opts.sound_on;
    if (!ok) usage();

    g.key.init_key();
    g.m.tell(event::Start{g.key.use_mouse, g.key.mouse_speed, g.sound.pc_sound, g.sound.sound_on,
                          score_file});
    g.scrn.init_scrn();
    // This first new_game() seeds the random numbers and starts the tick count; without it the
    // title's first round would wait forever for its fourth tick.
    g.flow.new_game();
    g.flow.run();
}

void Program::usage() {
    g.m.console("\r\n");
    g.m.console(BANNER);
    g.m.console("Usage  : quelm [options]\r\n"
                "Options :\r\n"
                "  -K    = Keyboard play.\r\n"
                "  -M[n] = Set mouse speed to n.\r\n"
                "          n is from 1(slow) to 16(fast), default is 8.\r\n"
                "  -SP   = Use PC internal speaker (default).\r\n"
                "  -SA   = Use Adlib (or compatible) sound card.\r\n"
                "  -SN   = No sound.\r\n"
                "  -H,?  = This usage.\r\n"
                "\r\n"
                "Good Sweeping !\r\n"
                "\r\n");
    g.m.end_process(0);
}

void Program::exit_program(int16_t code) {
    // The tick routine is taken off before sound and screen are shut down, and the closing text is
    // printed only after gend().
    g.timer.restore_interrupt();
    g.sound.stop_sound();
    g.round = 0;
    g.scrn.init_scrn_round();
    g.frame.gend();
    g.m.console(SIGN_OFF);
    g.m.console("Thanks !\r\n");
    g.m.end_process(code);
}

// Callers need no null check: a failed allocation ends the program with code 1.
void* Program::cmalloc(uint16_t size) {
    void* block = g.m.allocate(size);
    if (!block) {
        g.m.console("Error : Not enough memory.\n");
        exit_program(1);
    }
    return block;
}

} // namespace quelm
