// Effects: the game's ten sound effects (the DOS program's module PCSND2).
#include "sound/effects.h"

#include <array>

#include "game.h"

namespace quelm {

namespace {

// Note lengths of the bonus-city jingle, in ticks.
constexpr std::array<uint16_t, 16> bonus_len{340, 85,  119, 102, 85,  170, 85,  102,
                                             85,  119, 102, 102, 119, 85,  102, 425};
// The OUT run, played from entry 8 down to entry 0. The speaker's fifth note
// drops low (2650) where the card's run climbs on.
constexpr std::array<uint16_t, 9> out_speaker{1230, 1320, 1410, 1500, 2650, 1680, 1770, 1860, 1950};
// The tables run opposite ways because the speaker takes a timer divisor, where smaller is higher,
// and the FM card a frequency number, where larger is higher.
constexpr std::array<uint16_t, 9> out_fm{510, 497, 466, 437, 413, 391, 371, 353, 337};
constexpr std::array<uint16_t, 4> smart_note{352, 371, 391, 413};

// A tick divider: lets every period-th tick through. It is never reset, so an
// effect's first step comes up to one period after its trigger.
template <typename T> bool divide(T& div, unsigned period) {
    // The count is kept in T, so period must fit T. With period 18, 17 calls return false and the
    // 18th returns true.
    div = static_cast<T>(div + 1);
    if (div < period) return false;
    div = 0;
    return true;
}

} // namespace

// ---- round-start sweep ----------------------------------------------------------

void Effects::set_round_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0) return;
    Sound::Hold hold(s);
    if (g.round == 0) return;
    round_repeat = 4;
    round_step = 17;
    // On the speaker's single channel the first sound takes the channel and the second is left
    // waiting, so set_channel drops what it sends.
    s.set_snd(SND_ROUND);
    s.set_snd(SND_ROUND2);
}

void Effects::round_tick() {
    Sound& s = g.sound;
    if (!divide(round_div, 18)) return;
    // k counts from 0 to 16 within a sweep and the pitch falls on both devices: the divisor grows
    // from 1000 to 2024, or the FM number shrinks from 400 to 144.
    const uint16_t k = static_cast<uint16_t>(17 - round_step);
    round_freq =
        s.pc_sound ? static_cast<uint16_t>(1000 + 64 * k) : static_cast<uint16_t>(400 - 16 * k);
    s.set_channel(s.channel(SND_ROUND), 0, 2, 2, static_cast<uint16_t>(3u * round_freq / 4u));
    s.set_channel(s.channel(SND_ROUND2), 1, 2, 2, static_cast<uint16_t>(round_freq + 1));
    if (--round_step > 0) return;
    if (--round_repeat > 0) {
        round_step = 17;
        return;
    }
    // Silence must be written before free_snd, which changes the channel maps but not the device;
    // afterwards channel() gives SND_IDLE and set_channel ignores the call. Freeing the second
    // sound first also keeps it, when waiting on the speaker, from inheriting the channel the
    // first one gives up.
    s.set_channel(s.channel(SND_ROUND2), 0, 16, 16, static_cast<uint16_t>(round_freq + 1));
    s.free_snd(SND_ROUND2);
    s.set_channel(s.channel(SND_ROUND), 1, 16, 16, round_freq);
    s.free_snd(SND_ROUND);
}

// ---- bonus-city jingle ---------------------------------------------------------

void Effects::bonus_notes() {
    Sound& s = g.sound;
    s.set_channel(s.channel(SND_BONUS), 1, 1, 1, bonus_freq);
    s.set_channel(s.channel(SND_BONUS2), 0, 1, 1, static_cast<uint16_t>(bonus_freq + 1));
}

void Effects::set_bonus_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0) return;
    Sound::Hold hold(s);
    bonus_note = 0;
    bonus_time = bonus_len[0];
    bonus_freq = s.pc_sound ? 1300 : 270;
    s.set_snd(SND_BONUS);
    s.set_snd(SND_BONUS2);
    // The first note is started here because bonus_tick writes to the channel just when a note
    // runs out; without this the jingle would open with 340 silent ticks.
    bonus_notes();
}

