// Sound channels on the PC speaker or the FM card.
//
// The effects set a channel's mode, loudness and pitch through set_channel,
// which writes only what changed; a priority allocator maps the twelve sound
// numbers onto the device's channels (one on the speaker, nine on the FM
// card), lending a channel to a more important sound and handing it back when
// that one ends. int_sound, on every clock interrupt, steps every running
// effect.
#pragma once

#include <array>
#include <cstdint>

namespace quelm {

class Game;

// ch2snd value of a free channel.
inline constexpr uint8_t CH_FREE = 12;
// snd2ch values of a sound without a channel: idle, or running but waiting.
inline constexpr uint8_t SND_IDLE = 9;
inline constexpr uint8_t SND_WAITING = 10;
// Channel level meaning silence.
inline constexpr uint8_t LEVEL_OFF = 16;

class Sound {
public:
    explicit Sound(Game& game) : g(game) {}

    void set_channel(uint8_t ch, uint8_t mode, uint8_t level, uint8_t level2, uint16_t freq);
    void set_fm_mode(uint8_t ch, uint8_t mode);
    void w_reg(uint8_t reg, uint8_t val);
    void set_snd(uint8_t snd);
    void free_snd(uint8_t snd);
    void stop_sound();
    void suspend_sound();
    void resume_sound();
    void init_sound();
    void init_fm_sound();
    void int_sound();

    // The channel that sound snd holds, or SND_IDLE / SND_WAITING.
    uint8_t channel(uint8_t snd) const { return snd2ch[snd]; }
    bool running(uint8_t snd) const { return snd2ch[snd] != SND_IDLE; }

    // Keeps the clock interrupt off while the main loop changes the sound
    // state; nests, so a trigger can call set_snd.
    class Hold {
    public:
        explicit Hold(Sound& s);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Sound& s_;
    };

    uint8_t sound_on = 1;
    uint8_t pc_sound = 1;
    uint8_t sound_ok = 0;
    uint8_t snd_suspend = 0;
    uint8_t max_ch = 1;

    // What was last written to each channel of the device.
    std::array<uint8_t, 9> ch_level{};
    std::array<uint8_t, 9> ch_level2{};
    std::array<uint8_t, 9> ch_mode{};
    std::array<uint16_t, 9> ch_freq{};
    // The levels a pause keeps.
    std::array<uint8_t, 9> saved_level{};
    std::array<uint8_t, 9> saved_level2{};

    // Which sound holds each channel, which channel each sound holds.
    std::array<uint8_t, 9> ch2snd{CH_FREE, CH_FREE, CH_FREE, CH_FREE, CH_FREE,
                                  CH_FREE, CH_FREE, CH_FREE, CH_FREE};
    std::array<uint8_t, 12> snd2ch{SND_IDLE, SND_IDLE, SND_IDLE, SND_IDLE, SND_IDLE, SND_IDLE,
                                   SND_IDLE, SND_IDLE, SND_IDLE, SND_IDLE, SND_IDLE, SND_IDLE};

    // The chip's operator register offsets: first operators of channels 0..8,
    // then their second operators.
    static constexpr std::array<uint8_t, 18> reg_offset{0, 1, 2, 8,  9,  10, 16, 17, 18,
                                                        3, 4, 5, 11, 12, 13, 19, 20, 21};

private:
    void write_fm_levels(uint8_t ch, uint8_t level, uint8_t level2);
    void write_fm_freq(uint8_t ch, uint16_t freq);

    Game& g;
    unsigned hold_depth_ = 0;
};

} // namespace quelm
