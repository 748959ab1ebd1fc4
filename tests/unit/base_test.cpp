// The bases: aim, fire controls, the launch with its stock, LOW and OUT, the
// ABM flight and the attract pattern.
#include <gtest/gtest.h>

#include <vector>

#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// Stand-ins for the pictures, one bit each, so that the tests see them whatever the art.
constexpr uint8_t AIM_BIT = 0x10, TMARK_BIT = 0x20, LOW_BIT = 0x40, OUT_BIT = 0x80, ICON_BIT = 0x08;

// Drives the game's own base, missile and burst steps by hand and checks the results in the
// records and in the pixels. Each replaced picture is a solid block of one bit, so pictures that
// overlap can still be told apart by masking. The cursor and the target marks are drawn by
// toggling: drawing one twice at the same place removes it. A test may call start again to begin
// afresh with another round or number of bases.
class BaseTest : public GameTest {
protected:
    BaseTest() { start(1, 1); }
    void start(uint16_t round, uint8_t three) {
        // Round 0 is attract play, where the set-up itself already launches the pattern's ABMs.
        // The missile and burst records are therefore made ready before init_base runs.
        g.round = round;
        g.level = round;
        g.three_base_mode = three;
        g.frame.gclear(0);
        g.city.init_ground();
        g.missiles.init_icbm();
        g.bursts.init_burst();
        g.base.init_base();
        // The game keeps bare pointers into the fixture's vectors. They are built before the
        // constructor's body runs, so data() is valid here, but a test must not resize them
        // afterwards.
        g.base.aim = aim.data();
        g.base.tmark = tmark.data();
        g.base.lowmsg = lowsign.data();
        g.base.outmsg = outsign.data();
        g.city.abm1 = icon.data();
        g.city.abm2 = icon.data();
        g.base.putaim(); // the cursor is on the screen between frames
    }
    // One frame of the base step with these controls held.
    void frame(uint8_t stick, uint8_t active = 1, int16_t mdx = 0, int16_t mdy = 0,
               uint8_t keystat = 0) {
        // The old controls must be saved before the new ones overwrite them: a fire bit counts as
        // a press only if it was up in the frame before.
        g.key.oldstick = g.key.stick;
        g.key.stick = stick;
        g.key.mouse_dx = mdx;
        g.key.mouse_dy = mdy;
        g.key.keystat = keystat;
        g.base.base(active);
    }
    // Whether every pixel of the sign area under base i carries the bit.
    bool sign(uint8_t i, uint8_t bit) {
        // A base's x counts in steps of two pixels. The left one of three has x = 71, so its sign
        // begins at pixel 2 * (71 - 64) = 14 and ends at 37.
        const int left = 2 * (g.city.bases[i].x - 64);
        int n = 0;
        for (int y = 190; y < 198; y++)
            for (int x = left; x < left + 24; x++) n += (px(x, y) & bit) ? 1 : 0;
        EXPECT_TRUE(n == 0 || n == 24 * 8) << "half a sign";
        return n != 0;
    }
    // Pixels of the sky carrying the bit, as (x, y) pairs.
    std::vector<std::pair<int, int>> marked(uint8_t bit) {
        // The scan goes row by row from the top, so for a solid block front() is its top left
        // pixel and back() its bottom right one. It stops above row 174, where the ABMs start,
        // which keeps the ground out.
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < 174; y++)
            for (int x = 0; x < 320; x++)
                if (px(x, y) & bit) out.emplace_back(x, y);
        return out;
    }
    std::vector<uint8_t> aim = std::vector<uint8_t>(8 * 7, AIM_BIT);
    std::vector<uint8_t> tmark = std::vector<uint8_t>(8 * 7, TMARK_BIT);
    std::vector<uint8_t> lowsign = std::vector<uint8_t>(24 * 8, LOW_BIT);
    std::vector<uint8_t> outsign = std::vector<uint8_t>(24 * 8, OUT_BIT);
    std::vector<uint8_t> icon = std::vector<uint8_t>(4 * 4, ICON_BIT);
};

