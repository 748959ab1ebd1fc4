// The round table: the rows' promises to the movers that read them.
#include <gtest/gtest.h>

#include <algorithm>

#include "attack/round.h"

using namespace quelm;

TEST(RoundTable, SpotRows) {
    // Round 1: nine plain ICBMs and two carriers at 179/256 pixel, no bombers, no smart bombs.
    const ATTACK& r1 = attack[1];
    EXPECT_EQ(r1.icbm_count[0] + r1.icbm_count[1] + r1.icbm_count[2], 9);
    EXPECT_EQ(r1.mirv_count[0] + r1.mirv_count[1] + r1.mirv_count[2], 2);
    EXPECT_EQ(r1.icbm_speed, 179);
    EXPECT_EQ(r1.bomber_count[0] + r1.bomber_count[1] + r1.bomber_count[2], 0);
    EXPECT_EQ(r1.smart_count[0] + r1.smart_count[1] + r1.smart_count[2], 0);
    // Attract play: nine carriers of two warheads each from frame 25 on, 4 pixels a frame,
    // and one bomber.
    const ATTACK& r0 = attack[0];
    EXPECT_EQ(r0.mirv_count[0], 9);
    EXPECT_EQ(r0.wave_time[0] * 5, 25);
    EXPECT_EQ(r0.icbm_speed, 1024);
    EXPECT_EQ(r0.warheads, 2);
    EXPECT_EQ(r0.bomber_count[0], 1);
    // The last row and two with six warheads.
    EXPECT_EQ(attack[30].wave_time[0], 25);
    EXPECT_EQ(attack[30].smart_count[0], 4);
    EXPECT_EQ(attack[23].warheads, 6);
    EXPECT_EQ(attack[24].warheads, 6);
    EXPECT_EQ(attack[24].bomber_count[1], 2);
}

TEST(RoundTable, RowsFitTheMoversTables) {
    unsigned most_missiles = 0, most_smart = 0;
    for (int row = 0; row < 31; row++) {
        const ATTACK& a = attack[row];
        unsigned missiles = 0, smart = 0;
        for (int w = 0; w < 3; w++) {
            missiles += a.icbm_count[w] + a.mirv_count[w];
            smart += a.smart_count[w];
            EXPECT_LE(a.bomber_count[w], 2) << row;
            // A bomber wave starts on its exact frame only after the one before it.
            if (w > 0 && a.bomber_count[w] != 0) {
                EXPECT_GT(a.wave_time[w], a.wave_time[w - 1]) << row << " wave " << w;
            }
            // Waves 1 and 2 with time 0 are empty.
            if (w > 0 && a.wave_time[w] == 0) {
                EXPECT_EQ(a.icbm_count[w] + a.mirv_count[w] + a.bomber_count[w], 0) << row;
            }
        }
        EXPECT_LE(missiles, 50u) << row;
        EXPECT_LE(smart, 10u) << row;
        EXPECT_EQ(a.smart_speed, 2) << row;
        most_missiles = std::max(most_missiles, missiles);
        most_smart = std::max(most_smart, smart);
    }
    EXPECT_EQ(most_missiles, 21u); // rows 15 and 16
    EXPECT_EQ(most_smart, 8u);
}
