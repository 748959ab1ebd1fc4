// The ground scene, the bases with their ABM stock, the aim and the base labels.
// Stored images: rows of bytes, each byte two pixels (high nibble left),
// nibbles colour codes 0 (background) to 7. Each name refers to the bytes
// packed at compile time from the image's drawing in the source file.
#pragma once

#include <cstdint>

namespace quelm {

inline constexpr uint8_t GND_W = 15, GND_H = 12;
extern const uint8_t (&GND)[GND_W * GND_H];
inline constexpr uint8_t BASE_W = 23, BASE_H = 16;
extern const uint8_t (&BASE)[BASE_W * BASE_H];
inline constexpr uint8_t ABM1_W = 2, ABM1_H = 4;
extern const uint8_t (&ABM1)[ABM1_W * ABM1_H];
inline constexpr uint8_t ABM2_W = 2, ABM2_H = 4;
extern const uint8_t (&ABM2)[ABM2_W * ABM2_H];
inline constexpr uint8_t ABM_W = 2, ABM_H = 4;
extern const uint8_t (&ABM)[ABM_W * ABM_H];
inline constexpr uint8_t AIM_W = 4, AIM_H = 7;
extern const uint8_t (&AIM)[AIM_W * AIM_H];
inline constexpr uint8_t TMARK_W = 4, TMARK_H = 7;
extern const uint8_t (&TMARK)[TMARK_W * TMARK_H];
inline constexpr uint8_t LOWMSG_W = 12, LOWMSG_H = 8;
extern const uint8_t (&LOWMSG)[LOWMSG_W * LOWMSG_H];
inline constexpr uint8_t OUTMSG_W = 12, OUTMSG_H = 8;
extern const uint8_t (&OUTMSG)[OUTMSG_W * OUTMSG_H];

} // namespace quelm