// LOW shows for a stock of 5 down to 1 and must be gone when OUT replaces it at 0. The launch that
// takes the last ABM also takes the base out of basenum, at once.
TEST_F(BaseTest, LaunchesDrainTheStockWithLowThenOut) {
    BASEREC& b = g.city.bases[0];
    ASSERT_EQ(b.stock, 14);
    for (int stock = 13; stock >= 0; stock--) {
        g.base.launch_abm(0);
        ASSERT_EQ(b.stock, stock);
        EXPECT_EQ(sign(0, LOW_BIT), stock >= 1 && stock <= 5) << stock;
        EXPECT_EQ(sign(0, OUT_BIT), stock == 0) << stock;
        EXPECT_EQ(b.state, stock == 0 ? BASE_OUT : BASE_READY);
        EXPECT_EQ(g.base.basenum, stock == 0 ? 2 : 3);
    }
    EXPECT_EQ(g.missiles.abmnum, 14);
    // An empty base fires nothing.
    g.base.launch_abm(0);
    EXPECT_EQ(g.missiles.abmnum, 14);
    EXPECT_EQ(g.base.basenum, 2);
}

TEST_F(BaseTest, AHitBaseLosesLowShowsOutAndDrainsAFrameAtATime) {
    struct Case {
        int launches; // before the hit
        bool low_before;
    };
    // The launches are picked around the edge of LOW: 9 leave a stock of 5 with the sign lit, 8
    // leave 6 without it.
    for (const Case c : {Case{11, true}, Case{0, false}, Case{9, true}, Case{8, false}}) {
        start(1, 1);
        for (int i = 0; i < c.launches; i++) g.base.launch_abm(1);
        BASEREC& b = g.city.bases[1];
        const int stock = b.stock;
        EXPECT_EQ(sign(1, LOW_BIT), c.low_before);
        g.base.base_dead(1);
        EXPECT_FALSE(sign(1, LOW_BIT));
        EXPECT_TRUE(sign(1, OUT_BIT));
        EXPECT_EQ(b.state, BASE_HIT);
        g.base.base_dead(1); // a second hit changes nothing
        EXPECT_TRUE(sign(1, OUT_BIT));
        // With a stock of 5, five frames bring it to 0 while the base still counts as hit and
        // stays in basenum. Only the sixth makes it BASE_OUT and lowers basenum, and a seventh
        // must not lower it again.
        for (int f = 1; f <= stock; f++) {
            frame(0);
            EXPECT_EQ(b.stock, stock - f);
            EXPECT_EQ(b.state, BASE_HIT);
            EXPECT_EQ(g.base.basenum, 3);
        }
        frame(0);
        EXPECT_EQ(b.state, BASE_OUT);
        EXPECT_EQ(g.base.basenum, 2);
        frame(0);
        EXPECT_EQ(g.base.basenum, 2);
        // A hit base fires nothing.
        const uint8_t abms = g.missiles.abmnum;
        // The frames before held no control, so this is a fresh press, and only the base's state
        // can be what refuses it.
        frame(STICK_FIRE1);
        EXPECT_EQ(g.missiles.abmnum, abms);
    }
}

TEST_F(BaseTest, StockIconsGoBottomRowRightToLeftFirst) {
    const BASEREC& b = g.city.bases[2];
    // The right base has x = 207, which puts the picture's left edge at pixel 274; its 46 pixels
    // end exactly at the screen's edge.
    const int picture_left = 2 * (b.x - 22 - 48);
    for (int k = 13; k >= 0; k--) {
        // Taking an icon off toggles its pixels, so on a cleared screen the launch leaves just the
        // icon it took, here number k.
        g.frame.gclear(0);
        g.base.launch_abm(2);
        // The silhouette's centre pixel is stock_icon_x - 2 right of the picture's edge.
        const int centre = picture_left + stock_icon_x[k] - 2;
        // Both cases give an even offset from the picture's edge: a stock_icon_x of 20 starts the
        // icon at 16, one of 21 at 18.
        const int left = centre - ((stock_icon_x[k] & 1) ? 1 : 2);
        const int top = 174 + stock_icon_y[k];
        for (int y = 170; y < 190; y++)
            for (int x = picture_left; x < picture_left + 46; x++) {
                const bool in = x >= left && x < left + 4 && y >= top && y < top + 4;
                ASSERT_EQ((px(x, y) & ICON_BIT) != 0, in) << "k " << k << " " << x << "," << y;
            }
    }
}

