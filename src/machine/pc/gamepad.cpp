/*
 * Turns pad events into key presses and releases, passed on through press_. Buttons and stick
 * positions first update the state of their own source, and key() then compares the result with
 * held_ and reports only changes. pressed_ remembers which key a button sent down, so that its
 * release matches even if the mode or the assignment changed in between. The name and index
 * lookups above the rules give Button::Count for what they do not know, and button() ignores that
 * value.
 */
#include "machine/pc/gamepad.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace quelm::gamepad {

namespace {

using pckeyboard::Key;

// The order up, down, left, right is shared with direction_of(), dpad_ and stick_; a change to one
// needs the others.
constexpr Key kDirection[4] = {Key::Up, Key::Down, Key::Left, Key::Right};

int direction_of(Button b) {
    switch (b) {
    case Button::Up:
        return 0;
    case Button::Down:
        return 1;
    case Button::Left:
        return 2;
    case Button::Right:
        return 3;
    default:
        return -1;
    }
}

} // namespace

// The match is exact and in lower case. A name's place in the table is its Button value, so the
// table must keep the enum's order.
Button from_name(std::string_view name) {
    // SDL's names for them (SDL_GameControllerGetStringForButton).
    static constexpr std::string_view kNames[kButtons] = {"a",
                                                          "b",
                                                          "x",
                                                          "y",
                                                          "back",
                                                          "guide",
                                                          "start",
                                                          "leftstick",
                                                          "rightstick",
                                                          "leftshoulder",
                                                          "rightshoulder",
                                                          "dpup",
                                                          "dpdown",
                                                          "dpleft",
                                                          "dpright",
                                                          "misc1",
                                                          "paddle1",
                                                          "paddle2",
                                                          "paddle3",
                                                          "paddle4",
                                                          "touchpad"};
    for (int i = 0; i < kButtons; i++)
        if (kNames[i] == name) return static_cast<Button>(i);
    return Button::Count;
}

Button from_setting(std::string_view value) {
    const size_t from = value.find_first_not_of(" \t");
    if (from == std::string_view::npos) return Button::Count;
    // For two blanks, "DPUp" and a tab, from is 2 and the last kept index 5, so 5 + 1 - 2 = 4
    // characters stay, which become "dpup".
    value = value.substr(from, value.find_last_not_of(" \t") + 1 - from);
    std::string name(value);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return from_name(name);
}

Button from_standard(int index) {
    // The W3C standard gamepad's buttons, in its order.
    static constexpr Button kStandard[] = {Button::A,
                                           Button::B,
                                           Button::X,
                                           Button::Y,
                                           Button::LeftShoulder,
                                           Button::RightShoulder,
                                           Button::Count,
                                           Button::Count,
                                           Button::Back,
                                           Button::Start,
                                           Button::LeftStick,
                                           Button::RightStick,
                                           Button::Up,
                                           Button::Down,
                                           Button::Left,
                                           Button::Right,
                                           Button::Guide};
    // The table has 17 entries: index 12 gives Up, 16 gives Guide, and 17 or -1 gives Count.
    if (index < 0 || index >= static_cast<int>(std::size(kStandard))) return Button::Count;
    return kStandard[index];
}

// Passes on changes only, so sources that repeat their state, as directions() does, cause no
// repeated presses.
void Rules::key(Key k, bool down) {
    bool& held = held_[static_cast<unsigned>(k)];
    if (held == down) return;
    held = down;
    press_(k, down);
}

// A direction is held while the d-pad or the stick holds it.
void Rules::directions() {
    // Joining the two here keeps Up down when the stick returns to the middle while the d-pad
    // still holds it.
    for (int i = 0; i < 4; i++) key(kDirection[i], dpad_[i] || stick_[i]);
}

void Rules::axis(int axis, int value) {
    if (axis != 0 && axis != 1) return;
    // One axis comes at a time, so both are kept and the directions and Shift are worked out from
    // the pair.
    axis_[axis] = value;
    const int x = axis_[0], y = axis_[1];
    stick_[0] = y < -kStickMove;
    stick_[1] = y > kStickMove;
    stick_[2] = x < -kStickMove;
    stick_[3] = x > kStickMove;
    directions();
    // The larger deflection decides. With x at -30000 and y at 12000, both pass 11468, giving left
    // and down, and 30000 passes 26213, giving Shift.
    key(Key::LShift, std::max(std::abs(x), std::abs(y)) > kStickFast);
}

void Rules::unplugged() {
    // Both sources are cleared before directions(), which then lets go of the cursor keys still
    // held.
    std::fill(std::begin(dpad_), std::end(dpad_), false);
    std::fill(std::begin(stick_), std::end(stick_), false);
    axis_[0] = axis_[1] = 0;
    directions();
    key(Key::LShift, false);
    for (Key& k : pressed_) {
        if (k != Key::None) key(k, false);
        k = Key::None;
    }
    quit_held_ = false;
}

// Sends no releases, as the keyboard has let the keys go itself. dpad_ and stick_ stay, so the
// next directions() presses again what is still held; a fire button must be pressed anew.
void Rules::forget() {
    std::fill(std::begin(held_), std::end(held_), false);
    std::fill(std::begin(pressed_), std::end(pressed_), Key::None);
}

void Rules::button(Button b, bool down, GameMode mode) {
    if (b == Button::Count) return;
    // Followed in every mode and before the early returns, so that the pause button below can ask
    // for it.
    if (b == buttons_.quit) quit_held_ = down;
    Key& pressed = pressed_[static_cast<int>(b)];
    const int dir = direction_of(b);
    if (!down) {
        // Lets go of the key sent at the press, not the one the button means now: Start sends Esc
        // in play, and its release in the pause must still lift Esc, not Enter.
        if (pressed != Key::None) key(pressed, false);
        pressed = Key::None;
        if (dir >= 0) {
            dpad_[dir] = false;
            directions();
        }
        return;
    }
    // Directions are settled first, so a d-pad button assigned to fire or pause still only moves.
    if (dir >= 0) {
        dpad_[dir] = true;
        directions();
        return;
    }
    Key k = Key::None;
    // Tested before the fire buttons, because B is fire3 by default and would otherwise type F
    // into the entry.
    if (mode == GameMode::Entry && (b == buttons_.quit || b == Button::B))
        k = Key::Backspace; // the entry takes back its last character
    else if (b == buttons_.fire1)
        k = Key::S;
    else if (b == buttons_.fire2)
        k = Key::D;
    else if (b == buttons_.fire3)
        k = Key::F;
    else if (b == buttons_.pause) {
        // The quit button has to be down first. The keys are pressed and let go here in full, with
        // Ctrl around D, and pressed is not set, so the button's release sends nothing more.
        if (mode == GameMode::Paused && quit_held_) {
            // Ctrl+D: the pause's way out of the program.
            key(Key::LCtrl, true);
            key(Key::D, true);
            key(Key::D, false);
            key(Key::LCtrl, false);
            return;
        }
        // Esc pauses; in the pause, and on the title where Esc would quit,
        // Enter plays on or starts a game; in a prompt for typed text,
        // which ignores Esc, Enter ends it.
        k = mode == GameMode::Play ? Key::Esc : Key::Enter;
    }
    // Buttons without a key so far, the quit button among them, start a game on the title; in
    // other modes they do nothing.
    if (k == Key::None && mode == GameMode::Title) k = Key::Enter;
    if (k == Key::None) return;
    pressed = k;
    key(k, true);
}

} // namespace quelm::gamepad
