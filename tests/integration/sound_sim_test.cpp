// quelm-sim's sound outputs: the WAV file, the DRO capture and the trace of
// device writes, from whole headless runs.
#include <gtest/gtest.h>

#include <adplug/adplug.h>
#include <adplug/opl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/run_sim.h"

using namespace quelm::test;

namespace {

// Runs quelm-sim with its sound outputs switched on and checks the files it leaves: WAV header and
// length, speaker lines in the trace, and a DRO capture played back through AdPlug. Paths come
// from temp(), the run fills them, and slurp(), le32() or fm_trace() turn them into values to
// compare. The DRO test joins two views of one run: FmWrite records read from the trace and those
// RecordingOpl collects from the player must agree one for one. The tests remove their files at
// the end.
std::string temp(const std::string& name) {
    return ::testing::TempDir() + "quelm_sound_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty vector, which is why the tests assert a minimum size
// before they index into the result.
std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The caller makes sure that at + 3 is inside the vector. The top byte is cast before its shift
// because a value of 0x80 or more, moved up 24 bits, does not fit a signed int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct FmWrite {
    unsigned long long tick;
    int reg, val;
};

// Lines of other events do not match all three fields and are skipped. File order is kept, and the
// DRO test relies on it when it compares by index.
std::vector<FmWrite> fm_trace(const std::string& path) {
    std::vector<FmWrite> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        FmWrite w{};
        if (std::sscanf(line.c_str(), "{\"ev\":\"fm\",\"tick\":%llu,\"reg\":%d,\"val\":%d}",
                        &w.tick, &w.reg, &w.val) == 3)
            out.push_back(w);
    }
    return out;
}

