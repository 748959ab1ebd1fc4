// The sound effects, read back from the device writes and their machine time.
#include <gtest/gtest.h>

#include <vector>

#include "main/random.h"
#include "support/sound_rig.h"

namespace quelm {
namespace {

using test::DeviceWrite;
using test::SoundRig;
using W = DeviceWrite;
using Note = SoundRig::FmNote;

// Starts an effect on a fresh sound rig, lets machine time pass and checks the device writes with
// their exact ticks, once for the PC speaker and once for the FM chip. Time moves in two ways:
// ticks drives the effects stepped by the timer, while frame lets 72 ticks pass and then runs the
// frame step sound_effect, which the burst and the double beep need. On the speaker one effect
// sounds at a time and others wait, whereas FM effects take free channels side by side. Expected
// note lists hold only changes, since a repeated value causes no write.
constexpr bool SPEAKER = true;
constexpr bool FM = false;

// With values_of this splits a list of writes into times and values, so that a failure shows which
// of the two is off.
std::vector<uint64_t> ticks_of(const std::vector<W>& ws) {
    std::vector<uint64_t> t;
    for (const W& w : ws) t.push_back(w.tick);
    return t;
}

std::vector<uint16_t> values_of(const std::vector<W>& ws) {
    std::vector<uint16_t> v;
    for (const W& w : ws) v.push_back(w.a);
    return v;
}

// Notes that differ from the one before: the channel writes only changes.
std::vector<Note> changes(const std::vector<Note>& v) {
    // A run of equal notes keeps the tick of its first one. Expected lists go through here where
    // neighbours may be equal, as with random notes or a held pitch.
    std::vector<Note> out;
    for (const Note& n : v)
        if (out.empty() || out.back().fnum != n.fnum || out.back().key != n.key) out.push_back(n);
    return out;
}

// ---- round-start sweep -------------------------------------------------------------

TEST(RoundSweep, SpeakerPlays68Notes18TicksApart) {
    SoundRig r;
    r.start(SPEAKER);
    r.g.round = 1;
    r.g.effects.set_round_sound();
    EXPECT_TRUE(r.m.writes.empty()) << "nothing sounds before the first step";
    r.ticks(1400);

    const auto div = r.of(W::Divisor);
    ASSERT_EQ(div.size(), 68u);
    // Four sweeps of 17 notes. The divisor climbs from 750 to 1518, which lowers the pitch, and
    // note 17 starts again at 750. The last note falls on tick 68 * 18 = 1224, the tick in which
    // the gate closes.
    for (unsigned n = 0; n < 68; n++) {
        EXPECT_EQ(div[n].tick, 18u * (n + 1)) << n;
        EXPECT_EQ(div[n].a, 3 * (1000 + 64 * (n % 17)) / 4) << n;
    }
    // The second channel waits for the one speaker and is never heard.
    EXPECT_EQ(r.of(W::Gate),
              (std::vector<W>{{18, W::Gate, 1, 0, true}, {1224, W::Gate, 0, 0, true}}));
    EXPECT_FALSE(r.g.sound.running(SND_ROUND));
    EXPECT_FALSE(r.g.sound.running(SND_ROUND2));
}

TEST(RoundSweep, FmPlaysBothChannelsInBlock7) {
    SoundRig r;
    r.start(FM);
    r.g.round = 7;
    r.g.effects.set_round_sound();
    r.ticks(1400);

    const auto first = r.fm_notes(0), second = r.fm_notes(1);
    // 68 notes and the final key-off.
    ASSERT_EQ(first.size(), 69u);
    ASSERT_EQ(second.size(), 69u);
    for (unsigned n = 0; n < 68; n++) {
        // The F-number falls from 400 to 144 in each sweep. The first channel plays three quarters
        // of it and the second plays it plus one.
        const uint16_t f = static_cast<uint16_t>(400 - 16 * (n % 17));
        EXPECT_EQ(first[n], (Note{18u * (n + 1), static_cast<uint16_t>(3 * f / 4), true})) << n;
        EXPECT_EQ(second[n], (Note{18u * (n + 1), static_cast<uint16_t>(f + 1), true})) << n;
    }
    // The 68th note is silenced in the tick that writes it.
    EXPECT_EQ(first[68], (Note{1224, 144, false}));
    EXPECT_EQ(second[68], (Note{1224, 145, false}));
    const auto mid = r.fm_at(0, 500);
    EXPECT_EQ(mid.block, 7);
    EXPECT_EQ(mid.mode, 0);
    EXPECT_EQ(mid.tl1, 8);
    EXPECT_EQ(r.fm_at(1, 500).mode, 1);
}

TEST(RoundSweep, NothingInRound0) {
    SoundRig r;
    r.start(FM);
    r.g.round = 0;
    r.g.effects.set_round_sound();
    r.ticks(100);
    EXPECT_FALSE(r.g.sound.running(SND_ROUND));
    EXPECT_TRUE(r.m.writes.empty());
}

// ---- bonus-city jingle -------------------------------------------------------------

// Start times of the 16 notes and the end: 2227 ticks in all.
const std::vector<uint64_t> jingle_times{0,    340,  425,  544,  646,  731,  901,  986, 1088,
                                         1173, 1292, 1394, 1496, 1615, 1700, 1802, 2227};

TEST(BonusJingle, SpeakerNotesAndLengths) {
    SoundRig r;
    r.start(SPEAKER);
    r.g.rng.srand(4242);
    // A second generator with the same seed foretells the notes. This works only while the jingle
    // draws exactly one number for each of its 14 middle notes, in order; the first and last notes
    // are fixed.
    Random ref;
    ref.srand(4242);
    r.g.effects.set_bonus_sound();
    r.ticks(2400);

    std::vector<W> want{{0, W::Divisor, 1300, 0, true}};
    for (unsigned n = 1; n <= 14; n++)
        want.push_back({jingle_times[n], W::Divisor,
                        static_cast<uint16_t>(1200 + ref.rand() % 1024), 0, true});
    want.push_back({1802, W::Divisor, 1500, 0, true});
    EXPECT_EQ(r.of(W::Divisor), want);
    // The gate opens once and stays open through all 16 notes, so they run together without gaps.
    EXPECT_EQ(r.of(W::Gate),
              (std::vector<W>{{0, W::Gate, 1, 0, true}, {2227, W::Gate, 0, 0, true}}));
    EXPECT_FALSE(r.g.sound.running(SND_BONUS));
    EXPECT_FALSE(r.g.sound.running(SND_BONUS2));
}

TEST(BonusJingle, FmNotesOnTwoChannels) {
    SoundRig r;
    r.start(FM);
    r.g.rng.srand(99);
    Random ref;
    ref.srand(99);
    r.g.effects.set_bonus_sound();
    r.ticks(2400);

    std::vector<Note> want2{{0, 270, true}}, want3{{0, 271, true}};
    for (unsigned n = 1; n <= 14; n++) {
        // One draw serves both channels, the second being one F-number higher. A draw for each
        // channel would put the reference generator out of step.
        const auto f = static_cast<uint16_t>(100 + ref.rand() % 230);
        want2.push_back({jingle_times[n], f, true});
        want3.push_back({jingle_times[n], static_cast<uint16_t>(f + 1), true});
    }
    want2.push_back({1802, 220, true});
    want3.push_back({1802, 221, true});
    want2.push_back({2227, 220, false});
    want3.push_back({2227, 221, false});
    // The jingle took the first two free channels.
    const auto got2 = r.fm_notes(0), got3 = r.fm_notes(1);
    // Two draws in a row may give the same F-number, and then the channel writes nothing for the
    // second.
    EXPECT_EQ(got2, changes(want2));
    EXPECT_EQ(got3, changes(want3));
    EXPECT_EQ(r.fm_at(0, 10).mode, 1);
    EXPECT_EQ(r.fm_at(1, 10).mode, 0);
    EXPECT_EQ(r.fm_at(0, 10).tl1, 4);
}

// ---- tally clicks -------------------------------------------------------------------

TEST(TallyClick, EightTicksOfSound) {
    SoundRig r;
    r.start(SPEAKER);
    r.g.effects.set_cbonus_sound();
    r.ticks(30);
    // The click starts with the first tick after the call, not in the call itself, and the gate
    // closes 8 ticks later.
    EXPECT_EQ(r.m.writes, (std::vector<W>{{1, W::Divisor, 65535, 0, true},
                                          {1, W::Gate, 1, 0, true},
                                          {9, W::Gate, 0, 0, true}}));
    EXPECT_FALSE(r.g.sound.running(SND_CBONUS));
}

TEST(TallyClick, RetriggerRestartsTheEightTicksAndEndsOnce) {
    SoundRig r;
    r.start(SPEAKER);
    r.g.effects.set_abonus_sound();
    r.ticks(5);
    r.g.effects.set_abonus_sound();
    r.ticks(30);
    // The second call comes after tick 5, so its eight ticks run from 6 to 14. Divisor and gate
    // already have the right values, which is why the restart leaves no write of its own.
    EXPECT_EQ(r.m.writes, (std::vector<W>{{1, W::Divisor, 60000, 0, true},
                                          {1, W::Gate, 1, 0, true},
                                          {14, W::Gate, 0, 0, true}}));
    EXPECT_FALSE(r.g.sound.running(SND_ABONUS));
}

TEST(TallyClick, FmFullLoudness) {
    SoundRig r;
    r.start(FM);
    r.g.effects.set_cbonus_sound();
    r.g.effects.set_abonus_sound();
    r.ticks(30);
    // Each click on its own channel, F-number 80 at level 0, for 8 ticks.
    for (const uint8_t ch : {0, 1}) {
        EXPECT_EQ(r.fm_notes(ch), (std::vector<Note>{{1, 80, true}, {9, 80, false}})) << int(ch);
        // The level is an attenuation, so 0 is the loudest.
        EXPECT_EQ(r.fm_at(ch, 5).tl1, 0);
        EXPECT_EQ(r.fm_at(ch, 5).tl2, 0);
    }
}

// ---- OUT jingle ------------------------------------------------------------------------

TEST(OutJingle, SpeakerRunOf9Notes) {
    SoundRig r;
    r.start(SPEAKER);
    r.g.effects.set_out_sound();
    r.ticks(200);
    const auto div = r.of(W::Divisor);
    EXPECT_EQ(values_of(div),
              (std::vector<uint16_t>{1950, 1860, 1770, 1680, 2650, 1500, 1410, 1320, 1230}));
    EXPECT_EQ(ticks_of(div), (std::vector<uint64_t>{16, 32, 48, 64, 80, 96, 112, 128, 144}));
    EXPECT_EQ(r.of(W::Gate),
              (std::vector<W>{{16, W::Gate, 1, 0, true}, {160, W::Gate, 0, 0, true}}));
}

TEST(OutJingle, FmRunOf9Notes) {
    SoundRig r;
    r.start(FM);
    r.g.effects.set_out_sound();
    r.ticks(200);
    std::vector<Note> want;
    const uint16_t run[] = {337, 353, 371, 391, 413, 437, 466, 497, 510};
    // The first note comes 16 ticks after the call and the ninth at 144. It sounds its full 16
    // ticks before the key-off at 160.
    for (unsigned n = 0; n < 9; n++) want.push_back({16u * (n + 1), run[n], true});
    want.push_back({160, 510, false});
    EXPECT_EQ(r.fm_notes(0), want);
}

// ---- LOW double beep --------------------------------------------------------------

TEST(LowBeep, FiveTwoFiveFrames) {
    for (const bool speaker : {SPEAKER, FM}) {
        SoundRig r;
        r.start(speaker);
        // Launched in a frame, before that frame's own step.
        r.g.effects.set_low_sound();
        std::vector<bool> on;
        // Reads the state at the present tick. The FM effect is the only one running, so it sits
        // on channel 0.
        auto sounding = [&] {
            return speaker ? r.speaker_on_at(r.m.now()) : r.fm_key_at(0, r.m.now());
        };
        // Entry i of the list is the state after i frame steps. Entry 0 is read before any step
        // and shows that the call itself starts the beep.
        on.push_back(sounding());
        r.g.effects.sound_effect();
        for (int f = 1; f < 14; f++) {
            on.push_back(sounding());
            r.frame();
        }
        on.push_back(sounding());
        // Sounding at the start of frames 0-4, silent 5-6, sounding 7-11.
        EXPECT_EQ(on, (std::vector<bool>{true, true, true, true, true, false, false, true, true,
                                         true, true, true, false, false, false}))
            << (speaker ? "speaker" : "FM");
        EXPECT_FALSE(r.g.sound.running(SND_LOW));
        if (speaker)
            for (const W& w : r.of(W::Divisor)) EXPECT_EQ(w.a, 2000);
        else
            for (const Note& n : r.fm_notes(0)) EXPECT_EQ(n.fnum, 300);
    }
}

// ---- burst -----------------------------------------------------------------------------

TEST(Burst, SpeakerAttackDecayAndChopping) {
    SoundRig r;
    r.start(SPEAKER);
    r.g.effects.set_burst_sound();
    std::vector<uint16_t> divisor_at_step;
    for (int f = 0; f < 31; f++) {
        // The first frame step runs in the tick of the launch and the later ones 72 ticks apart,
        // so step f falls on tick 72 * f.
        if (f > 0) r.ticks(72);
        r.g.effects.sound_effect();
        // The value is read from the channel's state because a divisor that stays the same leaves
        // no write to look at.
        divisor_at_step.push_back(r.g.sound.ch_freq[0]);
        if (f < 30) {
            EXPECT_TRUE(r.speaker_on_at(r.m.now())) << "each frame step sounds: " << f;
        }
    }
    for (int f = 0; f < 16; f++) EXPECT_EQ(divisor_at_step[f], 57800) << f;
    // The divisor jumps by 4096 at step 16, from 57800 to 61896, and then climbs by 256 a step. It
    // ends at 65480; one more step would no longer fit 16 bits.
    for (int f = 16; f < 31; f++) EXPECT_EQ(divisor_at_step[f], 57800 + 256 * f) << f;
    EXPECT_EQ(divisor_at_step[30], 65480);
    EXPECT_FALSE(r.speaker_on_at(r.m.now())) << "silent after the 31st frame step";
    EXPECT_FALSE(r.g.sound.running(SND_BURST));
    EXPECT_EQ(r.g.effects.burst_mode, 0);

    // Tick steps every 33 ticks; while fewer than 7 frame steps have run,
    // every 4th lets the sound on, the others switch it off.
    for (uint64_t k = 1; 33 * k < 6 * 72; k++)
        EXPECT_EQ(r.speaker_on_at(33 * k), k % 4 == 0) << "tick step " << k;
    r.m.writes.clear();
    // Once the burst has ended its tick steps must stop too, or the chopping would open the gate
    // again.
    r.ticks(500);
    EXPECT_TRUE(r.m.writes.empty());
}

TEST(Burst, FmAttackDecayAndChopping) {
    SoundRig r;
    r.start(FM);
    r.g.effects.set_burst_sound();
    std::vector<uint16_t> fnum;
    std::vector<uint8_t> tl;
    for (int f = 0; f < 31; f++) {
        if (f > 0) r.ticks(72);
        r.g.effects.sound_effect();
        const auto c = r.fm_at(0, r.m.now());
        fnum.push_back(c.fnum);
        tl.push_back(c.tl1);
        if (f < 30) {
            EXPECT_TRUE(c.key) << f;
        }
        EXPECT_EQ(c.mode, 1);
    }
    // The F-number rises by one every four steps to 99, holds it for eight and falls back the same
    // way. The last group has three steps because the burst ends at the 31st.
    EXPECT_EQ(fnum,
              (std::vector<uint16_t>{96, 96, 96, 96, 97, 97, 97, 97, 98, 98, 98, 98, 99, 99, 99, 99,
                                     99, 99, 99, 99, 98, 98, 98, 98, 97, 97, 97, 97, 96, 96, 96}));
    // The first eight steps are the loud attack; level 4 is quieter than 0. The 31st step is left
    // out because the sound is off by then.
    for (int f = 0; f < 30; f++) EXPECT_EQ(tl[f], f < 8 ? 0 : 4) << f;
    EXPECT_FALSE(r.fm_key_at(0, r.m.now()));
    EXPECT_FALSE(r.g.sound.running(SND_BURST));
    for (uint64_t k = 1; 10 * k < 6 * 72; k++) {
        // This happens at k = 36, tick 360, where the frame step lets the sound on whatever the
        // chopping says.
        if (10 * k % 72 == 0) continue; // a frame step in the same tick
        EXPECT_EQ(r.fm_key_at(0, 10 * k), k % 4 == 0) << "tick step " << k;
    }
}

TEST(Burst, RetriggerStartsAgain) {
    SoundRig r;
    r.start(FM);
    r.g.effects.set_burst_sound();
    for (int f = 0; f < 20; f++) r.frame();
    r.g.effects.set_burst_sound();
    // Counted from the first start this makes 50 steps, far beyond 31, so the burst can still be
    // running only if the second call reset its count.
    for (int f = 0; f < 30; f++) r.frame();
    EXPECT_TRUE(r.g.sound.running(SND_BURST)) << "31 frame steps from the new start";
    r.frame();
    EXPECT_FALSE(r.g.sound.running(SND_BURST));
}

TEST(Burst, SpeakerBurstWaitsForTheOutJingle) {
    SoundRig r;
    r.start(SPEAKER);
    r.g.effects.set_out_sound();
    r.g.effects.set_burst_sound();
    // The jingle holds the one speaker, so the burst is started but has no channel yet.
    EXPECT_EQ(r.g.sound.channel(SND_BURST), SND_WAITING);
    for (int f = 0; f < 3; f++) r.frame(); // the jingle ends at tick 160
    EXPECT_EQ(r.g.sound.channel(SND_BURST), 0);
    for (const W& w : r.of(W::Divisor)) {
        // The jingle's divisors stay at 2650 or below, so a value this high can only come from the
        // burst. Frame steps come at 72, 144 and 216, and 216 is the first one after the jingle
        // ends at 160.
        if (w.a >= 57800) {
            EXPECT_EQ(w.tick, 216u) << "heard from its first frame step after the jingle";
            EXPECT_EQ(w.a, 57800);
            break;
        }
    }
    EXPECT_TRUE(r.speaker_on_at(216));
}

// ---- bomber drone -----------------------------------------------------------------

TEST(BomberDrone, ClimbsHoldsAndFallsBack) {
    SoundRig r;
    r.start(FM);
    // Any count above zero asks for the drone and 0 stops it at once. A further call while it runs
    // must not restart the climb.
    r.g.effects.set_bomber_sound(2);
    r.ticks(19 * 21);
    r.g.effects.set_bomber_sound(1); // still running: nothing new
    std::vector<Note> want{{0, 35, true}};
    const uint16_t cycle[] = {27, 28, 29, 30, 31, 32, 33, 34, 35, 35};
    // Ten steps of 19 ticks make a round: nine rising values and 35 held once more. The held step
    // leaves no write, so the list passes through changes.
    for (unsigned k = 1; k <= 21; k++) want.push_back({19u * k, cycle[(k - 1) % 10], true});
    EXPECT_EQ(r.fm_notes(0), changes(want));
    EXPECT_EQ(r.fm_at(0, 19).mode, 0);
    EXPECT_EQ(r.fm_at(0, 19).tl1, 4);
    r.g.effects.set_bomber_sound(0);
    EXPECT_FALSE(r.fm_key_at(0, r.m.now()));
    EXPECT_FALSE(r.g.sound.running(SND_BOMBER));
}

TEST(BomberDrone, DividerCarriesOverBetweenDrones) {
    SoundRig r;
    r.start(FM);
    r.g.effects.set_bomber_sound(1);
    r.ticks(30); // steps at 19; 11 ticks counted towards the next
    r.g.effects.set_bomber_sound(0);
    r.ticks(70);
    r.m.writes.clear();
    r.g.effects.set_bomber_sound(1);
    r.ticks(30);
    const auto notes = r.fm_notes(0);
    ASSERT_EQ(notes.size(), 3u);
    // The 11 ticks counted before the stop are kept and the pause adds none, so the new drone,
    // started at tick 100, steps after 8 more. Only the divider carries over: the climb itself
    // begins again at 27.
    EXPECT_EQ(notes[1], (Note{108, 27, true}));
    EXPECT_EQ(notes[2].tick, 127u);
}

TEST(BomberDrone, SilentOnTheSpeaker) {
    SoundRig r;
    r.start(SPEAKER);
    r.g.effects.set_bomber_sound(3);
    r.g.effects.set_smart_sound(1);
    // These three effects are for FM only. Starting them takes no hold of the speaker, and
    // stopping them writes nothing either.
    r.g.effects.set_abm_sound();
    r.ticks(500);
    r.g.effects.stop_abm_sound();
    r.g.effects.set_smart_sound(0);
    r.g.effects.set_bomber_sound(0);
    EXPECT_TRUE(r.m.writes.empty());
    for (const uint8_t snd : {SND_BOMBER, SND_SMART, SND_ABM}) EXPECT_FALSE(r.g.sound.running(snd));
}

// ---- smart-bomb warble --------------------------------------------------------------

TEST(SmartWarble, PatternAndPhaseCarriesOn) {
    SoundRig r;
    r.start(FM);
    r.g.effects.set_smart_sound(1);
    r.ticks(19 * 12);
    std::vector<Note> want{{0, 352, true}};
    // Six steps make a round. In the fifth the key goes up at an unchanged F-number and in the
    // sixth it comes down again, which gives a short gap. The ticks here are placeholders, filled
    // in below.
    const Note cycle[] = {{0, 742, true}, {0, 782, true},  {0, 826, true},
                          {0, 704, true}, {0, 704, false}, {0, 704, true}};
    for (unsigned k = 1; k <= 12; k++) {
        Note n = cycle[(k - 1) % 6];
        n.tick = 19u * k;
        want.push_back(n);
    }
    EXPECT_EQ(r.fm_notes(0), changes(want));
    EXPECT_EQ(r.fm_at(0, 19).tl1, 8);

    r.ticks(19 * 2); // phase 2
    r.g.effects.set_smart_sound(0);
    EXPECT_FALSE(r.fm_key_at(0, r.m.now()));
    r.m.writes.clear();
    r.g.effects.set_smart_sound(1);
    r.ticks(19);
    const auto notes = r.fm_notes(0);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].fnum, 352);
    // 14 steps have run, and 14 % 6 = 2 picks the third entry of the cycle. The opening 352 is
    // played at every start and is not part of the pattern; unlike the drone, the warble does not
    // go back to its beginning.
    EXPECT_EQ(notes[1].fnum, 826) << "the pattern goes on from phase 3";
}

