// Recording and playing back a run, on either machine.
//
// Both are machines that stand between the game and the machine it runs on:
// the recorder passes every call through and writes down each answer that
// changes what the game computes; the player answers those from a replay
// instead, and passes the rest (picture, sound, clock) through. The game's
// interrupt handlers are reached through them too, so keyboard bytes are
// recorded as int9 got them and fed back before the interrupt they preceded.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/replay/replay.h"

namespace quelm {

// A machine that does what another one does.
class PassThroughMachine : public Machine {
public:
    // `now` tells the inner machine's time in clock interrupts (the one being
    // delivered, while int70 runs).
    PassThroughMachine(Machine& inner, std::function<uint64_t()> now);

    int enter_graphics() override { return inner_.enter_graphics(); }
    void leave_graphics(int old_mode) override { inner_.leave_graphics(old_mode); }
    uint8_t* framebuffer() override { return inner_.framebuffer(); }
    void put_pixel(unsigned x, unsigned y, uint8_t c) override { inner_.put_pixel(x, y, c); }
    void set_palette(uint8_t i, uint8_t r, uint8_t g, uint8_t b) override {
        inner_.set_palette(i, r, g, b);
    }
    void clear_console() override { inner_.clear_console(); }
    bool key_waiting() override { return inner_.key_waiting(); }
    uint8_t read_key() override { return inner_.read_key(); }
    bool mouse_reset() override { return inner_.mouse_reset(); }
    void mouse_hide() override { inner_.mouse_hide(); }
    void mouse_motion(int16_t& dx, int16_t& dy) override { inner_.mouse_motion(dx, dy); }
    uint16_t mouse_buttons() override { return inner_.mouse_buttons(); }
    void hook_interrupts(InterruptHandlers& handlers) override;
    void unhook_interrupts() override;
    void start_clock() override { inner_.start_clock(); }
    void stop_clock() override { inner_.stop_clock(); }
    void hold_interrupts() override { inner_.hold_interrupts(); }
    void release_interrupts() override { inner_.release_interrupts(); }
    void idle() override { inner_.idle(); }
    void speaker_divisor(uint16_t d) override { inner_.speaker_divisor(d); }
    void speaker_gate(bool on) override { inner_.speaker_gate(on); }
    void fm_write(uint8_t reg, uint8_t value) override { inner_.fm_write(reg, value); }
    LocalTime local_time() override { return inner_.local_time(); }
    uint32_t seed_time() override { return inner_.seed_time(); }
    std::string program_path() override { return inner_.program_path(); }
    void console(const char* text) override { inner_.console(text); }
    void* allocate(size_t size) override { return inner_.allocate(size); }
    bool can_keep_file(const std::string& path) override { return inner_.can_keep_file(path); }
    std::string user_file(const std::string& name) override { return inner_.user_file(name); }
    long read_file(const std::string& path, void* data, size_t size) override {
        return inner_.read_file(path, data, size);
    }
    bool write_file(const std::string& path, const void* data, size_t size) override {
        return inner_.write_file(path, data, size);
    }
    void lock_file(const std::string& path) override { inner_.lock_file(path); }
    void unlock_file(const std::string& path) override { inner_.unlock_file(path); }
    void game_mode(GameMode mode) override { inner_.game_mode(mode); }
    void tell(const GameEvent& e) override { inner_.tell(e); }

    uint64_t now() const { return now_(); }

protected:
    void terminate(int code) override { inner_.end_process(code); }
    // The inner machine's interrupts, on their way to the game's handlers.
    virtual void on_int9(uint8_t scan) {
        if (game_) game_->int9(scan);
    }
    virtual void on_int70() {
        if (game_) game_->int70();
    }
    InterruptHandlers* game_ = nullptr;

private:
    struct Relay : InterruptHandlers {
        PassThroughMachine* m = nullptr;
        void int9(uint8_t scan) override { m->on_int9(scan); }
        void int70() override { m->on_int70(); }
        unsigned interrupts_to_next_tick() const override {
            return m->game_ ? m->game_->interrupts_to_next_tick() : 1u;
        }
    };
    Machine& inner_;
    std::function<uint64_t()> now_;
    Relay relay_;
};

// A hall-of-fame entry a run made: its score and the initials typed for it.
struct HallOfFameClaim {
    uint32_t score = 0;
    std::string initials; // as written in the table; empty when none was written
};

// The recorder: the real game, written down as it plays.
class RecordingMachine : public PassThroughMachine {
public:
    // The replay goes to `sink` (replay::Writer) at each round's end, each
    // hall-of-fame entry and the exit. `daily`: the day of a daily
    // challenge's run ("YYYY-MM-DD"), or empty.
    RecordingMachine(Machine& inner, std::function<uint64_t()> now, replay::LineSink sink,
                     const std::vector<std::string>& args, const std::string& daily = "");