void Effects::bonus_tick() {
    Sound& s = g.sound;
    // Time runs on even while the jingle waits for a channel, so it may come in at a later note.
    // Note 0 is the trigger's, 1 to 14 are random, 15 is fixed, and the step to 16 ends it after
    // 2227 ticks.
    if (--bonus_time != 0) return;
    bonus_note++;
    if (bonus_note <= 14) {
        bonus_time = bonus_len[bonus_note];
        const int r = g.rng.rand();
        bonus_freq = s.pc_sound ? static_cast<uint16_t>(1200 + r % 1024)
                                : static_cast<uint16_t>(100 + r % 230);
        bonus_notes();
    } else if (bonus_note == 15) {
        bonus_time = 425;
        bonus_freq = s.pc_sound ? 1500 : 220;
        bonus_notes();
    } else {
        s.set_channel(s.channel(SND_BONUS), 1, 16, 16, bonus_freq);
        s.set_channel(s.channel(SND_BONUS2), 0, 16, 16, static_cast<uint16_t>(bonus_freq + 1));
        s.free_snd(SND_BONUS);
        s.free_snd(SND_BONUS2);
    }
}

// ---- tally clicks -----------------------------------------------------------------

void Effects::set_cbonus_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0) return;
    Sound::Hold hold(s);
    // click_tick is not divided, so the click lasts eight ticks and the ninth ends it. A trigger
    // during a click refills the count.
    cbonus_count = 8;
    s.set_snd(SND_CBONUS);
}

void Effects::set_abonus_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0) return;
    Sound::Hold hold(s);
    abonus_count = 8;
    s.set_snd(SND_ABONUS);
}

void Effects::click_tick(uint8_t snd, uint8_t& count, uint16_t freq) {
    Sound& s = g.sound;
    if (count > 0) {
        count--;
        s.set_channel(s.channel(snd), 1, 0, 0, freq);
    } else {
        s.set_channel(s.channel(snd), 1, 16, 16, freq);
        s.free_snd(snd);
    }
}

// ---- OUT jingle -------------------------------------------------------------------

void Effects::set_out_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0) return;
    Sound::Hold hold(s);
    out_count = 9;
    s.set_snd(SND_OUT);
}

void Effects::out_tick() {
    Sound& s = g.sound;
    if (!divide(out_div, 16)) return;
    const auto& table = s.pc_sound ? out_speaker : out_fm;
    if (out_count > 0) {
        // Decrementing before the lookup turns counts 9 to 1 into entries 8 to 0. The pass that
        // finds 0 switches the sound off, so the last note also gets its full 16 ticks.
        out_count--;
        s.set_channel(s.channel(SND_OUT), 1, 1, 1, table[out_count]);
    } else {
        s.set_channel(s.channel(SND_OUT), 1, 16, 16, table[0]);
        s.free_snd(SND_OUT);
    }
}

// ---- LOW double beep -------------------------------------------------------------

void Effects::set_low_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0) return;
    Sound::Hold hold(s);
    low_count = 3;
    low_time = 5;
    s.set_snd(SND_LOW);
    s.set_channel(s.channel(SND_LOW), 1, 1, 1, s.pc_sound ? 2000 : 300);
}

void Effects::low_frame() {
    Sound& s = g.sound;
    if (--low_time != 0) return;
    const uint16_t f = s.pc_sound ? 2000 : 300;
    // From 3 the count drops to 2 after 5 frames, giving a gap of 2 frames, then to 1, giving a
    // second beep of 5 frames, then to 0, which ends the sound after 12 frames.
    low_count--;
    if (low_count == 0) {
        s.set_channel(s.channel(SND_LOW), 1, 16, 16, f);
        s.free_snd(SND_LOW);
    } else if (low_count % 2 == 1) {
        low_time = 5;
        s.set_channel(s.channel(SND_LOW), 1, 1, 1, f);
    } else {
        low_time = 2;
        s.set_channel(s.channel(SND_LOW), 1, 16, 16, f);
    }
}

// ---- burst -----------------------------------------------------------------------

