// What a live run is made of on the game's side and the board's: the
// recorder's tee, which gets each line as it is written, and a replay that
// grows a line at a time as the reader would have read the whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/replay/replay.h"

using namespace quelm;

namespace {

// A short run's lines through a Writer whose tee is given after its first
// lines, as the recorder's is; the tee's pieces and what the sink got.
struct Teed {
    std::vector<std::string> pieces;
    std::string flushed;
    size_t flushed_when_teed = 0; // the sink's size at the last tee
};

Teed teed_run() {
    Teed t;
    replay::Writer w([&t](std::string_view lines) {
        t.flushed += lines;
        return true;
    });
    w.begin({"-M12"});
    w.tee([&t](std::string_view lines) {
        t.pieces.emplace_back(lines);
        t.flushed_when_teed = t.flushed.size();
        return true;
    });
    w.answer(0, replay::date_line(LocalTime{2026, 3, 14, 15, 9, 26}));
    w.answer(0, replay::seed_line(99));
    w.input_begins();
    w.event(300, replay::scan_line(0x1f));
    w.event(360, replay::char_line(0x73));
    w.event(360, replay::reached_line());
    w.flush();
    w.event(1512, replay::mouse_line(40, -25));
    w.answer(1600, replay::seed_line(7));
    w.event(2000, replay::end_line(0));
    w.flush();
    return t;
}

} // namespace

TEST(LiveReplay, TheTeeGetsEveryLineWholeAsItIsWrittenBeforeAnyFlush) {
    const Teed t = teed_run();
    std::string all;
    for (const std::string& p : t.pieces) {
        EXPECT_TRUE(p.ends_with('\n')) << p;
        all += p;
    }
    EXPECT_EQ(all, t.flushed) << "the tee's lines are the file's";
    EXPECT_TRUE(t.pieces.front().starts_with(replay::MAGIC)) << "the lines before the tee too";
    // Each input line came to the tee on its own, as it was written: the
    // last one before the flush that wrote it to the file.
    EXPECT_EQ(t.pieces.back(), "2000 end 0\n");
    EXPECT_LT(t.flushed_when_teed, t.flushed.size());
}

TEST(LiveReplay, AReplayGrownALineAtATimeIsTheOneReadWhole) {
    const std::string text = teed_run().flushed;
    const size_t input = text.find("input\n") + 6;
    replay::Parsed grown = replay::parse(text.substr(0, input));
    ASSERT_TRUE(grown.ok()) << grown.error;
    for (size_t pos = input; pos < text.size();) {
        const size_t nl = text.find('\n', pos);
        EXPECT_EQ(
            replay::read_input_line(std::string_view(text).substr(pos, nl - pos), grown.replay),
            "");
        pos = nl + 1;
    }
    const replay::Parsed whole = replay::parse(text);
    ASSERT_TRUE(whole.ok()) << whole.error;
    const replay::Replay &g = grown.replay, &w = whole.replay;
    EXPECT_EQ(g.events.size(), w.events.size());
    EXPECT_EQ(g.chars.size(), w.chars.size());
    EXPECT_EQ(g.motions.size(), w.motions.size());
    EXPECT_EQ(g.seeds, w.seeds) << "an answer stamped after the clock started";
    EXPECT_EQ(g.ended, w.ended);
    EXPECT_EQ(g.end_tick, w.end_tick);
    EXPECT_EQ(g.play_until(), w.play_until());

    // What the whole file's reader refuses, a line read alone refuses in its words.
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"100 scan 1E", "the tick goes back in time"},
        {"2500 jump 1", "unknown line \"jump\""},
        {"2500 scan", "scan needs one byte in hex"},
        {"88473601 scan 1E", "the tick \"88473601\" is past"},
    };
    for (const Case& c : cases) {
        replay::Replay r = replay::parse(text.substr(0, input) + "1000 reached\n").replay;
        const std::string why = replay::read_input_line(c.line, r);
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.line << ": " << why;
        const replay::Parsed p =
            replay::parse(text.substr(0, input) + "1000 reached\n" + c.line + "\n");
        EXPECT_EQ(p.error, why) << c.line;
    }
    replay::Replay ended = whole.replay;
    EXPECT_EQ(replay::read_input_line("3000 reached", ended), "a line after the end");
    EXPECT_EQ(replay::read_input_line("# a comment", ended), "") << "as the reader passes them";
}