TEST_F(BaseTest, TwentyOneAbmsShowFourteen) {
    start(1, 0);
    const std::vector<uint8_t> before = screen();
    // Seven launches bring the stock from 21 to 14, still enough for all the icons, so none may
    // change. The eighth takes one icon of 4 by 4 pixels, hence the 16 below.
    for (int i = 0; i < 7; i++) g.base.launch_abm(0);
    std::vector<uint8_t> now = screen();
    for (int i = 0; i < 64000; i++) ASSERT_EQ(now[i] & ICON_BIT, before[i] & ICON_BIT);
    g.base.launch_abm(0);
    now = screen();
    int changed = 0;
    for (int i = 0; i < 64000; i++) changed += ((now[i] ^ before[i]) & ICON_BIT) ? 1 : 0;
    EXPECT_EQ(changed, 16);
}

TEST_F(BaseTest, LaunchPointsAndTheEightiethRecord) {
    struct Case {
        uint8_t three, base;
        int x0;
    };
    for (const Case c :
         {Case{1, 0, 24}, Case{1, 1, 160}, Case{1, 2, 296}, Case{0, 0, 66}, Case{0, 1, 252}}) {
        start(1, c.three);
        g.base.launch_abm(c.base);
        const MSLREC& a = g.missiles.abms[0];
        EXPECT_EQ(a.state, MSL_FLYING);
        EXPECT_EQ(a.x0, c.x0);
        EXPECT_EQ(a.y0, 174);
        EXPECT_EQ(a.x1, 160);
        EXPECT_EQ(a.y1, 99);
        EXPECT_EQ(g.base.lastabm, 0);
    }
    // With 79 in flight the next is refused: no record, no stock, no mark.
    start(1, 0);
    // Only the count is raised; the records stay free. The refusal must therefore come from the
    // count and not from a failed search for a free record.
    g.missiles.abmnum = 79;
    const std::vector<uint8_t> before = screen();
    g.base.launch_abm(0);
    EXPECT_EQ(g.missiles.abmnum, 79);
    EXPECT_EQ(g.city.bases[0].stock, 21);
    EXPECT_EQ(g.missiles.abms[0].state, MSL_FREE);
    EXPECT_EQ(screen(), before);
}

TEST_F(BaseTest, AimMovesAndStaysInTheSky) {
    struct Case {
        int16_t x, y; // before
        int16_t mdx, mdy;
        uint8_t stick, keystat;
        int16_t want_x, want_y;
    };
    // A key moves the aim by 6 across or 4 down, and KEY_FAST doubles both. The result is held
    // within 20 to 300 and 23 to 159. In the wrapping case 160 + 32767 becomes -32609, which is
    // why a move to the right ends at the left edge.
    const Case cases[] = {
        {160, 99, 0, 0, STICK_RIGHT, 0, 166, 99},
        {160, 99, 0, 0, STICK_LEFT, 0, 154, 99},
        {160, 99, 0, 0, STICK_RIGHT | STICK_LEFT, 0, 166, 99}, // right wins
        {160, 99, 0, 0, STICK_UP | STICK_DOWN, 0, 160, 95},    // up wins
        {160, 99, 0, 0, STICK_DOWN, 0, 160, 103},
        {160, 99, 0, 0, STICK_RIGHT | STICK_UP, KEY_FAST, 172, 91},
        {160, 99, 0, 0, STICK_LEFT | STICK_DOWN, KEY_FAST, 148, 107},
        {160, 99, 7, -3, STICK_RIGHT, 0, 173, 96}, // mouse and keys add up
        {298, 25, 0, 0, STICK_RIGHT | STICK_UP, 0, 300, 23},
        {22, 157, 0, 0, STICK_LEFT | STICK_DOWN, KEY_FAST, 20, 159},
        {160, 99, 32767, 32767, 0, 0, 20, 23}, // wraps in 16 bits, then clamped
        {160, 99, -400, 400, 0, 0, 20, 159},
        {160, 99, 400, -400, 0, 0, 300, 23},
    };
    for (const Case& c : cases) {
        // The first call takes the cursor off its old place and the second draws it at the new
        // one. Without the pair a stray cross would stay behind and the count of 56 pixels would
        // fail.
        g.base.putaim();
        g.base.aim_x = c.x;
        g.base.aim_y = c.y;
        g.base.putaim();
        frame(c.stick, 1, c.mdx, c.mdy, c.keystat);
        EXPECT_EQ(g.base.aim_x, c.want_x) << c.x << "," << c.y << " " << int(c.stick);
        EXPECT_EQ(g.base.aim_y, c.want_y) << c.x << "," << c.y << " " << int(c.stick);
        // The cross is on the screen, centred on row aim_y and pixel 2 * (aim_x / 2) + 1.
        const auto on = marked(AIM_BIT);
        ASSERT_EQ(on.size(), 56u);
        // The cross moves in steps of two pixels: an aim_x of 172 or 173 puts it on pixels 170 to
        // 177.
        EXPECT_EQ(on.front().first, 2 * (c.want_x / 2) - 2);
        EXPECT_EQ(on.front().second, c.want_y - 3);
        EXPECT_EQ(on.back().first, 2 * (c.want_x / 2) + 5);
        EXPECT_EQ(on.back().second, c.want_y + 3);
    }
}

