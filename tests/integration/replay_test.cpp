// Replays: a run recorded as it plays and played back on a fresh machine
// does the very same thing, frame for frame; the file's header and its
// damaged forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/headless/verify.h"
#include "machine/replay/daily.h"
#include "machine/replay/replay.h"
#include "machine/replay/replay_machine.h"
#include "machine/replay/script.h"
#include "machine/replay_host/replay_file.h"
#include "support/hall_of_fame_play.h"
#include "support/run_game.h"
#include "support/run_sim.h"
#include "support/scoped_env.h"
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
    if (slash != std::string::npos && slash > at)
        trace.erase(at + key.size(), slash + 1 - at - key.size());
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

const char* const PLAY = HALL_OF_FAME_PLAY;

// The PLAY script's run, recorded as it went: to a file, or to `sink`.
struct Recorded {
    ScratchDir dir;
    Ran run;
    std::string text; // the replay, when it went to a file
    std::vector<HallOfFameClaim> claims;
    int write_error = 0;

    explicit Recorded(uint64_t ticks = 120000, replay::LineSink sink = {}) {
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
        RecordingMachine rec(live, [&live] { return live.now(); },
                             sink ? std::move(sink) : replay::file_sink(file.f), {"-M12"});
        rec.on_hall_of_fame = [this](const HallOfFameClaim& c) { claims.push_back(c); };
        run = ::run(live, rec, {"-M12"});
        text = file.text();
        write_error = rec.write_error();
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
    // The game read each button go down and come up again: what it read is
    // what the playback must give back below.
    for (const char* line :
         {" press left\n", " release left\n", " press right\n", " release right\n"})
        EXPECT_NE(text.find(line), std::string::npos) << "no" << line << "in the replay";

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

// The recorder hands its sink whole lines, at each round's end, each
// hall-of-fame entry and the exit: what a file gets. A sink that takes no more
// stops the recording, which says so once; the game plays on as it would.
TEST(Replay, TheRecorderHandsItsSinkWholeLinesAndStopsWhereItTakesNoMore) {
    const Recorded on_file;
    std::vector<std::string> went;
    const Recorded on_sink(120000, [&went](std::string_view lines) {
        went.emplace_back(lines);
        return true;
    });
    ASSERT_GT(went.size(), 2u);
    std::string all;
    for (const std::string& w : went) {
        EXPECT_EQ(w.back(), '\n') << w;
        all += w;
    }
    EXPECT_EQ(all, on_file.text);
    EXPECT_TRUE(went[0].ends_with(" reached\n")) << went[0];
    EXPECT_NE(went.back().rfind(" end 0\n"), std::string::npos) << went.back();
    EXPECT_EQ(on_sink.write_error, 0);

    unsigned asked = 0;
    testing::internal::CaptureStderr();
    const Recorded refused(120000, [&asked](std::string_view) {
        errno = ++asked == 2 ? ENOSPC : 0;
        return asked < 2;
    });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked, 2u) << "a sink that took no more is not asked again";
    EXPECT_EQ(refused.write_error, ENOSPC);
    EXPECT_NE(said.find("the replay could not be written any further (No space left on device); "
                        "playing on\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("written any further"), said.rfind("written any further")) << said;
    EXPECT_TRUE(refused.run.result.exited);
    EXPECT_TRUE(refused.run.screen == on_file.run.screen) << "the game played on as it would";
    ASSERT_EQ(refused.claims.size(), on_file.claims.size());
    EXPECT_EQ(refused.claims[0].score, on_file.claims[0].score);
}

// A replay is shared: it names the program and the score file by their names
// alone, never the folders they are in (the player's home, their name); one
// recorded before that, with whole paths, still plays.
TEST(Replay, AReplayKeepsNoFolderOfThePlayers) {
    ScratchDir dir;
    const std::string alice = dir / "home/alice";
    ScopedEnv xdg("XDG_DATA_HOME", (alice + "/.local/share").c_str());
    HeadlessMachine live;
    live.have_seed = true;
    live.seed = 5;
    live.program = alice + "/no such folder/quelm"; // takes no score file: the data folder's
    live.tick_limit = 3000;
    TempFile file;
    RecordingMachine rec(live, [&live] { return live.now(); }, replay::file_sink(file.f), {});
    const Ran first = run(live, rec, {});
    rec.flush();
    const std::string text = file.text();
    EXPECT_EQ(text.find("alice"), std::string::npos) << text;
    EXPECT_EQ(text.find(dir.path().string()), std::string::npos) << text;
    EXPECT_NE(text.find("\nprogram quelm\nkeep no\nuser-file quelm.SCR\n"), std::string::npos)
        << text;
    // The game itself had the whole path: the start event shows it.
    EXPECT_NE(first.trace().find(alice + "/.local/share/quelm/quelm.SCR"), std::string::npos);

    std::string old = text;
    old.replace(old.find("program quelm"), 13, "program " + replay::text_value(live.program));
    old.replace(old.find("user-file quelm.SCR"), 19,
                "user-file " + alice + "/.local/share/quelm/quelm.SCR");
    for (const std::string& t : {text, old}) {
        replay::Parsed p = replay::parse(t);
        ASSERT_TRUE(p.ok()) << p.error;
        HeadlessMachine again;
        again.tick_limit = 3000;
        PlaybackMachine pb(
            again, [&again] { return again.now(); }, p.replay);
        const Ran second = run(again, pb, {});
        EXPECT_TRUE(pb.check().empty()) << pb.check().front();
        EXPECT_EQ(second.screen, first.screen);
        // Whatever names the file holds, the game gets them.
        EXPECT_EQ(second.trace(), t == text ? as_played_back(first.trace()) : first.trace());
    }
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
    EXPECT_NE(r.err.find(boasting + ": claims 99,999, plays to " +
                         replay::grouped(rec.claims[0].score) + "\n"),
              std::string::npos)
        << r.err;

    std::string text = rec.text;
    text.replace(text.find("seed "), 5, "seed x");
    const std::string damaged = write("damaged.replay", text);
    r = run_sim({"--replay", damaged});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("damaged.replay:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// quelm-sim --record writes what the recorder writes in the real game: the
// same script's run gives the same replay, and --verify proves it. Without a
// run of its own to record (--replay) or a file to write, it refuses.
TEST(Replay, TheHeadlessRunnerRecordsARun) {
    Recorded rec;
    ScratchDir dir;
    const std::string script = dir / "play.txt", file = dir / "run.replay";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        std::fputs(PLAY, f);
        std::fclose(f);
    }
    auto sim = [&](const std::string& args) {
        const std::string cmd =
            std::string(QUELM_SIM) + " " + args + " >/dev/null 2>" + (dir / "err");
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // A fresh folder as the recorder's had, with no score file yet.
    ASSERT_EQ(sim("--seed 99 --clock '2026-03-14 15:09:26' --program " + dir / "quelm" +
                  " --ticks 120000 --input " + script + " --record " + file + " -- -M12"),
              0)
        << contents(dir / "err");
    // The program of each lies in a folder of its own: the replays name it alike.
    EXPECT_EQ(contents(file), rec.text);
    EXPECT_EQ(sim("--replay " + file + " --verify"), 0) << contents(dir / "err");

    EXPECT_EQ(sim("--replay " + file + " --record " + (dir / "again.replay")), 2);
    EXPECT_NE(contents(dir / "err").find("not both"), std::string::npos);
    EXPECT_EQ(sim("--ticks 10 --record " + (dir / "missing/x.replay")), 2);
    EXPECT_NE(contents(dir / "err").find("--record: cannot write"), std::string::npos);
    EXPECT_EQ(sim("--ticks 10 --record /dev/full"), 2);
    EXPECT_NE(contents(dir / "err").find("--record: cannot write /dev/full"), std::string::npos);
}

std::string header(const std::string& body) {
    return std::string("QUELM replay 1\nversion ") + replay::program_version() + "\n" + body;
}

// The replay with each input line at or past `from` left out, its end aside.
std::string without_input_from(const std::string& text, uint64_t from) {
    std::string out;
    bool input = false;
    for (size_t pos = 0; pos < text.size();) {
        const size_t end = text.find('\n', pos) + 1;
        const std::string line = text.substr(pos, end - pos);
        pos = end;
        if (input && line.find(" end ") == std::string::npos && std::stoull(line) >= from) continue;
        input = input || line == "input\n";
        out += line;
    }
    return out;
}

// The tick of a trace's last event.
uint64_t last_tick(const std::string& trace) {
    const size_t at = trace.rfind("\"tick\":");
    return at == std::string::npos ? 0 : std::stoull(trace.substr(at + 7));
}

// The day's challenge: `--daily` seeds the run from its date and says so in
// the replay, which proves only with its day's seed and played on its day.
TEST(Replay, ADailyChallengeIsSeededFromItsDayAndSaysSo) {
    ScratchDir dir;
    const std::string file = dir / "daily.replay";
    const SimRun rec = run_sim({"--daily", "--clock", "2026-12-25 09:30:00", "--program",
                                dir / "quelm", "--ticks", "30000", "--record", file});
    ASSERT_EQ(rec.status, 0) << rec.err;
    const std::string text = contents(file);
    const replay::Parsed p = replay::parse(text);
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.replay.daily, "2026-12-25");
    ASSERT_FALSE(p.replay.seeds.empty());
    EXPECT_EQ(p.replay.seeds.front(), 20261225u);
    EXPECT_EQ(replay::daily_seed(LocalTime{2026, 1, 5}), 20260105u);
    EXPECT_EQ(run_sim({"--replay", file, "--verify"}).status, 0);
    EXPECT_EQ(run_sim({"--daily", "--seed", "3", "--ticks", "10"}).status, 2);

    // The same header with another seed, or another day, is no day's challenge.
    struct Case {
        std::string from, to;
        const char* why;
    } cases[] = {
        {"seed 20261225", "seed 20261224", "is seeded 20261225, this run 20261224"},
        {"daily 2026-12-25", "daily 2026-12-24", "is seeded 20261224, this run 20261225"},
        {"date 2026-12-25 09:30:00", "date 2026-12-26 09:30:00", "was played on 2026-12-26"},
    };
    for (const Case& c : cases) {
        std::string forged = text;
        const size_t at = forged.find(c.from + "\n");
        ASSERT_NE(at, std::string::npos) << c.from;
        forged.replace(at, c.from.size(), c.to);
        const replay::Parsed f = replay::parse(forged);
        ASSERT_TRUE(f.ok()) << f.error;
        EXPECT_NE(replay::daily_wrong(f.replay).find(c.why), std::string::npos)
            << c.to << " -> " << replay::daily_wrong(f.replay);
        const std::string path = dir / "forged.replay";
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::fputs(forged.c_str(), out);
        std::fclose(out);
        const SimRun v = run_sim({"--replay", path, "--verify"});
        EXPECT_EQ(v.status, 1) << c.to;
        EXPECT_NE(v.err.find(c.why), std::string::npos) << v.err;
    }
    EXPECT_EQ(replay::daily_wrong(replay::Replay{}), "") << "no daily challenge, nothing to say";
}

// Replays as a stranger might send them: each is refused with the file and
// the line, or played no further than it holds; a claim that is no score is
// refused; a cut one plays to its last whole line.
TEST(Replay, HostileReplaysAreRefusedOrBoundedInMachineTime) {
    Recorded rec;
    ASSERT_EQ(rec.claims.size(), 1u);
    const std::string score = std::to_string(rec.claims[0].score);
    const std::string& real = rec.text;
    const size_t end_at = real.rfind('\n', real.size() - 2) + 1; // the end line
    const std::string no_end = real.substr(0, end_at);
    const uint64_t end_tick = std::stoull(real.substr(end_at));
    const std::string stamp = "20260314-150926";
    const std::string hof = "-" + score + "-AB";
    // Cut inside the line after the hall-of-fame entry's table was written.
    const size_t wrote = real.find(" wrote ok ", real.find("\ninput\n"));
    ASSERT_NE(wrote, std::string::npos);
    const size_t cut_after = real.find('\n', real.find('\n', wrote) + 1) + 4;
    const std::string cut_late = real.substr(0, cut_after);
    const unsigned cut_late_line =
        static_cast<unsigned>(std::count(cut_late.begin(), cut_late.end(), '\n')) + 1;
    // Cut inside a line of the first round, before any game ended.
    const size_t early = real.find(" reached\n") + 9;
    const std::string cut_early = real.substr(0, real.find('\n', early) - 3);
    std::string empty_scores = real;
    empty_scores.replace(empty_scores.find("scores missing"), 14, "scores empty");

    const std::string not_a_score = "the file name's claim is not a score";
    struct Case {
        const char* what;
        std::string name, text;
        bool verify;
        int status;
        std::string said;  // on standard error
        uint64_t last = 0; // the trace's last tick, where the run is bounded
    };
    const Case cases[] = {
        {"a tick of 64 bits", "huge.replay", header("input\n18446744073709551615 reached\n"), true,
         2,
         "huge.replay:4: the tick \"18446744073709551615\" is past the bound of 88,473,600 (24 "
         "hours of machine time)"},
        {"a real replay with a line a day and more away", "far.replay",
         no_end + "999999999 scan 1E\n", true, 2,
         "far.replay:" + std::to_string(std::count(no_end.begin(), no_end.end(), '\n') + 1) +
             ": the tick \"999999999\" is past"},
        {"a line one past the bound", "bound.replay",
         header("input\n" + std::to_string(replay::MAX_TICKS + 1) + " reached\n"), false, 2,
         "bound.replay:4: the tick"},
        {"a recorded end the game does not reach: played a second past it", "goes-on.replay",
         without_input_from(real, 90000), true, 1, "the game played back did not end",
         end_tick + replay::END_MARGIN},
        {"a run with no end: played to its last line", "short.replay", no_end, false, 0, "",
         std::stoull(no_end.substr(no_end.rfind('\n', no_end.size() - 2) + 1))},
        {"a claim of more than 32 bits", stamp + "-99999999999-AB.replay", real, true, 1,
         not_a_score},
        {"a claim of 2^32", stamp + "-4294967296-XX.replay", real, true, 1, not_a_score},
        {"a claim with a sign", stamp + "-+9999-AB.replay", real, true, 1, not_a_score},
        {"a claim with a blank", stamp + "- 9999-AB.replay", real, true, 1, not_a_score},
        {"a claim with a letter", stamp + "-9999a-AB.replay", real, true, 1, not_a_score},
        {"a claim of a negative score", stamp + "--9999-AB.replay", real, true, 1, not_a_score},
        {"a claim the game does not make", stamp + "-9999-AB.replay", real, true, 1,
         "-9999-AB.replay: claims 9,999, plays to " + replay::grouped(rec.claims[0].score)},
        {"the claim the game makes", stamp + hof + ".replay", real, true, 0, "verified"},
        {"cut after the entry: its claim still holds", stamp + hof + ".replay", cut_late, true, 0,
         hof + ".replay:" + std::to_string(cut_late_line) +
             ": the replay ends in the middle of a line; played up to tick ",
         replay::parse(cut_late).replay.play_until()},
        {"cut before it: the claim can no longer be made", stamp + hof + ".replay", cut_early, true,
         1,
         hof + ".replay: claims " + replay::grouped(rec.claims[0].score) +
             ", no game entered the hall of fame"},
        {"a score file read as empty", "empty.replay", empty_scores, false, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder a case: some share a name.
        const std::filesystem::path folder = rec.dir / std::to_string(++n);
        std::filesystem::create_directory(folder);
        const std::string path = folder / c.name;
        std::ofstream(path, std::ios::binary) << c.text;
        std::vector<std::string> args{"--replay", path, "--trace", rec.dir / "t.jsonl"};
        if (c.verify) args.push_back("--verify");
        const SimRun r = run_sim(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
        }
        if (c.last) {
            EXPECT_EQ(last_tick(contents(rec.dir / "t.jsonl")), c.last);
        }
    }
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
    replay::Writer w;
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

// Every line the recorder writes, from the format's own functions, reads back
// as what was written: the words of the format are one thing on both sides.
TEST(ReplayFile, EveryLineTheRecorderWritesReadsBack) {
    replay::Writer w;
    w.begin({"-K"}, "2026-12-25");
    w.answer(0, replay::date_line(LocalTime{2026, 12, 25, 9, 30, 5}));
    w.answer(0, replay::seed_line(4000000000u));
    w.answer(0, replay::program_line("/home/alice/my games/quelm"));
    w.answer(0, replay::keep_line(true));
    w.answer(0, replay::user_file_line("/home/alice/.local/share/quelm/quelm 2.SCR"));
    w.answer(0, replay::mouse_driver_line(true));
    w.answer(0, replay::read_line(Machine::FILE_UNREADABLE, nullptr));
    w.input_begins();
    w.event(10, replay::scan_line(0xe0));
    w.event(10, replay::scan_line(0x0d));
    w.event(11, replay::char_line(0x00));
    w.event(12, replay::mouse_line(-32768, 32767));
    w.event(13, replay::button_line(true, 1));
    w.event(13, replay::button_line(true, 2));
    w.event(14, replay::button_line(false, 1));
    w.answer(15, replay::mouse_driver_line(false));
    w.answer(15, replay::keep_line(false));
    w.event(16, replay::close_line());
    w.event(17, replay::reached_line());
    w.event(18, replay::end_line(3));
    const std::string text = w.take();
    EXPECT_EQ(text.find("alice"), std::string::npos) << text;

    const replay::Parsed p = replay::parse(text);
    ASSERT_TRUE(p.ok()) << p.error_line << ": " << p.error << "\n" << text;
    const replay::Replay& r = p.replay;
    EXPECT_EQ(r.args, std::vector<std::string>{"-K"});
    EXPECT_EQ(r.daily, "2026-12-25");
    ASSERT_EQ(r.dates.size(), 1u);
    EXPECT_EQ(r.dates[0].second, 5);
    EXPECT_EQ(r.seeds, std::deque<uint32_t>{4000000000u});
    EXPECT_EQ(r.programs, std::deque<std::string>{"quelm"});
    EXPECT_EQ(r.user_files, std::deque<std::string>{"quelm 2.SCR"});
    EXPECT_EQ(r.keeps, (std::deque<bool>{true, false}));
    EXPECT_EQ(r.drivers, (std::deque<bool>{true, false}));
    ASSERT_EQ(r.reads.size(), 1u);
    EXPECT_EQ(r.reads[0].result, Machine::FILE_UNREADABLE);
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[0].kind, replay::Input::Scan);
    EXPECT_EQ(r.events[0].byte, 0xe0);
    EXPECT_EQ(r.events[1].byte, 0x0d);
    EXPECT_EQ(r.events[2].kind, replay::Input::Close);
    EXPECT_EQ(r.events[2].tick, 16u);
    ASSERT_EQ(r.chars.size(), 1u);
    EXPECT_EQ(r.chars[0].byte, 0x00);
    ASSERT_EQ(r.motions.size(), 1u);
    EXPECT_EQ(r.motions[0].dx, -32768);
    EXPECT_EQ(r.motions[0].dy, 32767);
    ASSERT_EQ(r.buttons.size(), 3u);
    EXPECT_EQ(r.buttons[0].buttons, 1u);
    EXPECT_EQ(r.buttons[1].buttons, 3u);
    EXPECT_EQ(r.buttons[2].buttons, 2u);
    EXPECT_EQ(r.buttons[2].tick, 14u);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.end_tick, 18u);
    EXPECT_EQ(r.end_code, 3);
}

// A file cut inside its last line is a run cut there: every whole line is
// read, and the reader says where it was cut.
TEST(ReplayFile, ACutLastLineEndsTheRunWhereTheFileEnds) {
    struct Case {
        std::string text;
        unsigned cut_line; // 0: read whole
        uint64_t until;
    };
    const std::string max = std::to_string(replay::MAX_TICKS);
    const Case cases[] = {
        {header("input\n10 scan 1E\n20 sc"), 5, 10},
        {header("input\n10 scan 1E\n20 scan 9E"), 5, 10}, // whole words, but no newline
        {header("input\n10 scan 1E\n20 wrote ok 0A0"), 5, 10},
        {header("input\n10 scan 1E\n2"), 5, 10},  // once "the tick goes back in time"
        {header("input\n10 scan 1E\n  "), 0, 10}, // blanks: nothing was cut
        {header("input\n10 scan 1E\n20 end 0\n"), 0, 20 + replay::END_MARGIN},
        {header("input\n" + max + " reached\n"), 0, replay::MAX_TICKS},
    };
    for (const Case& c : cases) {
        const replay::Parsed p = replay::parse(c.text);
        ASSERT_TRUE(p.ok()) << c.text << "\n -> " << p.error;
        EXPECT_EQ(p.cut_line, c.cut_line) << c.text;
        EXPECT_EQ(p.replay.play_until(), c.until) << c.text;
        if (c.cut_line)
            EXPECT_EQ(p.cut_message("f"), "f:5: the replay ends in the middle of a line; played up "
                                          "to tick 10");
        else
            EXPECT_EQ(p.cut_message("f"), "");
    }
    // Cut in its header, a file is no replay that can be played.
    const replay::Parsed p = replay::parse(header("seed 12"));
    EXPECT_NE(p.error.find("ends in its header"), std::string::npos) << p.error;
}

// One bound on how far a replay is played, held by the reader: a line at
// most at MAX_TICKS, an end at most END_MARGIN before it, as its run is played
// on that far. A prover may hold it lower, in the same words.
TEST(ReplayFile, NoReplayIsPlayedPastTheBound) {
    const uint64_t max = replay::MAX_TICKS, last_end = max - replay::END_MARGIN;
    struct Case {
        const char* what;
        uint64_t tick;
        bool end;
        std::string why; // "": read, and played to MAX_TICKS
    };
    const Case cases[] = {
        {"a line at the bound", max, false, ""},
        {"a line one past it", max + 1, false,
         "the tick \"88473601\" is past the bound of 88,473,600 (24 hours of machine time)"},
        {"an end a margin before the bound", last_end, true, ""},
        {"an end played on one past it", last_end + 1, true,
         "the replay runs to interrupt 88,473,601, past the bound of 88,473,600 (24 hours of "
         "machine time)"},
        {"an end at the bound", max, true,
         "the replay runs to interrupt 88,474,624, past the bound of 88,473,600 (24 hours of "
         "machine time)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const replay::Parsed p = replay::parse(header(
            "input\n10 scan 1E\n" + std::to_string(c.tick) + (c.end ? " end 0\n" : " reached\n")));
        EXPECT_EQ(p.error, c.why);
        if (c.why.empty()) {
            EXPECT_EQ(p.replay.play_until(), max);
            EXPECT_FALSE(verify::before_play(p.replay, "f.replay"));
        } else {
            EXPECT_EQ(p.error_line, 5u);
        }
    }

    // A prover's own bound, lower than the reader's.
    const verify::Bounds two_seconds{2048};
    struct Lower {
        uint64_t end;
        std::string why;
    } lower[] = {
        {1024, ""},
        {1025, "the replay runs to interrupt 2,049, past the bound of 2,048 (2 seconds of "
               "machine time)"},
    };
    for (const Lower& c : lower) {
        const replay::Parsed p =
            replay::parse(header("input\n" + std::to_string(c.end) + " end 0\n"));
        ASSERT_TRUE(p.ok()) << p.error;
        const auto refused = verify::before_play(p.replay, "f.replay", two_seconds);
        EXPECT_EQ(refused ? refused->reason : "", c.why) << c.end;
        if (refused) {
            EXPECT_EQ(refused->status, verify::Verdict::TooLong);
        }
    }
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
        {header("daily 2026-02-30\ninput\n"), 3, "daily needs the day"},
        {header("daily 2026-12-25 12:00:00\ninput\n"), 3, "daily needs the day"},
        {header("daily 2026-1-5\ninput\n"), 3, "daily needs the day"},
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
        {header("input\n" + std::to_string(replay::MAX_TICKS + 1) + " reached\n"), 4,
         "past the bound of 88,473,600"},
    };
    for (const Case& c : cases) {
        const replay::Parsed p = replay::parse(c.text);
        EXPECT_EQ(p.error_line, c.line) << c.text;
        EXPECT_NE(p.error.find(c.why), std::string::npos) << c.text << "\n -> " << p.error;
    }
}

} // namespace
