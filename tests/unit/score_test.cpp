// Score keeping: the rate, the high score, the bonus-city thresholds and the
// score line.
#include <gtest/gtest.h>

#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

class ScoreTest : public GameTest {
protected:
    ScoreTest() {
        g.round = 1;
        g.bonus_rate = 1;
        g.score.init_score();
    }
};

TEST_F(ScoreTest, AttractPlayScoresNothing) {
    g.round = 0;
    g.score.score_changed = 0;
    g.score.add_score(100);
    EXPECT_EQ(g.score.score, 0u);
    EXPECT_EQ(g.score.score_changed, 0);
    EXPECT_EQ(g.score.hi_beaten, 0);
}

TEST_F(ScoreTest, PointsComeTimesTheRate) {
    g.bonus_rate = 11;
    g.score.add_score(25);
    EXPECT_EQ(g.score.score, 275u);
    g.bonus_rate = 99;
    g.score.add_score(100);
    EXPECT_EQ(g.score.score, 275u + 9900u);
    // The product is taken to 16 bits.
    g.bonus_rate = 700;
    g.score.add_score(100);
    EXPECT_EQ(g.score.score, 275u + 9900u + (70000u & 0xffffu));
}

TEST_F(ScoreTest, HighScoreFollowsOnceBeatenStrictly) {
    // First game of the run: any positive score beats 0.
    g.score.add_score(5);
    EXPECT_EQ(g.score.hi_beaten, 1);
    EXPECT_EQ(g.score.hi_score, 5u);
    g.score.add_score(5);
    EXPECT_EQ(g.score.hi_score, 10u);
    // A later game: the old best stands until it is passed, not merely reached.
    g.score.init_score();
    EXPECT_EQ(g.score.hi_score, 10u);
    g.score.add_score(10);
    EXPECT_EQ(g.score.hi_beaten, 0);
    EXPECT_EQ(g.score.hi_score, 10u);
    g.score.add_score(1);
    EXPECT_EQ(g.score.hi_beaten, 1);
    EXPECT_EQ(g.score.hi_score, 11u);
}

TEST_F(ScoreTest, ThresholdSteps) {
    struct Case {
        uint16_t round, bonus_rate, level2;
        uint32_t step;
    };
    const Case cases[] = {
        {1, 1, 0, 8000},    {2, 2, 0, 8000},     {5, 3, 0, 16000},           {14, 6, 0, 24000},
        {15, 6, 0, 24000},  {16, 6, 0, 32000},   {20, 8, 0, 40000},          {30, 11, 0, 48000},
        {31, 11, 1, 64000}, {47, 17, 2, 120000}, {293, 99, 17, 8000u * 331},
    };
    for (const Case& c : cases) {
        g.round = c.round;
        g.bonus_rate = c.bonus_rate;
        g.level2 = c.level2;
        g.score.init_score();
        g.score.bonus_city = 0;
        g.score.score = 8000 - 1;
        g.score.add_score(1); // exactly on the threshold
        EXPECT_EQ(g.score.bonus_city, 1) << c.round;
        EXPECT_EQ(g.score.next_bonus, 8000 + c.step) << c.round;
    }
}

TEST_F(ScoreTest, OneStepPerAwardAndOneCityOwedAtMost) {
    EXPECT_EQ(g.score.bonus_city, 1); // every game starts with one in reserve
    g.score.bonus_city = 0;
    g.score.score = 7999;
    g.score.add_score(10000 - 7999 + 20000 - 10000); // far past two thresholds
    EXPECT_EQ(g.score.next_bonus, 16000u);
    EXPECT_EQ(g.score.bonus_city, 1);
    g.score.add_score(1);
    EXPECT_EQ(g.score.next_bonus, 24000u);
    EXPECT_EQ(g.score.bonus_city, 1); // still one
    // Round 1: 8000, 16000, 24000, ...
    g.score.init_score();
    uint32_t seen = 0;
    for (int i = 0; i < 400; i++) {
        const uint32_t before = g.score.next_bonus;
        g.score.add_score(100);
        if (g.score.next_bonus != before) {
            seen++;
            EXPECT_EQ(g.score.score, before) << i; // 100-point steps land on it exactly
        }
    }
    EXPECT_EQ(seen, 5u);
}

TEST_F(ScoreTest, ScoreLineShowsTheTemplateUnderTheDigits) {
    // The line as the game draws it equals the finished text drawn on a clear screen.
    auto drawn = [&](uint32_t score, uint32_t hi) {
        g.frame.gclear(0);
        g.score.score = score;
        g.score.hi_score = hi;
        g.score.res_score();
        return screen();
    };
    auto text = [&](const char* left, const char* right) {
        g.frame.gclear(0);
        g.text.setccolor(2);
        g.text.GOTOXY(0, 0);
        g.text.putstr(left);
        g.text.GOTOXY(33, 0);
        g.text.putstr(right);
        return screen();
    };
    EXPECT_EQ(drawn(0, 0), text("0000000", "0000000"));
    EXPECT_EQ(drawn(1234, 98765), text("0001234", "0098765"));
    EXPECT_EQ(drawn(123456789, 9999999), text("3456789", "9999999"));
    // An award redraws only what changed, once.
    drawn(1234, 5000);
    g.score.hi_beaten = 0;
    g.score.score_changed = 0;
    g.score.put_score();
    EXPECT_EQ(screen(), text("0001234", "0005000"));
    g.score.add_score(1000); // 2234: the old best stays on view
    g.score.put_score();
    EXPECT_EQ(screen(), text("0002234", "0005000"));
    EXPECT_EQ(g.score.score_changed, 0);
}

} // namespace