    // Called at each hall-of-fame entry, after its table was written.
    std::function<void(const HallOfFameClaim&)> on_hall_of_fame;

    uint8_t read_key() override;
    bool mouse_reset() override;
    void mouse_motion(int16_t& dx, int16_t& dy) override;
    uint16_t mouse_buttons() override;
    void idle() override;
    LocalTime local_time() override;
    uint32_t seed_time() override;
    std::string program_path() override;
    bool can_keep_file(const std::string& path) override;
    std::string user_file(const std::string& name) override;
    long read_file(const std::string& path, void* data, size_t size) override;
    bool write_file(const std::string& path, const void* data, size_t size) override;
    void tell(const GameEvent& e) override;

    // What the sink has not got yet goes to it.
    void flush();
    // Every line of the replay also to `tee` as it is written (a live run's
    // sender): given before the game runs, it gets them all.
    void tee(replay::LineSink tee) { writer_.tee(std::move(tee)); }
    // Why the sink took no more (an errno), once it did not; 0 while it does.
    int write_error() const { return write_error_; }

protected:
    void terminate(int code) override;
    void on_int9(uint8_t scan) override;

private:
    // The interrupt before which something that arrives now reaches the
    // game: the next one when the game has already looked at this one.
    uint64_t arrival() const;
    void answer(const std::string& line) { writer_.answer(now(), line); }

    replay::Writer writer_;
    int write_error_ = 0; // the sink took no more: recording stopped
    uint64_t looked_ = 0; // the game last ran at this interrupt
    uint16_t buttons_ = 0;
    std::vector<uint8_t> last_table_; // the last score table written
};

// The player: a replay answers everything the game reads.
class PlaybackMachine : public PassThroughMachine {
public:
    PlaybackMachine(Machine& inner, std::function<uint64_t()> now, replay::Replay replay);

    bool key_waiting() override;
    uint8_t read_key() override;
    bool mouse_reset() override;
    void mouse_hide() override {}
    void mouse_motion(int16_t& dx, int16_t& dy) override;
    uint16_t mouse_buttons() override;
    LocalTime local_time() override;
    uint32_t seed_time() override;
    std::string program_path() override;
    bool can_keep_file(const std::string& path) override;
    std::string user_file(const std::string& name) override;
    long read_file(const std::string& path, void* data, size_t size) override;
    bool write_file(const std::string& path, const void* data, size_t size) override;
    // Playback writes no file, so it has none to hold off other writers from.
    void lock_file(const std::string& /*path*/) override {}
    void unlock_file(const std::string& /*path*/) override {}
    void tell(const GameEvent& e) override;

    const replay::Replay& replay() const { return r_; }
    // One more line of input, for a replay that grows as it is played: read
    // as the reader reads it (replay::read_input_line), the reason it is
    // wrong, or "". Called between interrupts, on the thread that plays.
    std::string add_line(std::string_view line) { return replay::read_input_line(line, r_); }
    // The final score of each game played, in order.
    const std::vector<uint32_t>& game_scores() const { return scores_; }
    const std::vector<HallOfFameClaim>& claims() const { return claims_; }
    // Where the game went another way than the recorded run; empty when it
    // followed it.
    const std::vector<std::string>& mismatches() const { return mismatches_; }
    // The mismatches, with what was left unplayed and how the run ended.
    std::vector<std::string> check() const;
    // The viewer's own keys (quelm-replay): int9 bytes of the inner machine,
    // which never reach the game.
    std::function<void(uint8_t)> on_viewer_scan;

protected:
    void terminate(int code) override;
    void on_int9(uint8_t scan) override;
    void on_int70() override;

private:
    void mismatch(const std::string& what);
    template <typename T> bool next(std::deque<T>& answers, const char* what, T& out);

    replay::Replay r_;
    size_t event_ = 0, char_ = 0, motion_ = 0, button_ = 0, write_ = 0;
    uint16_t buttons_ = 0;
    std::vector<uint32_t> scores_;
    std::vector<HallOfFameClaim> claims_;
    std::vector<uint8_t> last_table_;
    std::vector<std::string> mismatches_;
    // How the game ended: by itself (with its code and when), or not yet.
    bool exited_ = false;
    int exit_code_ = 0;
    uint64_t exit_tick_ = 0;
};

} // namespace quelm
