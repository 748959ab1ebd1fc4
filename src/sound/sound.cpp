// Sound: the sound channels on the speaker or the FM card (the DOS program's module PCSND1).
#include "sound/sound.h"

#include "game.h"

namespace quelm {

Sound::Hold::Hold(Sound& s) : s_(s) {
    if (s_.hold_depth_++ == 0) s_.g.m.hold_interrupts();
}

Sound::Hold::~Hold() {
    if (--s_.hold_depth_ == 0) s_.g.m.release_interrupts();
}

void Sound::w_reg(uint8_t reg, uint8_t val) {
    // The card wanted a pause after each port write; the machine's card takes
    // its writes as they come.
    g.m.fm_write(reg, val);
}

void Sound::set_fm_mode(uint8_t ch, uint8_t mode) {
    ch_mode[ch] = mode;
    w_reg(static_cast<uint8_t>(0xc0 + ch), mode);
}

void Sound::write_fm_levels(uint8_t ch, uint8_t level, uint8_t level2) {
    // The total-level field has no silent setting: 16 is written as the
    // quietest, and the key-off of the frequency write silences the note.
    const auto reg_level = [](uint8_t l) { return static_cast<uint8_t>(l > 15 ? 15 : l); };
    const uint8_t l1 = reg_level(level);
    const uint8_t l2 = reg_level(level2);
    const uint8_t o1 = reg_offset[ch];
    const uint8_t o2 = reg_offset[ch + 9u];
    w_reg(static_cast<uint8_t>(0x40 + o1), static_cast<uint8_t>(4 * l1));
    w_reg(static_cast<uint8_t>(0x80 + o1), static_cast<uint8_t>(16 * l1 + 15));
    w_reg(static_cast<uint8_t>(0x40 + o2), static_cast<uint8_t>(4 * l2));
    w_reg(static_cast<uint8_t>(0x80 + o2), static_cast<uint8_t>(16 * l2 + 15));
    ch_level[ch] = level;
    ch_level2[ch] = level2;
}

void Sound::write_fm_freq(uint8_t ch, uint16_t freq) {
    ch_freq[ch] = freq & 0x3ffu;
    // Always block 7; the key is on unless the channel is silent.
    const uint8_t key_block = ch_level[ch] == LEVEL_OFF ? 0x1c : 0x3c;
    w_reg(static_cast<uint8_t>(0xa0 + ch), static_cast<uint8_t>(ch_freq[ch] & 0xffu));
    w_reg(static_cast<uint8_t>(0xb0 + ch), static_cast<uint8_t>((ch_freq[ch] >> 8) + key_block));
}

void Sound::set_channel(uint8_t ch, uint8_t mode, uint8_t level, uint8_t level2, uint16_t freq) {
    // Channel 9 and up belong to sounds that are idle or waiting: silent.
    if (snd_suspend == 1 || ch >= 9) return;
    if (pc_sound) {
        // The speaker is on or off; the timer keeps its divisor while off.
        if (level == LEVEL_OFF) {
            if (ch_level[ch] != LEVEL_OFF) {
                g.m.speaker_gate(false);
                ch_level[ch] = LEVEL_OFF;
            }
        } else {
            if (freq != ch_freq[ch]) {
                g.m.speaker_divisor(freq);
                ch_freq[ch] = freq;
            }
            if (ch_level[ch] != 1) {
                g.m.speaker_gate(true);
                ch_level[ch] = 1;
            }
        }
        return;
    }
    if (mode != ch_mode[ch]) set_fm_mode(ch, mode);
    if (level != ch_level[ch] || level2 != ch_level2[ch]) {
        write_fm_levels(ch, level, level2);
        write_fm_freq(ch, freq);
    } else if (freq != ch_freq[ch]) {
        write_fm_freq(ch, freq);
    }
}

void Sound::set_snd(uint8_t snd) {
    Hold hold(*this);
    if (snd2ch[snd] < 9) return;
    // The weakest channel: the first free one, else the one held by the
    // least important sound (the first of equals).
    uint8_t p = 0, c = 0;
    for (uint8_t ch = 0; ch < max_ch; ch++) {
        if (ch2snd[ch] > p) {
            p = ch2snd[ch];
            c = ch;
        }
        if (p == CH_FREE) break;
    }
    if (snd < p) {
        if (p < CH_FREE) snd2ch[p] = SND_WAITING;
        ch2snd[c] = snd;
        snd2ch[snd] = c;
    } else {
        snd2ch[snd] = SND_WAITING;
    }
}

void Sound::free_snd(uint8_t snd) {
    const uint8_t c = snd2ch[snd];
    snd2ch[snd] = SND_IDLE;
    if (c >= 9) return;
    ch2snd[c] = CH_FREE;
    // The most important waiting sound inherits the channel as it is.
    for (uint8_t n = 0; n < snd2ch.size(); n++) {
        if (snd2ch[n] == SND_WAITING) {
            ch2snd[c] = n;
            snd2ch[n] = c;
            break;
        }
    }
}

void Sound::stop_sound() {
    Hold hold(*this);
    snd_suspend = 0;
    for (uint8_t ch = 0; ch < max_ch; ch++) set_channel(ch, 0, LEVEL_OFF, LEVEL_OFF, 0);
    ch2snd.fill(CH_FREE);
    snd2ch.fill(SND_IDLE);
}

void Sound::suspend_sound() {
    Hold hold(*this);
    for (uint8_t ch = 0; ch < max_ch; ch++) {
        saved_level[ch] = ch_level[ch];
        saved_level2[ch] = ch_level2[ch];
    }
    stop_sound();
    snd_suspend = 1;
}

void Sound::resume_sound() {
    Hold hold(*this);
    snd_suspend = 0;
    if (sound_on != 1) return;
    // Only a channel some sound holds comes back: the pause dropped every
    // sound it found, and a channel switched back on without its sound would
    // have nothing left to switch it off (the speaker would hold its last tone).
    for (uint8_t ch = 0; ch < max_ch; ch++)
        if (ch2snd[ch] != CH_FREE)
            set_channel(ch, ch_mode[ch], saved_level[ch], saved_level2[ch], ch_freq[ch]);
}

void Sound::init_sound() {
    Hold hold(*this);
    if (pc_sound)
        max_ch = 1;
    else
        init_fm_sound();
    ch2snd.fill(CH_FREE);
    ch_level.fill(0);
    ch_level2.fill(0);
    ch_freq.fill(0);
    ch_mode.fill(255);
    snd2ch.fill(SND_IDLE);
    snd_suspend = 0;
    // The records now differ from the silent state, so every channel is
    // written silent.
    stop_sound();
    g.effects.init_sound_effect();
    sound_ok = 1;
}

void Sound::init_fm_sound() {
    max_ch = 9;
    w_reg(0x01, 0);
    w_reg(0x04, 0);
    w_reg(0x08, 0);
    w_reg(0xbd, 0);
    for (uint8_t ch = 0; ch < 9; ch++) {
        for (const uint8_t o : {reg_offset[ch], reg_offset[ch + 9u]}) {
            w_reg(static_cast<uint8_t>(0x20 + o), 0x20);
            w_reg(static_cast<uint8_t>(0x40 + o), 0x3f);
            w_reg(static_cast<uint8_t>(0x60 + o), 0xf0);
            w_reg(static_cast<uint8_t>(0x80 + o), 0xff);
        }
        w_reg(static_cast<uint8_t>(0xa0 + ch), 0);
        w_reg(static_cast<uint8_t>(0xc0 + ch), 0);
    }
}

void Sound::int_sound() {
    if (!(sound_on == 1 && sound_ok == 1)) return;
    // Sounds 1 and 3 are the second channels of 0 and 2, which step them.
    static constexpr uint8_t order[] = {0, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (const uint8_t snd : order)
        if (running(snd)) g.effects.tick_step(snd);
}

} // namespace quelm