void Effects::init_sound_effect() {
    burst_mode = 0;
}

void Effects::set_burst_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0) return;
    Sound::Hold hold(s);
    burst_step = 0;
    burst_mode = 1;
    s.set_snd(SND_BURST);
}

void Effects::burst_frame() {
    Sound& s = g.sound;
    if (burst_mode == 1) {
        // Integer division gives level 0, the loudest, for steps 0 to 7 and level 1 for steps 8 to
        // 15; the decay keeps level 1.
        burst_level = static_cast<uint8_t>(1 - (15 - burst_step) / 8);
        burst_freq = s.pc_sound ? 57800 : static_cast<uint16_t>(96 + burst_step / 4);
    } else if (burst_mode == 2) {
        // The decay covers steps 16 to 30. The speaker's divisor ends at 57800 + 256 * 30 = 65480;
        // a step 31 would pass 65535 and wrap to a high pitch. The FM number falls from 99, where
        // the attack ended, back to 96.
        burst_freq = s.pc_sound ? static_cast<uint16_t>(57800 + 256 * burst_step)
                                : static_cast<uint16_t>(103 - burst_step / 4);
    }
    s.set_channel(s.channel(SND_BURST), 1, burst_level, burst_level, burst_freq);
    const uint16_t old = burst_step++;
    if (burst_mode == 1) {
        if (old >= 15) burst_mode = 2;
    } else if (burst_mode == 2 && old >= 30) {
        burst_mode = 0;
        s.set_channel(s.channel(SND_BURST), 1, 16, 16, burst_freq);
        s.free_snd(SND_BURST);
    }
}

void Effects::burst_tick() {
    Sound& s = g.sound;
    if (!divide(burst_div, s.pc_sound ? 33 : 10)) return;
    if (burst_mode == 0) return;
    // The pulses thin out as the burst ages, from one in 4 to one in 6. The trigger does not reset
    // burst_gate, so it can stand at 5 when p drops back to 4; the >= below catches that where ==
    // would miss it.
    const uint8_t p = burst_step < 7 ? 4 : burst_step < 22 ? 5 : 6;
    // Every p-th pulse lets the frame's sound through; the others chop it.
    if (++burst_gate >= p) {
        burst_gate = 0;
        s.set_channel(s.channel(SND_BURST), 1, burst_level, burst_level, burst_freq);
    } else {
        s.set_channel(s.channel(SND_BURST), 1, 16, 16, burst_freq);
    }
}

// ---- bomber drone -----------------------------------------------------------------

void Effects::set_bomber_sound(uint8_t on) {
    Sound& s = g.sound;
    if (s.sound_on == 0 || s.pc_sound) return;
    Sound::Hold hold(s);
    if (on) {
        // A repeated call must leave a running or waiting drone alone, or its pattern would
        // restart each time. The off branch can repeat too: for an idle sound it changes nothing.
        if (s.channel(SND_BOMBER) != SND_IDLE) return;
        bomber_note = 9;
        s.set_snd(SND_BOMBER);
        s.set_channel(s.channel(SND_BOMBER), 0, 1, 1, static_cast<uint16_t>(35 - bomber_note % 9));
    } else {
        s.set_channel(s.channel(SND_BOMBER), 0, 16, 16, 0);
        s.free_snd(SND_BOMBER);
    }
}

void Effects::bomber_tick() {
    Sound& s = g.sound;
    if (!divide(bomber_div, 19)) return;
    // A cycle has ten steps: notes 8 down to 0 climb from 27 to 35, and note 9 gives 35 again.
    bomber_note = bomber_note > 0 ? static_cast<int16_t>(bomber_note - 1) : int16_t{9};
    s.set_channel(s.channel(SND_BOMBER), 0, 1, 1, static_cast<uint16_t>(35 - bomber_note % 9));
}

// ---- smart-bomb warble -----------------------------------------------------------

