// The seam between the game and the computer it runs on.
//
// The game was written against a DOS PC: a VGA card in mode 13h, the keyboard
// interrupt, the mouse driver, the real-time clock's 1024 Hz interrupt, the PC
// speaker and an FM card. Everything the game asks of that PC goes through this
// one interface, so the same game runs on the real machine (an SDL window) and
// on the headless one (virtual clock, scripted input) without knowing which.
//
// Nothing behind this header may be included by the game's own folders; the
// game sees only what is declared here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "machine/events.h"

namespace quelm {

// What the PC did when an interrupt fired: the game's handlers. The machine
// calls them, between two of the game's own steps, while they are installed.
class InterruptHandlers {
public:
    virtual ~InterruptHandlers() = default;
    // Keyboard interrupt: one scan-code byte of set 1 (80h bit for a release,
    // E0h before the keys of the separate cursor block).
    virtual void int9(uint8_t scan) = 0;
    // Real-time clock periodic interrupt, 1024 times a second of machine time.
    virtual void int70() = 0;
    // Clock interrupts still to come before the game's next tick: lets a real
    // machine sleep through the interrupts that change nothing the player sees.
    virtual unsigned interrupts_to_next_tick() const = 0;
};

// The local calendar date and time of day.
struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

// Thrown by a machine to end the game's process (DOS function 4Ch). The real
// machine exits the process directly; headless hosts catch it so that one
// process can run many games.
struct ProcessExit {
    int code;
};

// What the game is busy with, for a machine to say around the picture.
// Entry: a prompt waits for typed text (the initials for the hall of fame).
enum class GameMode { Title, Play, Paused, Entry };

class Machine {
public:
    virtual ~Machine() = default;

    // ---- display: VGA mode 13h --------------------------------------------
    // Enters 320x200 with 256 colours; returns the number of the mode that was
    // in force before.
    virtual int enter_graphics() = 0;
    // Returns to the given earlier mode.
    virtual void leave_graphics(int old_mode) = 0;
    // The 64,000 bytes of the frame buffer, row after row.
    virtual uint8_t* framebuffer() = 0;
    // The BIOS write-pixel service.
    virtual void put_pixel(unsigned x, unsigned y, uint8_t color) = 0;
    // One DAC register, 6-bit components 0..63.
    virtual void set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) = 0;
    // Clears the text console. On a desktop the user's terminal is left alone.
    virtual void clear_console() = 0;

    // ---- keyboard: BIOS type-ahead buffer ----------------------------------
    // The system's keyboard handler keeps filling this whether or not the
    // game's own handler is installed.
    virtual bool key_waiting() = 0;
    // Next character, without echo: ASCII or control code, or 0 followed by the
    // scan code for a key without a character.
    virtual uint8_t read_key() = 0;

    // ---- mouse driver (int 33h) ---------------------------------------------
    virtual bool mouse_reset() = 0;                          // function 0: driver present?
    virtual void mouse_hide() = 0;                           // function 2
    virtual void mouse_motion(int16_t& dx, int16_t& dy) = 0; // function 0Bh, mickeys
    virtual uint16_t mouse_buttons() = 0;                    // function 3: bit 0 left, bit 1 right

    // ---- interrupts and the real-time clock --------------------------------
    // Installs the game's keyboard and clock handlers (keeping the system's,
    // which go on buffering typed keys) / puts the system's back.
    virtual void hook_interrupts(InterruptHandlers& handlers) = 0;
    virtual void unhook_interrupts() = 0;
    // Starts / stops the 1024 Hz periodic interrupt.
    virtual void start_clock() = 0;
    virtual void stop_clock() = 0;
    // CLI / STI around changes the clock handler must not see half-made. The
    // machines run the handlers on the game's own thread, between its steps,
    // so these only mark the places.
    virtual void hold_interrupts() {}
    virtual void release_interrupts() {}
    // The only way the game waits: returns once the next clock interrupt (and
    // any input that came with it) has been delivered. A real machine may
    // deliver several at once after sleeping.
    virtual void idle() = 0;

    // ---- PC speaker: timer channel 2 and the gate at port 61h ---------------
    virtual void speaker_divisor(uint16_t divisor) = 0;
    virtual void speaker_gate(bool on) = 0;

    // ---- FM card: ports 388h/389h -------------------------------------------
    virtual void fm_write(uint8_t reg, uint8_t value) = 0;

    // ---- system ---------------------------------------------------------------
    virtual LocalTime local_time() = 0;
    // Seconds of the time of day the game seeds its random generator with.
    virtual uint32_t seed_time() = 0;
    // The running program's own full path.
    virtual std::string program_path() = 0;
    // Text to standard output, byte for byte.
    virtual void console(const char* text) = 0;
    // Heap memory for the one-time buffers; nullptr when there is none left.
    virtual void* allocate(size_t size) = 0;
    // Ends the process with the exit code.
    [[noreturn]] void end_process(int code) {
        terminate(code);
        std::abort(); // a machine's terminate never comes back
    }

    // ---- files ------------------------------------------------------------------
    // Whether the score file is kept at the path derived from the program's:
    // the real game only when a file is there already (a portable install),
    // the headless runner also when its folder takes new files.
    virtual bool can_keep_file(const std::string& path) = 0;
    // The same file name in the player's own data folder, made if missing.
    virtual std::string user_file(const std::string& name) = 0;
    // Whole-file read of at most size bytes; returns the bytes read, or
    // FILE_MISSING when there is no such file, FILE_UNREADABLE when there is
    // one that cannot be read (no permission, a folder, a read error).
    static constexpr long FILE_MISSING = -1;
    static constexpr long FILE_UNREADABLE = -2;
    virtual long read_file(const std::string& path, void* data, size_t size) = 0;
    // Replaces the file as a whole: never leaves it half written. False when
    // the file could not be written; the old one is then as it was. Only a
    // regular file (or none) is written: a file that is there but is anything
    // else, cannot be read or is read-only stays as it is.
    virtual bool write_file(const std::string& path, const void* data, size_t size) = 0;
    // Around reading the file again and writing it back, so that two games
    // saving at once each keep the other's change. Nothing by default.
    virtual void lock_file(const std::string& /*path*/) {}
    virtual void unlock_file(const std::string& /*path*/) {}

    // ---- the window's close box --------------------------------------------------
    // What the game does when the player closes its window (it has no such
    // thing on DOS: it takes it as a quit). Runs from within idle().
    void on_close_request(std::function<void()> handler) { close_handler_ = std::move(handler); }

    // ---- around the picture ---------------------------------------------------
    // The game tells what it is busy with: the title (attract rounds and the
    // hall of fame), a game in play, its pause, or a prompt that waits for
    // typed text (the initials after a game). The DOS game had nobody to
    // tell; a desktop window says it in its title, and a gamepad's buttons
    // type what suits each. Nothing the game computes depends on it.
    virtual void game_mode(GameMode /*mode*/) {}

    // ---- what happened --------------------------------------------------------
    // The game tells what it did (events.h): a round begun and ended, a game
    // over, a hall-of-fame entry, ... Machines that record or act on none of
    // it ignore it; a trace writes each down.
    virtual void tell(const GameEvent& /*e*/) {}

protected:
    // How this machine ends the process; must not return.
    virtual void terminate(int code) = 0;

    // A machine calls this when the close request arrives.
    void close_requested() {
        if (close_handler_) close_handler_();
        end_process(0);
    }

private:
    std::function<void()> close_handler_;
};

} // namespace quelm
