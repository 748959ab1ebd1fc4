// The game's ten sound effects: a trigger that the game logic calls when the
// event happens, and small generators stepped by the clock tick (tick steps)
// and by the round loop (frame step). Every effect is a sequence of channel
// settings on whichever device is active; see the sound channels.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

// Sound numbers: identity and priority (a lower number is more important).
inline constexpr uint8_t SND_ROUND = 0;  // round-start sweep, first channel
inline constexpr uint8_t SND_ROUND2 = 1; // round-start sweep, second channel
inline constexpr uint8_t SND_BONUS = 2;  // bonus-city jingle, first channel
inline constexpr uint8_t SND_BONUS2 = 3; // bonus-city jingle, second channel
inline constexpr uint8_t SND_CBONUS = 4; // click of the city tally
inline constexpr uint8_t SND_ABONUS = 5; // click of the ABM tally
inline constexpr uint8_t SND_OUT = 6;    // OUT jingle
inline constexpr uint8_t SND_LOW = 7;    // LOW double beep
inline constexpr uint8_t SND_SMART = 8;  // smart-bomb warble (FM only)
inline constexpr uint8_t SND_BOMBER = 9; // bomber drone (FM only)
inline constexpr uint8_t SND_BURST = 10; // burst
inline constexpr uint8_t SND_ABM = 11;   // ABM flight rumble (FM only)

class Effects {
public:
    explicit Effects(Game& game) : g(game) {}

    // ---- triggers: called by the game logic, with the tick held off --------
    void set_round_sound();            // start of a round (nothing in round 0)
    void set_bonus_sound();            // a bonus city is awarded
    void set_cbonus_sound();           // a city counted in the tally
    void set_abonus_sound();           // an ABM counted in the tally
    void set_out_sound();              // launch order to a destroyed or empty base
    void set_low_sound();              // a launch leaves a base with 5 ABMs
    void set_abm_sound();              // every ABM launch in a numbered round
    void stop_abm_sound();             // the most recently launched ABM has ended
    void set_burst_sound();            // a burst starts (not in round 0)
    void set_bomber_sound(uint8_t on); // every frame: bombers in flight
    void set_smart_sound(uint8_t on);  // every frame: nonzero while a smart bomb flies

    // ---- generators -----------------------------------------------------------
    // The frame step, once per frame from the round loop.
    void sound_effect();
    // Resets the burst effect; from init_sound.
    void init_sound_effect();
    // The tick step of running sound snd; from int_sound.
    void tick_step(uint8_t snd);

    // Shared with the rest of the game.
    uint8_t burst_mode = 0; // 0 off, 1 attack, 2 decay
    uint16_t abm_count = 0; // step of the ABM rumble, 0 = off

    // Generator state.
    uint8_t abonus_count = 0, cbonus_count = 0;
    uint16_t bonus_note = 0, bonus_time = 0, bonus_freq = 0;
    uint16_t low_count = 0, low_time = 0;
    uint16_t out_count = 0;
    uint8_t out_div = 0;
    uint16_t burst_step = 0;
    uint8_t burst_div = 0, burst_gate = 0;
    uint16_t burst_freq = 0;
    uint8_t burst_level = 16;
    int16_t bomber_note = 9;
    uint8_t bomber_div = 0;
    uint8_t smart_phase = 0, smart_div = 0;
    uint16_t round_repeat = 0, round_step = 0;
    uint8_t round_div = 0;
    uint16_t round_freq = 0;
    uint16_t abm_div = 0;

private:
    void round_tick();
    void bonus_tick();
    void bonus_notes();
    void click_tick(uint8_t snd, uint8_t& count, uint16_t freq);
    void out_tick();
    void smart_tick();
    void bomber_tick();
    void burst_tick();
    void abm_tick();
    void low_frame();
    void burst_frame();

    Game& g;
};

} // namespace quelm
