// Replays: a run recorded as it plays and played back on a fresh machine
// does the very same thing, frame for frame; the file's header and its
// damaged forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/replay/replay.h"
#include "machine/replay/replay_machine.h"
#include "machine/replay/script.h"
#include "support/run_game.h"
#include "support/run_sim.h"
#include "support/scratch_dir.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// A file for a replay, gone with the test.
struct TempFile {
    std::FILE* f = std::tmpfile();
    ~TempFile() {
        if (f) std::fclose(f);
    }
    std::string text() {
        std::string t;
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;) t.push_back(static_cast<char>(c));
        return t;
    }
};

// A live run's trace as its replay plays it back: the start event names the
// score file by its name alone, as the replay keeps it.
std::string as_played_back(std::string trace) {
    const std::string key = "\"score_file\":\"";
    const size_t at = trace.find(key), end = trace.find('"', at + key.size());
    if (at == std::string::npos || trace.rfind("{\"ev\":\"start\"", at) != 0) return trace;
    const size_t slash = trace.rfind('/', end);
    if (slash != std::string::npos && slash > at) trace.erase(at + key.size(), slash + 1 - at - key.size());
    return trace;
}

struct Ran {
    RunResult result;
    std::vector<uint8_t> screen;
    const std::string& trace() const { return result.trace; }
};

// The game on `m`, which stands in front of the headless machine `hm`.
Ran run(HeadlessMachine& hm, Machine& m, const std::vector<std::string>& args) {
    Ran r{run_program(hm, args, hm.tick_limit, &m), {}};
    r.screen.assign(hm.screen(), hm.screen() + 64000);
    return r;
}

// A game with the mouse and the keys, a pause, a game over whose score
// enters the hall of fame, the title again and Esc.
const char* const PLAY = "300 key s\n"
                         "1500 mouse 40 -25\n"
                         "1600 click left\n"
                         "2000 down left\n"
                         "2300 up left\n"
                         "2400 key f\n"
                         "3000 key esc\n"
                         "3400 mouse 5 5\n"
                         "3600 key a\n"
                         "5000 click right\n"
                         "74000 type AB\n"
                         "74200 key enter\n"
                         "90000 key esc\n";

// The PLAY script's run, recorded as it went.
struct Recorded {
    ScratchDir dir;
    Ran run;
    std::string text; // the replay
    std::vector<HallOfFameClaim> claims;

    explicit Recorded(uint64_t ticks = 120000) {
        HeadlessMachine live;
        live.have_seed = true;
        live.seed = 99;
        live.start_time = LocalTime{2026, 3, 14, 15, 9, 26};
        live.program = dir / "quelm";
        live.tick_limit = ticks;
        script::Script sc = script::parse(PLAY);
        EXPECT_TRUE(sc.ok()) << sc.error;
        script::Player player(sc.events);
        live.play(player);
        TempFile file;
        RecordingMachine rec(live, [&live] { return live.now(); }, file.f, {"-M12"});
        rec.on_hall_of_fame = [this](const HallOfFameClaim& c) { claims.push_back(c); };
        run = ::run(live, rec, {"-M12"});
        text = file.text();
    }
};