TEST_F(BaseTest, EachControlFiresItsOwnBaseOncePerPress) {
    struct Case {
        uint8_t three, bit;
        int base; // -1: nothing
    };
    for (const Case c :
         {Case{1, STICK_FIRE0, 0}, Case{1, STICK_FIRE1, 1}, Case{1, STICK_FIRE2, 2},
          Case{0, STICK_FIRE0, 0}, Case{0, STICK_FIRE1, 1}, Case{0, STICK_FIRE2, -1}}) {
        start(1, c.three);
        const uint8_t full = c.three ? 14 : 21;
        frame(c.bit);
        frame(c.bit); // still held
        frame(c.bit);
        // All the bases are checked, so a control that also fired a neighbour would be caught.
        for (int i = 0; i < g.city.maxbase; i++)
            EXPECT_EQ(g.city.bases[i].stock, i == c.base ? full - 1 : full) << int(c.bit);
        // One frame with the control up is needed, or the next one would still count as held.
        frame(0);
        frame(c.bit); // pressed again
        if (c.base >= 0) {
            EXPECT_EQ(g.city.bases[c.base].stock, full - 2);
        }
        EXPECT_EQ(g.missiles.abmnum, c.base >= 0 ? 2 : 0);
    }
}

TEST_F(BaseTest, NothingFiresInAQuietFrameOrInAttractPlay) {
    frame(STICK_FIRE0 | STICK_FIRE1 | STICK_FIRE2, 0);
    EXPECT_EQ(g.missiles.abmnum, 0);
    start(0, 1);
    const uint8_t before = g.missiles.abmnum;
    frame(0, 0);
    frame(STICK_FIRE0, 0);
    EXPECT_EQ(g.missiles.abmnum, before);
}

TEST_F(BaseTest, TargetMarksShowWhileAnOddNumberIsOnTheWay) {
    g.base.launch_abm(0);
    EXPECT_EQ(marked(TMARK_BIT).size(), 56u);
    g.base.launch_abm(1); // the same point
    EXPECT_EQ(marked(TMARK_BIT).size(), 0u);
    // Base 1's is nearer: it arrives first, and its mark goes a frame later.
    int frames = 0;
    // An ABM leaves abmnum in the frame after its burst, when its mark is toggled off too. The
    // limit on frames makes a flight that never ends fail instead of hang.
    while (g.missiles.abmnum == 2) {
        g.missiles.move_abm();
        ASSERT_LT(++frames, 20);
    }
    EXPECT_EQ(marked(TMARK_BIT).size(), 56u);
    while (g.missiles.move_abm()) ASSERT_LT(++frames, 40);
    EXPECT_EQ(marked(TMARK_BIT).size(), 0u);
}

