// The browser machine: the PC's screen, keyboard, mouse, clock, sound and
// disk in a web page, for the game compiled to WebAssembly.
//
// Stands in for: the VGA card in mode 13h (a canvas showing the frame buffer
// through the palette at 4:3), the real-time clock's 1024 Hz interrupt
// (machine time on performance.now(), the page asleep between game ticks),
// the keyboard interrupt with the BIOS buffer (KeyboardEvent.code as the
// key's place), the mouse driver (Pointer Lock, motion as mickeys), the
// speaker and the FM card (Web Audio) and the score file (the page's
// localStorage). The browser's side of it is web_page.js and the files by job beside it.
//
// Everything runs on the page's one thread. idle() gives the thread back to
// the browser with Asyncify while the game has nothing to do, so that input
// and drawing happen and no core is burnt; the game's stack is kept as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/pc/gamepad.h"
#include "machine/pc/osd.h"
#include "machine/pc/pc_input.h"
#include "machine/pc/pckeyboard.h"
#include "machine/pc/scale.h"
#include "machine/replay/replay_machine.h"
#include "machine/replay/script.h"
#include "machine/web/web_audio.h"

namespace quelm {

class WebMachine : public Machine, public script::Target {
public:
    // Set-up by the page (web_main.cpp) before the game starts.
    bool have_seed = false;
    uint32_t seed = 0;
    uint64_t stop_tick = 0; // 0: run for ever; else halt there, picture kept
    bool tracing = false;   // the game's events to the browser's console
    // Machine time as fast as the page can go, as quelm-sim's: for tests of
    // long runs. The page is given back to the browser now and then. Such a
    // run is silent: its sound could not keep pace with it.
    void set_fast(bool on) {
        fast_ = on;
        audio_.muted = on;
    }
    std::unique_ptr<script::Player> player;
    // Where the game keeps its aim and its mouse speed, for a finger that
    // points at the sky: the page works out the mickeys that bring the aim
    // there, and the game reads them as it reads any mouse.
    struct AimProbe {
        const int16_t* x = nullptr;
        const int16_t* y = nullptr;
        const uint16_t* speed = nullptr;
    } aim;
    // Every input the game was fed, as lines of an input script, to the
    // browser's console (&fed=1): the run it makes is quelm-sim's with them.
    bool log_fed = false;
    // The run's replay, written by the recorder (replay_machine.h) into a
    // file of the page's memory and kept in the browser's storage under
    // `replay_name` at each round's end, at a hall-of-fame entry and at exit.
    // It is named as the desktop names its files: `replay_stem` (when the
    // run started) and ".replay".
    std::string replay_path, replay_name, replay_stem;
    bool replay_claimed = false; // the run entered the hall of fame: kept for good
    void keep_replay();
    // The run entered the hall of fame: kept for good, and named after its
    // best entry (STEM-SCORE-INITIALS.replay), as the desktop renames it.
    void claim_replay(const HallOfFameClaim& c);
    // A replay's viewer: the foot of the picture names the replay and says
    // where the viewer is in its `length` ticks.
    void become_viewer(std::string name, uint64_t length) {
        viewer_ = true;
        bands_.become_viewer();
        viewer_name_ = std::move(name);
        viewer_length_ = length;
    }
    // A live run's viewer (&live=URL): no interrupt at or past
    // `live_through` (what the stream has so far) is delivered, and machine
    // time goes as fast as it can while more than a second behind it, so a
    // viewer who joins late catches up, then watches at the player's pace.
    // `live_feed` is called at each pass of idle() to read what came.
    uint64_t live_through = UINT64_MAX;
    std::function<void()> live_feed;
    void set_viewer_length(uint64_t length) { viewer_length_ = length; }
    // The run is shown live on the board (web_live.js sends its recorder's
    // lines): the bands say so, and once that the stream stopped.
    void send_live() {
        live_sending_ = true;
        bands_.live(true);
    }
    // What the viewer's line says instead, once there is something to say.
    void viewer_says(std::string text) { viewer_says_ = std::move(text); }
    uint64_t machine_time() const { return time_; }
    // A replay's viewer: machine time held still, or `speed` times as fast.
    void hold_clock(bool held);
    void set_speed(unsigned speed);

    // ---- Machine ----------------------------------------------------------------
    int enter_graphics() override;
    void leave_graphics(int old_mode) override;
    uint8_t* framebuffer() override { return vram_; }
    void put_pixel(unsigned x, unsigned y, uint8_t color) override;
    void set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) override;
    void clear_console() override {}
    bool key_waiting() override { return input_.key_waiting(); }
    uint8_t read_key() override;
    bool mouse_reset() override;
    void mouse_hide() override {}
    void mouse_motion(int16_t& dx, int16_t& dy) override;
    uint16_t mouse_buttons() override { return input_.buttons(); }
    void hook_interrupts(InterruptHandlers& handlers) override {
        handlers_ = &handlers;
        input_.hook(&handlers);
    }
    void unhook_interrupts() override {
        handlers_ = nullptr;
        input_.hook(nullptr);
    }
    void start_clock() override;
    void stop_clock() override { clock_ = false; }
    void idle() override;
    void speaker_divisor(uint16_t divisor) override { audio_.speaker_divisor(time_, divisor); }
    void speaker_gate(bool on) override { audio_.speaker_gate(time_, on); }
    void fm_write(uint8_t reg, uint8_t value) override { audio_.fm_write(time_, reg, value); }
    LocalTime local_time() override;
    uint32_t seed_time() override;
    std::string program_path() override { return "/quelm"; }
    void console(const char* text) override;
    void* allocate(size_t size) override;
    bool can_keep_file(const std::string&) override { return true; }
    std::string user_file(const std::string& name) override { return "/" + name; }
    // The score file is an item of the browser's storage: one it cannot read
    // is kept, never written over, and a save that fails says so on the page
    // once.
    long read_file(const std::string& path, void* data, size_t size) override;
    bool write_file(const std::string& path, const void* data, size_t size) override;
    void tell(const GameEvent& e) override;
    void game_mode(GameMode mode) override;

