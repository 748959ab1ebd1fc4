// Sound channels: the priority allocator, the channel writes on both devices,
// the device set-up, and the pause.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/sound_rig.h"

namespace quelm {
namespace {

using test::DeviceWrite;
using test::SoundRig;
using W = DeviceWrite;

// Drives the sound object inside a SoundRig by hand and checks two results: the ordered log of
// device writes, each with its tick and hold flag, and the paired tables ch2snd and snd2ch, which
// map channels to sounds and back. The allocator cases fill both tables themselves and need no
// device set-up. The channel, stop and pause tests first bring up one device through start, which
// hands over an empty log, then often clear the log between steps so that a comparison sees the
// latest call alone.
constexpr uint8_t F = CH_FREE;
constexpr uint8_t I = SND_IDLE;
constexpr uint8_t Wt = SND_WAITING;

// ---- the allocator ------------------------------------------------------------

struct AllocCase {
    // Becomes the suffix of the generated test name, so it must be unique in the list and hold
    // just letters, digits and underscores.
    const char* name;
    uint8_t max_ch;
    std::vector<uint8_t> holders; // ch2snd of channels 0.. (rest free)
    std::vector<uint8_t> waiting; // sounds waiting before the call
    bool request;                 // set_snd, else free_snd
    uint8_t snd;
    // Same notation as the two input lists. A channel past the end is expected free, and a sound
    // named in neither list is expected idle.
    std::vector<uint8_t> want_holders;
    std::vector<uint8_t> want_waiting;
};

class Allocator : public ::testing::TestWithParam<AllocCase> {};

TEST_P(Allocator, Case) {
    const AllocCase& c = GetParam();
    SoundRig r;
    Sound& s = r.g.sound;
    s.max_ch = c.max_ch;
    // Both tables are overwritten in full, so a case starts from its own lists and not from
    // whatever the rig set up.
    s.ch2snd.fill(F);
    s.snd2ch.fill(I);
    for (uint8_t ch = 0; ch < c.holders.size(); ch++) {
        s.ch2snd[ch] = c.holders[ch];
        // CH_FREE is a marker and no sound number, so it must not be used as an index into snd2ch.
        // If a sound stands on two channels, the later channel wins here.
        if (c.holders[ch] != F) s.snd2ch[c.holders[ch]] = ch;
    }
    for (const uint8_t w : c.waiting) s.snd2ch[w] = Wt;

    if (c.request)
        s.set_snd(c.snd);
    else
        s.free_snd(c.snd);

    // The lengths, 9 channels and 12 sounds, have to match the member arrays, since std::array
    // compares only with an array of the same size.
    std::array<uint8_t, 9> want_ch2snd;
    want_ch2snd.fill(F);
    std::array<uint8_t, 12> want_snd2ch;
    want_snd2ch.fill(I);
    for (uint8_t ch = 0; ch < c.want_holders.size(); ch++) {
        want_ch2snd[ch] = c.want_holders[ch];
        if (c.want_holders[ch] != F) want_snd2ch[c.want_holders[ch]] = ch;
    }
    // Runs after the holders, so a sound that is in both lists is expected to be waiting, whatever
    // channel still names it.
    for (const uint8_t w : c.want_waiting) want_snd2ch[w] = Wt;
    EXPECT_EQ(s.ch2snd, want_ch2snd);
    EXPECT_EQ(s.snd2ch, want_snd2ch);
    EXPECT_TRUE(r.m.writes.empty()) << "the allocator never writes to a device";
}

// A lower number is the stronger sound: 6 takes the speaker from 10, while 10 has to wait for 6.
// In weakest_of_full_card sound 11 stands on channels 3 and 6; sound 10 takes the first of them,
// channel 3, and 11 is marked waiting although channel 6 still names it. A freed channel goes to
// the lowest waiting number, 7 out of 10, 7 and 11, and with nobody waiting it stays free without
// the other channels moving up.
INSTANTIATE_TEST_SUITE_P(
    Cases, Allocator,
    ::testing::Values(
        AllocCase{"free_speaker", 1, {}, {}, true, 10, {10}, {}},
        AllocCase{"already_holding", 1, {6}, {10}, true, 6, {6}, {10}},
        AllocCase{"takes_from_weaker", 1, {10}, {}, true, 6, {6}, {10}},
        AllocCase{"waits_for_stronger", 1, {6}, {}, true, 10, {6}, {10}},
        AllocCase{"sound_0_holds_everything", 1, {0}, {}, true, 1, {0}, {1}},
        AllocCase{"first_free_fm_channel", 9, {4, F, 7}, {}, true, 10, {4, 10, 7}, {}},
        AllocCase{"weakest_of_full_card",
                  9,
                  {0, 9, 2, 11, 4, 5, 11, 7, 8},
                  {},
                  true,
                  10,
                  {0, 9, 2, 10, 4, 5, 11, 7, 8},
                  {11}},
        AllocCase{"full_card_of_stronger",
                  9,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8},
                  {},
                  true,
                  10,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8},
                  {10}},
        AllocCase{"waiting_looks_again", 1, {}, {7}, true, 7, {7}, {}},
        AllocCase{"hands_to_strongest_waiter", 1, {6}, {10, 7, 11}, false, 6, {7}, {10, 11}},
        AllocCase{"freed_channel_stays_free", 9, {6, 3}, {}, false, 6, {F, 3}, {}},
        AllocCase{"free_of_waiting", 1, {6}, {10}, false, 10, {6}, {}},
        AllocCase{"free_of_idle", 1, {6}, {}, false, 4, {6}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- channel writes -----------------------------------------------------------

TEST(SetChannel, SpeakerWritesOnlyChanges) {
    SoundRig r;
    r.start(true);
    Sound& s = r.g.sound;
    // No ticks run in this test, so one time stamp fits every expected write.
    const uint64_t t = r.m.now();
    s.set_channel(0, 1, 2, 2, 1500);
    s.set_channel(0, 0, 5, 9, 1500); // another sounding level: no change
    s.set_channel(0, 1, 1, 1, 1600); // new divisor while sounding
    s.set_channel(0, 1, 16, 16, 1700);
    s.set_channel(0, 1, 16, 16, 1800); // off stays off, divisor untouched
    s.set_channel(0, 1, 1, 1, 1600);   // the timer still holds 1600
    // set_channel runs within its callers' hold-off and takes none itself.
    const std::vector<W> want{{t, W::Divisor, 1500, 0, false},
                              {t, W::Gate, 1, 0, false},
                              {t, W::Divisor, 1600, 0, false},
                              {t, W::Gate, 0, 0, false},
                              {t, W::Gate, 1, 0, false}};
    // The comparison includes the order: the divisor has to be in place before the gate opens, or
    // the old pitch would sound for a moment.
    EXPECT_EQ(r.m.writes, want);
}

TEST(SetChannel, FmRegisterSequence) {
    SoundRig r;
    r.start(false);
    Sound& s = r.g.sound;
    const uint64_t t = r.m.now();
    // Expected writes carry a false hold flag, because set_channel is called here directly,
    // outside any caller's hold-off.
    auto fm = [&](uint8_t reg, uint8_t val) { return W{t, W::Fm, reg, val, false}; };

    // Channel 4: operators at 09h and 0Ch. After init the channel is silent
    // in mode 0 with F-number 0.
    s.set_channel(4, 1, 3, 5, 0x2a7);
    // The mode goes to C4h. Each operator gets its level times 4 (3 gives 12, 5 gives 20) and then
    // the level in the high nibble over 15 (3fh, 5fh). F-number 2a7h is split into a7h for A4h and
    // its top bits, 2, which join 3ch to give 3eh for B4h. That register comes last as it also
    // holds the key bit, 20h.
    EXPECT_EQ(r.m.writes, (std::vector<W>{fm(0xc4, 1), fm(0x49, 12), fm(0x89, 0x3f), fm(0x4c, 20),
                                          fm(0x8c, 0x5f), fm(0xa4, 0xa7), fm(0xb4, 0x3e)}));
    r.m.writes.clear();
    s.set_channel(4, 1, 3, 5, 0x2a7);
    EXPECT_TRUE(r.m.writes.empty()) << "nothing changed, nothing written";
    s.set_channel(4, 1, 3, 5, 0x1ff);
    // A new F-number alone rewrites both halves and leaves the levels: 1ffh gives ffh, and 3ch
    // with 1 gives 3dh.
    EXPECT_EQ(r.m.writes, (std::vector<W>{fm(0xa4, 0xff), fm(0xb4, 0x3d)}));
    r.m.writes.clear();
    s.set_channel(4, 14, 3, 5, 0x1ff);
    EXPECT_EQ(r.m.writes, (std::vector<W>{fm(0xc4, 14)}));
    r.m.writes.clear();
    // Silent: the levels as 15, the key off.
    s.set_channel(4, 14, 16, 16, 0x1ff);
    // Level 16 does not fit the nibble, so 15 is sent: 15 * 4 = 60, and ffh. The F-number is
    // unchanged but written again, since the key bit shares B4h with its top bits: 3dh without 20h
    // is 1dh.
    EXPECT_EQ(r.m.writes, (std::vector<W>{fm(0x49, 60), fm(0x89, 0xff), fm(0x4c, 60),
                                          fm(0x8c, 0xff), fm(0xa4, 0xff), fm(0xb4, 0x1d)}));
    // The fields keep 16 and not the 15 that was sent, so a silent channel can still be told from
    // one at level 15.
    EXPECT_EQ(s.ch_level[4], 16);
    EXPECT_EQ(s.ch_level2[4], 16);
}

TEST(SetChannel, IgnoresWaitingAndIdleChannelsAndThePause) {
    for (const bool speaker : {true, false}) {
        SoundRig r;
        r.start(speaker);
        Sound& s = r.g.sound;
        // Both markers can stand in snd2ch where a channel number would, so a caller passing on a
        // table entry must not reach the device or index the channel arrays with them.
        s.set_channel(SND_WAITING, 1, 1, 1, 300);
        s.set_channel(SND_IDLE, 1, 1, 1, 300);
        // Set directly, so that the log holds nothing but what set_channel itself would write.
        s.snd_suspend = 1;
        s.set_channel(0, 1, 1, 1, 300);
        EXPECT_TRUE(r.m.writes.empty()) << (speaker ? "speaker" : "FM");
    }
}

// ---- device set-up --------------------------------------------------------------

TEST(InitSound, FmCardIsResetAndEveryChannelSilenced) {
    SoundRig r;
    Sound& s = r.g.sound;
    s.pc_sound = 0;
    s.init_sound();
    const auto& w = r.m.writes;
    // Four general writes, ten set-up registers for each of nine channels, and seven more per
    // channel, as many as a full set_channel takes in FmRegisterSequence. The assertion stops the
    // test before the fixed indexes below could run past the end.
    ASSERT_EQ(w.size(), 4u + 9u * 10u + 9u * 7u);
    EXPECT_EQ(w[0], (W{0, W::Fm, 0x01, 0, true}));
    EXPECT_EQ(w[3], (W{0, W::Fm, 0xbd, 0, true}));
    // Channel 0: operator 00h then 03h, then the F-number and the connection.
    const std::vector<std::pair<uint8_t, uint8_t>> ch0{
        {0x20, 0x20}, {0x40, 0x3f}, {0x60, 0xf0}, {0x80, 0xff}, {0x23, 0x20},
        {0x43, 0x3f}, {0x63, 0xf0}, {0x83, 0xff}, {0xa0, 0},    {0xc0, 0}};
    // Channel 0's ten set-up writes follow the four general ones directly, at indexes 4 to 13.
    for (size_t i = 0; i < ch0.size(); i++) {
        EXPECT_EQ(w[4 + i].a, ch0[i].first) << i;
        EXPECT_EQ(w[4 + i].b, ch0[i].second) << i;
    }
    EXPECT_EQ(s.max_ch, 9);
    EXPECT_EQ(s.sound_ok, 1);
    for (uint8_t ch = 0; ch < 9; ch++) {
        EXPECT_FALSE(r.fm_key_at(ch, 0)) << int(ch);
        EXPECT_EQ(s.ch_freq[ch], 0);
        EXPECT_EQ(s.ch_mode[ch], 0);
        EXPECT_EQ(s.ch2snd[ch], CH_FREE);
    }
    // Unlike a bare set_channel, init_sound takes the hold-off around all of its writes.
    for (const W& x : w) EXPECT_TRUE(x.held);
}

TEST(InitSound, SpeakerIsSwitchedOff) {
    SoundRig r;
    r.g.sound.init_sound();
    EXPECT_EQ(r.m.writes, (std::vector<W>{{0, W::Gate, 0, 0, true}}));
    EXPECT_EQ(r.g.sound.max_ch, 1);
}

TEST(IntSound, DoesNothingBeforeInitOrWithSoundOff) {
    SoundRig r;
    Sound& s = r.g.sound;
    // A waiting sound holds no channel but still counts as running, so it is stepped. out_div
    // shows whether a step took place.
    s.snd2ch[SND_OUT] = SND_WAITING; // a running sound
    s.int_sound();
    EXPECT_EQ(r.g.effects.out_div, 0) << "before init_sound";
    s.init_sound();
    s.sound_on = 0;
    // Marked again so that this check does not depend on what init_sound does to the table.
    s.snd2ch[SND_OUT] = SND_WAITING;
    s.int_sound();
    EXPECT_EQ(r.g.effects.out_div, 0) << "sound off";
    s.sound_on = 1;
    // The same state now advances by one step, which proves that the zeros above came from the two
    // conditions and not from a sound that could not run.
    s.int_sound();
    EXPECT_EQ(r.g.effects.out_div, 1);
}

// ---- stop, pause and resume ----------------------------------------------------

TEST(StopSound, DropsEverySoundAndSilencesEveryChannel) {
    SoundRig r;
    r.start(false);
    Sound& s = r.g.sound;
    r.g.effects.set_bonus_sound();
    r.g.effects.set_out_sound();
    r.g.effects.set_smart_sound(1);
    // Makes sure something sounds first; otherwise the silence checked below would prove nothing.
    EXPECT_TRUE(r.fm_key_at(0, r.m.now()));
    s.stop_sound();
    for (uint8_t ch = 0; ch < 9; ch++) {
        EXPECT_FALSE(r.fm_key_at(ch, r.m.now())) << int(ch);
        EXPECT_EQ(s.ch_freq[ch], 0);
        EXPECT_EQ(s.ch2snd[ch], CH_FREE);
    }
    for (const uint8_t x : s.snd2ch) EXPECT_EQ(x, SND_IDLE);
}

TEST(Pause, SpeakerToneComesBackWhereItWas) {
    // Only while a sound still holds the speaker: the one that sounded when
    // the pause came is dropped, so the speaker stays off after it, for good.
    SoundRig r;
    r.start(true);
    Sound& s = r.g.sound;
    r.g.effects.set_low_sound();
    ASSERT_TRUE(r.speaker_on_at(r.m.now()));
    s.suspend_sound();
    EXPECT_FALSE(r.speaker_on_at(r.m.now()));
    EXPECT_FALSE(s.running(SND_LOW)) << "the pause drops every sound";
    r.m.writes.clear();
    s.resume_sound();
    EXPECT_TRUE(r.m.writes.empty()) << "the dropped tone stays off";
    r.ticks(20000);
    EXPECT_FALSE(r.speaker_on_at(r.m.now())) << "and nothing switches it on";

    // A sound asked for in the pause steps without output and holds the
    // speaker when play goes on: its channel comes back.
    r.g.effects.set_low_sound();
    ASSERT_TRUE(r.speaker_on_at(r.m.now()));
    s.suspend_sound();
    r.m.writes.clear();
    // Goes straight to the allocator, so the speaker gets a holder without any effect setting a
    // new tone.
    s.set_snd(SND_OUT);
    r.ticks(10);
    EXPECT_TRUE(r.m.writes.empty());
    s.resume_sound();
    EXPECT_TRUE(r.speaker_on_at(r.m.now())) << "the channel of a sound still there";
}

TEST(Pause, FmLevelsComeBackWithModeAndFrequency) {
    // Channel 2 held by a sound through the pause, channel 3 not.
    SoundRig r;
    r.start(false);
    Sound& s = r.g.sound;
    s.set_channel(2, 1, 3, 7, 0x155);
    s.set_channel(3, 1, 4, 5, 0x155);
    s.suspend_sound();
    EXPECT_FALSE(r.fm_key_at(2, r.m.now()));
    // The pause drops all holders, so the new one is entered after it, in both tables. set_channel
    // above never touched them. The levels that return belong to the channel, whichever sound
    // holds it now.
    s.ch2snd[2] = SND_OUT;
    s.snd2ch[SND_OUT] = 2;
    r.m.writes.clear();
    s.resume_sound();
    // stop_sound left mode 0 and F-number 0: those come back with the levels.
    bool levels = false;
    // 42h is the level register of channel 2's first operator, and level 3 is sent as 3 * 4 = 12.
    for (const W& w : r.m.writes)
        if (w.a == 0x42 && w.b == 12) levels = true;
    EXPECT_TRUE(levels);
    EXPECT_TRUE(r.fm_key_at(2, r.m.now()));
    EXPECT_EQ(s.ch_level[2], 3);
    EXPECT_EQ(s.ch_level2[2], 7);
    EXPECT_EQ(s.ch_freq[2], 0);
    EXPECT_FALSE(r.fm_key_at(3, r.m.now())) << "a free channel stays keyed off";
    EXPECT_EQ(s.ch_level[3], LEVEL_OFF);
}

TEST(Pause, ResumeWithSoundOffWritesNothing) {
    SoundRig r;
    r.start(true);
    Sound& s = r.g.sound;
    r.g.effects.set_low_sound();
    s.suspend_sound();
    s.sound_on = 0;
    r.m.writes.clear();
    s.resume_sound();
    EXPECT_TRUE(r.m.writes.empty());
    // The flag must clear even with sound off, or set_channel would go on ignoring calls once
    // sound is switched on again.
    EXPECT_EQ(s.snd_suspend, 0);
}

TEST(Pause, SoundSwitchReinitialisesAndResumes) {
    // Ctrl+S in the pause: sound_on flips, init_sound, then the resume.
    SoundRig r;
    r.start(true);
    Sound& s = r.g.sound;
    r.g.effects.set_low_sound();
    s.suspend_sound();
    s.sound_on = 0;
    s.init_sound();
    s.resume_sound();
    EXPECT_FALSE(r.speaker_on_at(r.m.now())) << "switched off: silent";
    // A sound started after the resume must stay silent too, both through the ticks and through a
    // direct call of sound_effect.
    r.g.effects.set_low_sound();
    r.ticks(100);
    r.g.effects.sound_effect();
    EXPECT_FALSE(r.speaker_on_at(r.m.now()));
}

TEST(HoldOff, EveryWriteIsHeldOffOrFromTheTick) {
    for (const bool speaker : {true, false}) {
        SoundRig r;
        r.start(speaker);
        Effects& e = r.g.effects;
        r.g.round = 3;
        e.set_round_sound();
        e.set_burst_sound();
        e.set_bomber_sound(2);
        e.set_smart_sound(1);
        e.set_abm_sound();
        // Sounds overlap while the pause comes after frame 9 and the resume after frame 10, so one
        // whole frame also runs suspended.
        for (int f = 0; f < 20; f++) {
            r.frame();
            if (f == 3) e.set_low_sound();
            if (f == 5) e.set_out_sound();
            if (f == 9) r.g.sound.suspend_sound();
            if (f == 10) r.g.sound.resume_sound();
        }
        e.set_bonus_sound();
        r.ticks(3000);
        ASSERT_FALSE(r.m.writes.empty());
        for (const W& w : r.m.writes) EXPECT_TRUE(w.held) << "tick " << w.tick;
        // Holds are counted, so a path that takes one and returns without releasing it would leave
        // the depth above 0.
        EXPECT_EQ(r.m.hold_depth, 0) << "every hold released";
    }
}

} // namespace
} // namespace quelm