void Effects::set_smart_sound(uint8_t on) {
    Sound& s = g.sound;
    if (s.sound_on == 0 || s.pc_sound) return;
    Sound::Hold hold(s);
    if (on) {
        if (s.channel(SND_SMART) != SND_IDLE) return;
        s.set_snd(SND_SMART);
        s.set_channel(s.channel(SND_SMART), 1, 2, 2, smart_note[0]);
    } else {
        s.set_channel(s.channel(SND_SMART), 1, 16, 16, smart_note[0]);
        s.free_snd(SND_SMART);
    }
}

void Effects::smart_tick() {
    Sound& s = g.sound;
    if (!divide(smart_div, 19)) return;
    // Phases 1 to 4 send 742, 782, 826 and 704, phase 5 is silent, and phase 6 wraps to 0 with
    // 704. The trigger does not reset the phase, so a new warble goes on from where the last one
    // stopped.
    smart_phase++;
    const uint16_t first = static_cast<uint16_t>(2 * smart_note[0]);
    if (smart_phase >= 1 && smart_phase <= 4) {
        s.set_channel(s.channel(SND_SMART), 1, 2, 2,
                      static_cast<uint16_t>(2 * smart_note[smart_phase % 4]));
    } else if (smart_phase == 5) {
        s.set_channel(s.channel(SND_SMART), 1, 16, 16, first);
    } else {
        smart_phase = 0;
        s.set_channel(s.channel(SND_SMART), 1, 2, 2, first);
    }
}

// ---- ABM flight rumble -------------------------------------------------------------

void Effects::set_abm_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0 || s.pc_sound) return;
    Sound::Hold hold(s);
    abm_count = 1;
    s.set_snd(SND_ABM);
}

void Effects::stop_abm_sound() {
    Sound& s = g.sound;
    if (s.sound_on == 0 || s.pc_sound) return;
    Sound::Hold hold(s);
    abm_count = 0;
    s.set_channel(s.channel(SND_ABM), 0, 16, 16, 0);
    s.free_snd(SND_ABM);
}

void Effects::abm_tick() {
    Sound& s = g.sound;
    if (abm_count == 0) return;
    if (!divide(abm_div, 17)) return;
    // The trigger leaves 1, so the first step makes 2, which sounds. The frequency number creeps
    // up by one every eight steps: 1 at count 2, 2 at count 8, 3 at count 16.
    abm_count++;
    // Mode 14 is full feedback: a noisy tone, pulsing on and off.
    if (abm_count % 2 == 0)
        s.set_channel(s.channel(SND_ABM), 14, 3, 4, static_cast<uint16_t>(abm_count / 8 + 1));
    else
        s.set_channel(s.channel(SND_ABM), 14, 16, 16, static_cast<uint16_t>(abm_count / 8 + 2));
}

// ---- steps --------------------------------------------------------------------------

void Effects::sound_effect() {
    Sound& s = g.sound;
    if (s.sound_on == 0) return;
    Sound::Hold hold(s);
    // With LOW stepped first, a waiting burst can inherit the channel LOW frees and write to it in
    // the same frame. running() is also true for waiting sounds, so they keep stepping silently.
    if (s.running(SND_LOW)) low_frame();
    if (s.running(SND_BURST)) burst_frame();
}

void Effects::tick_step(uint8_t snd) {
    switch (snd) {
    case SND_ROUND:
        round_tick();
        break;
    case SND_BONUS:
        bonus_tick();
        break;
    case SND_CBONUS:
        // On the speaker a divisor of 65535 is about 18 Hz, too slow to be heard as a tone within
        // eight ticks, so it comes out as a click.
        click_tick(SND_CBONUS, cbonus_count, g.sound.pc_sound ? 65535 : 80);
        break;
    case SND_ABONUS:
        click_tick(SND_ABONUS, abonus_count, g.sound.pc_sound ? 60000 : 80);
        break;
    case SND_OUT:
        out_tick();
        break;
    case SND_SMART:
        smart_tick();
        break;
    case SND_BOMBER:
        bomber_tick();
        break;
    case SND_BURST:
        burst_tick();
        break;
    case SND_ABM:
        abm_tick();
        break;
    default: // the LOW beep moves with the frames; 1 and 3 ride on 0 and 2
        break;
    }
}

} // namespace quelm