    // ---- script::Target: a key of the PC keyboard, the mouse, the close box ----
    void key_down(pckeyboard::Key k) override { input_.key_down(k); }
    void key_up(pckeyboard::Key k) override { input_.key_up(k); }
    void move_mouse(int dx, int dy) override { input_.move_mickeys(dx, dy); }
    void set_buttons(uint16_t b) override { input_.set_buttons(b); }
    void request_close() override { close_requested(); }

protected:
    [[noreturn]] void terminate(int code) override;

private:
    // ---- clock ----
    double due_ms(uint64_t n) const {
        return t0_ms_ + static_cast<double>(n) * (1000.0 / 1024) / speed_;
    }
    void resync_clock(double now_ms);
    void deliver_interrupt();
    void freeze_clock(bool frozen);
    void give_back(double ms);
    [[noreturn]] void halt();

    // ---- input (web_input.cpp) ----
    void pump_events();
    void fed(const char* verb, pckeyboard::Key k);
    void tell_page_state();
    void focus_changed(bool active);

    // ---- display ----
    void present();
    void send_changed_rows();
    void first_picture_seen();
    // ---- what the page says over the picture (osd.h) ----
    void show_osd();
    // One of the page's two bands: 0 the middle (the game's state), 1 the foot.
    void say(int band, const osd::Lines& lines, osd::Place place, bool moved);
    void take_shot();

    uint8_t vram_[64000] = {};
    uint8_t shown_vram_[64000] = {};
    uint32_t shown_rgba_[64000] = {}; // the picture as shown, through the palette
    using Span = PictureScaler::Span;
    Span spans_[200];
    uint32_t colour_[256] = {};         // the palette as the canvas's RGBA bytes
    bool changed_ = true;               // a colour changed since the picture was shown
    uint64_t recoloured_[4] = {};       // which, one bit each
    uint64_t row_colours_[200][4] = {}; // the colours in each row as shown, one bit each
    bool graphics_ = false;
    PictureScaler scaler_;
    int canvas_w_ = 0, canvas_h_ = 0;
    std::vector<uint32_t> out_; // the canvas's pixels

    InterruptHandlers* handlers_ = nullptr;
    bool clock_ = false;
    bool frozen_ = false;
    bool held_ = false; // the viewer's pause
    double speed_ = 1;
    bool active_ = true;      // the page is visible and has the focus
    bool shown_once_ = false; // a picture has been on the canvas
    bool fast_ = false;
    double t0_ms_ = 0;      // when interrupt 0 was due, on performance.now()
    double yielded_ms_ = 0; // when the page was last given back to the browser
    double read_ms_ = 0;    // the clock as idle() last read it
    // How many interrupts idle() may deliver on that reading.
    static constexpr int kUnread = 16;
    int unread_ = 0;
    uint64_t time_ = 0; // interrupts of machine time delivered so far
    // The game's tick; the longest a page without sound sleeps between two
    // looks at the game (a round's picture); how long input keeps it eager.
    static constexpr uint64_t kTickInterrupts = 18, kMaxSleepTicks = 4, kEagerTicks = 8;
    // When the game draws, so that a page with no sound to feed sleeps until
    // its next picture rather than wake at every game tick: the picture at
    // the last tick, the machine time of the last tick and of the one after
    // which the game last drew, and the time between its last two drawings.
    uint8_t tick_vram_[64000] = {};
    bool palette_touched_ = false;
    uint64_t last_tick_ = 0, drew_at_ = 0, draw_period_ = 0;
    uint64_t eager_until_ = 0; // the player's input came: every game tick until then
    double input_waited_ms_ = 0, input_off_ms_ = 0; // the worst so far, for the tests
    void note_input_timing(double at);
    void note_drawing();
    uint64_t next_wake(uint64_t next_tick) const;
    WebAudio audio_;
    bool said_unsaved_ = false; // a failed save was said on the page

    PcInput input_;
    // The page's gamepads type on it by the desktop's rules, their buttons
    // named by the page's settings as the window's settings file names them.
    gamepad::Assignment pad_buttons();
    std::vector<std::string> pad_said_; // the bad names said on the console
    gamepad::Rules pads_{[this](pckeyboard::Key k, bool down) {
        if (down)
            input_.key_down(k);
        else
            input_.key_up(k);
        fed(down ? "down" : "up", k);
    }};

    bool keep_replay_soon_ = false; // the recorder has written a round's end
    bool prompt_ = false;           // the game over: the hall of fame may ask for initials
    bool aiming_ = false;           // a finger points the aim at aim_x_, aim_y_ (picture pixels)
    int aim_x_ = 0, aim_y_ = 0;
    osd::Lines osd_said_[2];         // what each band says now
    PictureScaler::Rect osd_pic_;    // on the picture laid out so
    std::vector<uint32_t> osd_rgba_; // a band in the canvas's bytes
    // What they say, and what the game is busy with. The page has no
    // settings file to know a first start by: its title always gives the hint.
    osd::Bands bands_{true};
    bool viewer_ = false; // a replay's viewer (become_viewer)
    std::string viewer_name_, viewer_says_;
    bool live_sending_ = false;
    uint64_t viewer_length_ = 0;
    uint32_t best_claim_ = 0; // the score the replay's name shows
};

} // namespace quelm