// ---- ABM rumble ------------------------------------------------------------------------

TEST(AbmRumble, PulsesRisesAndRestartsAtOne) {
    SoundRig r;
    r.start(FM);
    r.g.effects.set_abm_sound();
    EXPECT_TRUE(r.m.writes.empty()) << "nothing before the first step";
    r.ticks(17 * 9);
    // Odd steps sound and even steps are silent, each silent one with an F-number one higher. The
    // sounding value stays at 1 for three pulses and then goes up to 2.
    EXPECT_EQ(r.fm_notes(0), (std::vector<Note>{{17, 1, true},
                                                {34, 2, false},
                                                {51, 1, true},
                                                {68, 2, false},
                                                {85, 1, true},
                                                {102, 2, false},
                                                {119, 2, true},
                                                {136, 3, false},
                                                {153, 2, true}}));
    const auto c = r.fm_at(0, 17);
    EXPECT_EQ(c.mode, 14);
    EXPECT_EQ(c.tl1, 12);
    EXPECT_EQ(c.tl2, 16);

    r.m.writes.clear();
    r.g.effects.set_abm_sound(); // a new launch
    r.ticks(17);
    // Without a restart the tenth step would have been a silent one. The new launch starts the
    // pulse pattern again as well as the pitch.
    EXPECT_EQ(r.fm_notes(0), (std::vector<Note>{{170, 1, true}}));
    r.g.effects.stop_abm_sound();
    // The stop acts in the call itself, without waiting for the next step, and sets the F-number
    // to 0 besides releasing the key.
    EXPECT_EQ(r.fm_at(0, r.m.now()).fnum, 0);
    EXPECT_FALSE(r.fm_key_at(0, r.m.now()));
    EXPECT_FALSE(r.g.sound.running(SND_ABM));
}

// ---- sound off --------------------------------------------------------------------------

TEST(SoundOff, NoEffectEverStarts) {
    for (const bool speaker : {SPEAKER, FM}) {
        SoundRig r;
        r.start(speaker, false);
        Effects& e = r.g.effects;
        // Round 0 has no sweep of its own accord, so a later round is needed for this check to
        // mean anything.
        r.g.round = 5;
        e.set_round_sound();
        e.set_bonus_sound();
        e.set_cbonus_sound();
        e.set_abonus_sound();
        e.set_out_sound();
        e.set_low_sound();
        e.set_abm_sound();
        e.set_burst_sound();
        e.set_bomber_sound(1);
        e.set_smart_sound(1);
        // 40 frames are 2880 ticks, longer than the 2227 of the bonus jingle and the 31 steps of
        // the burst, so even a late write would show.
        for (int f = 0; f < 40; f++) r.frame();
        e.stop_abm_sound();
        EXPECT_TRUE(r.m.writes.empty());
        for (uint8_t snd = 0; snd < 12; snd++) EXPECT_FALSE(r.g.sound.running(snd)) << int(snd);
    }
}

} // namespace
} // namespace quelm