TEST(Replay, ARecordedRunPlaysBackFrameForFrame) {
    Recorded rec;
    const ScratchDir& dir = rec.dir;
    const Ran& first = rec.run;
    const std::string& text = rec.text;
    const std::vector<HallOfFameClaim>& claims = rec.claims;
    ASSERT_TRUE(first.result.exited) << "the script's Esc on the title ends the run";
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_GT(claims[0].score, 0u);
    EXPECT_EQ(claims[0].initials, "AB");

    replay::Parsed p = replay::parse(text);
    ASSERT_TRUE(p.ok()) << p.error_line << ": " << p.error;
    EXPECT_EQ(p.replay.args, std::vector<std::string>{"-M12"});
    EXPECT_TRUE(p.replay.ended);

    // Played back on a machine that knows nothing of the run: another seed,
    // date and program, no score file, no script.
    HeadlessMachine again;
    again.have_seed = true;
    again.seed = 1;
    again.start_time = LocalTime{2030, 1, 1, 0, 0, 0};
    again.program = dir / "elsewhere/quelm";
    again.tick_limit = 120000;
    PlaybackMachine pb(
        again, [&again] { return again.now(); }, p.replay);
    const Ran second = run(again, pb, p.replay.args);
    EXPECT_EQ(second.trace(), as_played_back(first.trace()));
    EXPECT_EQ(second.screen, first.screen);
    EXPECT_TRUE(second.result.exited);
    EXPECT_TRUE(pb.check().empty()) << pb.check().front();
    ASSERT_EQ(pb.claims().size(), 1u);
    EXPECT_EQ(pb.claims()[0].score, claims[0].score);
    EXPECT_EQ(pb.claims()[0].initials, "AB");
    ASSERT_EQ(pb.game_scores().size(), 1u);
    EXPECT_EQ(pb.game_scores()[0], claims[0].score);
    // The playback wrote no score file.
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

    // A run killed in its second round left the replay written at the end of
    // its first: it plays that far, the same.
    size_t cut = text.find(" reached\n");
    cut = text.find(" reached\n", cut + 1) + 9;
    replay::Parsed part = replay::parse(text.substr(0, cut));
    ASSERT_TRUE(part.ok()) << part.error;
    EXPECT_FALSE(part.replay.ended);
    const uint64_t reached = part.replay.last_tick;
    EXPECT_GT(reached, 30000u);
    HeadlessMachine third;
    third.tick_limit = reached;
    PlaybackMachine cut_short(
        third, [&third] { return third.now(); }, part.replay);
    const Ran played = run(third, cut_short, part.replay.args);
    EXPECT_TRUE(cut_short.mismatches().empty()) << cut_short.mismatches().front();
    std::string until;
    for (size_t pos = 0; pos < first.trace().size();) {
        const size_t end = first.trace().find('\n', pos) + 1;
        const std::string line = first.trace().substr(pos, end - pos);
        if (std::stoull(line.substr(line.find("\"tick\":") + 7)) <= reached) until += line;
        pos = end;
    }
    EXPECT_EQ(played.trace(), as_played_back(until));
}

TEST(Replay, AnotherInputIsSeenNotToFollowTheRecording) {
    // The same replay with the initials changed: the table the game writes is
    // not the one recorded.
    Recorded rec;
    std::string text = rec.text;
    // The first character of the initials, as the BIOS buffer gave it: A.
    const size_t at = text.find(" char 41");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 8, " char 43");
    replay::Parsed p = replay::parse(text);
    ASSERT_TRUE(p.ok()) << p.error;
    HeadlessMachine again;
    again.tick_limit = 120000;
    PlaybackMachine pb(
        again, [&again] { return again.now(); }, p.replay);
    run(again, pb, p.replay.args);
    ASSERT_FALSE(pb.check().empty());
    EXPECT_NE(pb.check().front().find("another score table"), std::string::npos)
        << pb.check().front();
    ASSERT_EQ(pb.claims().size(), 1u);
    EXPECT_EQ(pb.claims()[0].initials, "CB");
}