TEST(SoundSim, WavIsTheRunsLengthAndRepeatsBitForBit) {
    for (const char* device : {"-SP", "-SA"}) {
        const std::string a = temp("a.wav"), b = temp("b.wav");
        for (const std::string& wav : {a, b})
            ASSERT_EQ(
                run_sim({"--audio", wav, "--seed", "5", "--ticks", "2500", "--", device}).status,
                0);
        const auto wa = slurp(a), wb = slurp(b);
        ASSERT_GE(wa.size(), 44u);
        EXPECT_EQ(std::string(wa.begin(), wa.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(wa.begin() + 8, wa.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(wa[20] | wa[21] << 8, 1) << "PCM";
        EXPECT_EQ(wa[22] | wa[23] << 8, 1) << "mono";
        EXPECT_EQ(le32(wa, 24), 48000u);
        EXPECT_EQ(wa[34] | wa[35] << 8, 16);
        // 2500 interrupts of 46.875 samples each, rounded up.
        EXPECT_EQ(le32(wa, 40), 2u * 117188u);
        // 44 header bytes and 117188 samples of two bytes make 234420, so nothing may follow the
        // sample data.
        EXPECT_EQ(wa.size(), 44u + 2u * 117188u);
        EXPECT_EQ(wa, wb) << device;
        std::remove(a.c_str());
        std::remove(b.c_str());
    }
}

TEST(SoundSim, TraceHasOneLinePerDeviceWrite) {
    const std::string t = temp("sp.jsonl");
    ASSERT_EQ(run_sim({"--seed", "1", "--ticks", "900", "--trace", t, "--trace-sound", "--", "-SP"})
                  .status,
              0);
    std::ifstream f(t);
    std::string line;
    std::vector<std::string> speaker;
    while (std::getline(f, line))
        if (line.find("\"ev\":\"speaker\"") != std::string::npos) speaker.push_back(line);
    // Each round's set-up switches the speaker off.
    ASSERT_FALSE(speaker.empty());
    EXPECT_EQ(speaker[0], "{\"ev\":\"speaker\",\"tick\":0,\"divisor\":0,\"on\":0}");
    std::remove(t.c_str());

    EXPECT_NE(run_sim({"--trace-sound", "--ticks", "10"}).status, 0) << "needs a trace file";
}

TEST(SoundSim, PlayAfterThePauseSwitchesNoDroppedToneBackOn) {
    // A game, paused while the speaker sounds, played on with a key.
    const std::string in = temp("pause.txt"), t = temp("pause.jsonl");
    // Esc pauses the game at 500 and the key at 1000 resumes it, so the checks below split the
    // speaker writes at those two ticks.
    std::ofstream(in) << "100 key a\n500 key esc\n1000 key b\n";
    ASSERT_EQ(
        run_sim({"--seed", "1", "--ticks", "1400", "--input", in, "--trace", t, "--trace-sound"})
            .status,
        0);
    std::ifstream f(t);
    std::string line;
    bool on = false, sounded_before_pause = false;
    unsigned long long tick = 0;
    int divisor = 0, gate = 0;
    while (std::getline(f, line)) {
        if (std::sscanf(line.c_str(), "{\"ev\":\"speaker\",\"tick\":%llu,\"divisor\":%d,\"on\":%d}",
                        &tick, &divisor, &gate) != 3)
            continue;
        // Without a tone before the pause there would be nothing to come back on, and the test
        // would prove nothing.
        if (tick < 500 && gate) sounded_before_pause = true;
        if (tick >= 1000) {
            EXPECT_EQ(gate, 0) << "switched on at " << tick;
        }
        // Holds the state after the last write seen. A tone that was started before the pause and
        // never switched off would leave it true.
        on = gate != 0;
    }
    EXPECT_TRUE(sounded_before_pause);
    EXPECT_FALSE(on);
    std::remove(in.c_str());
    std::remove(t.c_str());
}

// An OPL that records what a player writes to it, with the player's time.
class RecordingOpl : public Copl {
public:
    // The time is rounded to a whole millisecond, which uses up part of the tolerance in the final
    // comparison.
    void write(int reg, int val) override {
        writes.push_back({static_cast<unsigned long long>(std::llround(ms)), reg, val});
    }
    void init() override {}
    // Moved on by the test's playback loop, not by the player.
    double ms = 0;
    std::vector<FmWrite> writes; // tick holds milliseconds here
};

TEST(SoundSim, DroPlaysBackTheWritesAtTheirTimes) {
    const std::string d = temp("x.dro"), t = temp("fm.jsonl");
    ASSERT_EQ(run_sim({"--seed", "3", "--ticks", "4000", "--dro", d, "--trace", t, "--trace-sound",
                       "--", "-SA"})
                  .status,
              0);
    const auto traced = fm_trace(t);
    ASSERT_GT(traced.size(), 300u) << "several rounds set the card up";

    const auto bytes = slurp(d);
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "DBRAWOPL");
    EXPECT_EQ(le32(bytes, 8), 2u) << "version 2.0";
    // 4000 interrupts at 1024 a second are 3906.25 ms; the integer division gives 3906.
    EXPECT_EQ(le32(bytes, 16), 4000u * 1000u / 1024u) << "length in ms";
    EXPECT_EQ(bytes[20], 0) << "OPL2";

    RecordingOpl opl;
    // The player keeps using the recorder through this pointer, so `opl` is declared first and
    // outlives it.
    std::unique_ptr<CPlayer> player(CAdPlug::factory(d, &opl));
    ASSERT_NE(player, nullptr) << "an OPL player takes the file";
    EXPECT_EQ(player->gettype(), "DOSBox Raw OPL v2.0");
    opl.writes.clear();
    player->rewind(0);
    opl.writes.clear(); // whatever the player writes to reset the chip
    // The refresh rate is asked for after each update because it gives the wait until the next
    // one. Time moves on only then, so all writes of one update share a time. The guard ends the
    // loop should the player never report the end.
    for (int guard = 0; guard < 100000 && player->update(); guard++)
        opl.ms += 1000.0 / player->getrefresh();

    // Has to stop the test on a mismatch, as the loop indexes both lists with one counter.
    ASSERT_EQ(opl.writes.size(), traced.size());
    for (size_t i = 0; i < traced.size(); i++) {
        EXPECT_EQ(opl.writes[i].reg, traced[i].reg) << i;
        EXPECT_EQ(opl.writes[i].val, traced[i].val) << i;
        // Trace ticks are 1/1024 s and the capture counts in milliseconds: tick 100 is 97.66 ms,
        // so 97 and 98 both pass.
        EXPECT_NEAR(static_cast<double>(opl.writes[i].tick), traced[i].tick * 1000.0 / 1024.0, 1.0)
            << i;
    }
    std::remove(d.c_str());
    std::remove(t.c_str());
}

} // namespace
