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
    void set_round_sound() {}                // start of a numbered round
    void set_bonus_sound() {}                // a bonus city is awarded
    void set_cbonus_sound() {}               // a city counted in the tally
    void set_abonus_sound() {}               // an ABM counted in the tally
    void set_out_sound() {}                  // launch order to a destroyed or empty base
    void set_low_sound() {}                  // a launch leaves a base with 5 ABMs
    void set_abm_sound() {}                  // every ABM launch in a numbered round
    void stop_abm_sound() {}                 // the most recently launched ABM has ended
    void set_burst_sound() {}                // a burst starts (not in round 0)
    void set_bomber_sound(uint8_t /*on*/) {} // every frame: bombers in flight
    void set_smart_sound(uint8_t /*on*/) {}  // every frame: nonzero while a smart bomb flies

    // ---- generators -----------------------------------------------------------
    // The frame step, once per frame from the round loop.
    void sound_effect() {}
    // Resets the burst effect; from init_sound.
    void init_sound_effect() {}

  private:
    [[maybe_unused]] Game& g;
};

} // namespace quelm