// quelm-sim plays a replay file: the trace of the run, each game's score;
// --verify holds the file's claims against the game; a damaged file stops it.
TEST(Replay, TheHeadlessRunnerPlaysAndVerifiesAFile) {
    Recorded rec;
    ASSERT_EQ(rec.claims.size(), 1u);
    const std::string score = std::to_string(rec.claims[0].score);
    auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = rec.dir / name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    };
    const std::string named = write("20260314-150926-" + score + "-AB.replay", rec.text);
    SimRun r = run_sim({"--replay", named, "--verify", "--trace", rec.dir / "t.jsonl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("game 1: score " + score + "\n"), std::string::npos) << r.out;
    const std::string trace = contents(rec.dir / "t.jsonl");
    // The runner's own last line tells how the run ended.
    const std::string game = as_played_back(rec.run.trace());
    EXPECT_EQ(trace.substr(0, game.size()), game);
    EXPECT_EQ(trace.substr(game.size()).rfind("{\"ev\":\"exit\"", 0), 0u);

    const std::string boasting = write("20260314-150926-99999-AB.replay", rec.text);
    r = run_sim({"--replay", boasting, "--verify"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("claims 99999 by AB"), std::string::npos) << r.err;

    std::string text = rec.text;
    text.replace(text.find("seed "), 5, "seed x");
    const std::string damaged = write("damaged.replay", text);
    r = run_sim({"--replay", damaged});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("damaged.replay:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

std::string header(const std::string& body) {
    return std::string("QUELM replay 1\nversion ") + replay::program_version() + "\n" + body;
}

TEST(ReplayFile, Header) {
    replay::Parsed p = replay::parse(header("arg -K\n"
                                            "arg a%20b%25\n"
                                            "arg \n"
                                            "date 2026-12-22 08:32:33\n"
                                            "program /opt/my%20games/quelm\n"
                                            "keep no\n"
                                            "user-file /home/p/.local/share/quelm/quelm.SCR\n"
                                            "mouse-driver no\n"
                                            "scores missing\n"
                                            "seed 4000000000\n"
                                            "input\n"));
    ASSERT_TRUE(p.ok()) << p.error_line << ": " << p.error;
    const replay::Replay& r = p.replay;
    EXPECT_EQ(r.args, (std::vector<std::string>{"-K", "a b%", ""}));
    ASSERT_EQ(r.dates.size(), 1u);
    EXPECT_EQ(r.dates[0].year, 2026);
    EXPECT_EQ(r.dates[0].second, 33);
    EXPECT_EQ(r.programs.at(0), "/opt/my games/quelm");
    EXPECT_EQ(r.keeps.at(0), false);
    EXPECT_EQ(r.drivers.at(0), false);
    EXPECT_EQ(r.reads.at(0).result, Machine::FILE_MISSING);
    EXPECT_EQ(r.seeds.at(0), 4000000000u);
    EXPECT_FALSE(r.ended);

    // What the writer writes, the reader reads.
    replay::Writer w(nullptr);
    w.begin({"-M3", "two words", "100%"});
    const uint8_t table[3] = {0x00, 0xab, 0xff};
    w.answer(0, replay::read_line(3, table));
    w.answer(0, replay::date_line(LocalTime{1999, 12, 31, 23, 59, 58}));
    w.input_begins();
    w.answer(7, replay::write_line(false, table, 3));
    w.event(9, "end 3");
    const replay::Parsed q = replay::parse(w.take());
    ASSERT_TRUE(q.ok()) << q.error_line << ": " << q.error;
    EXPECT_EQ(q.replay.args, (std::vector<std::string>{"-M3", "two words", "100%"}));
    EXPECT_EQ(q.replay.reads.at(0).data, (std::vector<uint8_t>{0x00, 0xab, 0xff}));
    EXPECT_EQ(q.replay.dates.at(0).day, 31);
    EXPECT_EQ(q.replay.writes.at(0).tick, 7u);
    EXPECT_FALSE(q.replay.writes.at(0).ok);
    EXPECT_TRUE(q.replay.ended);
    EXPECT_EQ(q.replay.end_tick, 9u);
    EXPECT_EQ(q.replay.end_code, 3);
}

TEST(ReplayFile, DamagedFilesSayWhereAndWhy) {
    const std::string v = replay::program_version();
    struct Case {
        std::string text;
        unsigned line;
        const char* why;
    };
    const Case cases[] = {
        {"", 1, "empty"},
        {"GIF89a\n", 1, "not a QUELM replay"},
        {"QUELM replay 2\nversion " + v + "\ninput\n", 1, "another format"},
        {"QUELM replay 1\nversion 0.1\ninput\n", 2, "version 0.1"},
        {"QUELM replay 1\narg -K\n", 2, "version first"},
        {header("arg -K\n"), 4, "no input line"},
        {header("colour red\ninput\n"), 3, "unknown header line"},
        {header("date 2026-13-01 00:00:00\ninput\n"), 3, "YYYY-MM-DD"},
        {header("date 2026-02-30 00:00:00\ninput\n"), 3, "YYYY-MM-DD"},
        {header("date 2026-12-22 08:32:33 UTC\ninput\n"), 3, "YYYY-MM-DD"},
        {header("seed -1\ninput\n"), 3, "not a 32-bit number"},
        {header("mouse-driver maybe\ninput\n"), 3, "yes or no"},
        {header("scores 0A0\ninput\n"), 3, "in hex"},
        {header("program /a%2\ninput\n"), 3, "broken %XX"},
        {header("input\n10 scan 1E\n5 scan 9E\n"), 5, "back in time"},
        {header("input\nten scan 1E\n"), 4, "not a whole number"},
        {header("input\n10 scan 1E9E\n"), 4, "one byte"},
        {header("input\n10 char\n"), 4, "one byte"},
        {header("input\n10 mouse 5\n"), 4, "DX and DY"},
        {header("input\n10 press middle\n"), 4, "unknown button"},
        {header("input\n10 key a\n"), 4, "unknown line"},
        {header("input\n10 wrote ok\n"), 4, "bytes written"},
        {header("input\n10 end\n"), 4, "exit code"},
        {header("input\n10 end 0\n20 scan 01\n"), 5, "after the end"},
        {header("input\n10 close now\n"), 4, "unexpected"},
    };
    for (const Case& c : cases) {
        const replay::Parsed p = replay::parse(c.text);
        EXPECT_EQ(p.error_line, c.line) << c.text;
        EXPECT_NE(p.error.find(c.why), std::string::npos) << c.text << "\n -> " << p.error;
    }
}

} // namespace
