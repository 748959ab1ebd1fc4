#include "input/keyboard.h"

#include "game.h"

namespace quelm {

void Keyboard::int9(uint8_t scan) {
    // The E0h prefix of the cursor block is a byte of its own, code 60h once
    // its top bit is taken off; it marks a key that is never tested.
    if (scan & 0x80)
        scanCode[scan - 0x80] = 0;
    else
        scanCode[scan] = 1;
}

void Keyboard::init_key() {
    for (auto& k : scanCode) k = 0;
    if (use_mouse == 1) init_mouse();
    oldstick = 0;
    stick = 0;
    keydata = 0;
    while (g.m.key_waiting()) g.m.read_key();
}

void Keyboard::init_mouse() {
    if (use_mouse == 0) return;
    mouse_button = 0;
    if (!g.m.mouse_reset()) {
        g.m.console("Warning: No mouse driver. Can't use mouse.\r\n");
        use_mouse = 0;
        return;
    }
    g.m.mouse_hide();
    mouse_dx = 0;
    mouse_dy = 0;
    int16_t dx, dy;
    g.m.mouse_motion(dx, dy);
}

// Signed 16-bit product, division towards zero: the remainder is lost.
static int16_t scale_mickeys(int16_t mickeys, uint16_t speed) {
    const auto product = static_cast<int16_t>(static_cast<uint16_t>(mickeys * speed));
    return static_cast<int16_t>(product / 16);
}

void Keyboard::inkey() {
    oldstick = stick;
    keystat = 0;
    stick = 0;
    if (use_mouse == 1) {
        mouse_button = 0;
        int16_t mx, my;
        g.m.mouse_motion(mx, my);
        mouse_dx = scale_mickeys(mx, mouse_speed);
        mouse_dy = scale_mickeys(my, mouse_speed);
        const uint16_t buttons = g.m.mouse_buttons();
        if (buttons & 2) {
            stick |= STICK_FIRE1;
            mouse_button = 1;
        }
        if (buttons & 1) {
            stick |= STICK_FIRE0;
            mouse_button = 1;
        }
    }
    keydata = 0;
    while (g.m.key_waiting()) {
        const uint8_t c = g.m.read_key();
        if (keydata != 0x1b) keydata = c;
    }
    if (scanCode[0x1f]) stick |= STICK_FIRE0;
    if (scanCode[0x20]) stick |= STICK_FIRE1;
    if (scanCode[0x21]) stick |= STICK_FIRE2;
    if (scanCode[0x4b]) stick |= STICK_LEFT;
    if (scanCode[0x48]) stick |= STICK_UP;
    if (scanCode[0x50]) stick |= STICK_DOWN;
    if (scanCode[0x4d]) stick |= STICK_RIGHT;
    if (scanCode[0x2a] || scanCode[0x36] || scanCode[0x39]) keystat |= KEY_FAST;
}

} // namespace quelm