TEST_F(BaseTest, AbmFliesBurstsOnArrivalAndIsClearedAFrameLater) {
    const std::vector<uint8_t> before = screen();
    g.base.aim_y = 30; // straight up from the centre base: 144 rows, 8 frames
    g.base.launch_abm(1);
    for (int f = 1; f <= 7; f++) {
        EXPECT_EQ(g.missiles.move_abm(), 1);
        EXPECT_EQ(g.missiles.abms[0].state, MSL_FLYING) << f;
        // The first frame ends on row 155 and the seventh on row 47. The target, row 30, is then
        // 17 rows away, less than a full step, so the eighth frame arrives.
        EXPECT_EQ(g.missiles.abms[0].y, 173 - 18 * f) << f; // 19 rows, then 18 a frame
    }
    // The call still returns 1 in the frame of arrival, because the finished record has yet to be
    // cleared; the ninth call frees it and returns 0.
    EXPECT_EQ(g.missiles.move_abm(), 1);
    EXPECT_EQ(g.missiles.abms[0].state, MSL_DONE);
    ASSERT_EQ(g.bursts.burstnum, 1);
    EXPECT_EQ(g.bursts.bursts[0].x, 160);
    EXPECT_EQ(g.bursts.bursts[0].y, 30);
    EXPECT_EQ(g.missiles.move_abm(), 0);
    EXPECT_EQ(g.missiles.abms[0].state, MSL_FREE);
    // Trail and mark are gone; only the stock icon it took and the moved cursor differ.
    const std::vector<uint8_t> now = screen();
    for (int i = 0; i < 64000; i++)
        ASSERT_EQ(now[i] & ~(ICON_BIT | AIM_BIT), before[i] & ~(ICON_BIT | AIM_BIT)) << i;
}

TEST_F(BaseTest, AttractPlayWritesTheNameWith79Abms) {
    int cells = 0;
    for (const uint8_t c : attract_pattern) cells += c;
    // This is also the most ABMs that can be in flight, so the pattern just fits and one more cell
    // would be refused.
    EXPECT_EQ(cells, 79);
    // Five letters of five columns with a blank column between them.
    for (int col : {5, 11, 17, 23})
        for (int row = 0; row < 5; row++) EXPECT_EQ(attract_pattern[row * 29 + col], 0);
    for (const uint8_t three : {1, 0}) {
        start(0, three);
        EXPECT_EQ(g.missiles.abmnum, 79);
        EXPECT_EQ(g.base.aim_x, 160);
        EXPECT_EQ(g.base.aim_y, 99);
        // No cursor may show in attract play, even though start calls putaim there as well.
        EXPECT_TRUE(marked(TMARK_BIT | AIM_BIT).empty());
        const int full = three ? 14 : 21;
        // The pattern's ABMs cost the bases nothing.
        for (int i = 0; i < g.city.maxbase; i++) EXPECT_EQ(g.city.bases[i].stock, full);
        unsigned e = 0;
        // The records are filled column by column, each from top to bottom. The loops must run in
        // that order for e to meet the matching record.
        for (int col = 0; col < 29; col++)
            for (int row = 0; row < 5; row++) {
                if (!attract_pattern[row * 29 + col]) continue;
                const MSLREC& a = g.missiles.abms[e++];
                const int x = 10 * col + 15;
                EXPECT_EQ(a.x1, x);
                EXPECT_EQ(a.y1, 10 * row + 66);
                // The nearer base fires. With three bases, column 7 (x = 85) belongs to the left
                // one and column 8 (x = 95) to the centre, which keeps up to column 21 (x = 225).
                // With two, the change comes between columns 14 and 15.
                const int base = three ? (x < 91 ? 0 : x > 227 ? 2 : 1) : (x < 160 ? 0 : 1);
                EXPECT_EQ(a.x0, (g.city.bases[base].x - 59) * 2) << x;
            }
        EXPECT_EQ(e, 79u);
    }
}

} // namespace
