// A game with the mouse and the keys, a pause, a game over whose score
// enters the hall of fame with the initials AB, the title again and Esc: an
// --input script. Seeded 99 at 2026-03-14 15:09:26 with -M12, it is the run
// the replay tests record. Each button is held for more than a frame (the
// game looks at the buttons once a frame, every 72 interrupts), so the game
// reads the press and the release and its replay holds both.
// tests/board/board_lib.py reads the script from this file.
#pragma once

namespace quelm::test {

inline constexpr const char* HALL_OF_FAME_PLAY = "300 key s\n"
                                                 "1500 mouse 40 -25\n"
                                                 "1600 press left\n"
                                                 "1700 release left\n"
                                                 "2000 down left\n"
                                                 "2300 up left\n"
                                                 "2400 key f\n"
                                                 "3000 key esc\n"
                                                 "3400 mouse 5 5\n"
                                                 "3600 key a\n"
                                                 "5000 press right\n"
                                                 "5150 release right\n"
                                                 "80400 type AB\n"
                                                 "80600 key enter\n"
                                                 "96000 key esc\n";

} // namespace quelm::test
