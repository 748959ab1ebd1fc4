// A gamepad's rules, the same for the window's pads (SDL) and the page's
// (the browser's standard mapping): a pad is read as the PC keyboard, its
// buttons and its left stick pressing and letting go of the keys they stand
// for. The stick and the d-pad are the cursor keys, the stick pushed nearly
// all the way also Shift (fast); the fire buttons are S, D and F; the pause
// button is Esc in play, and in the pause it plays on, or quits (Ctrl+D)
// while the quit button is held. On the title any button starts a game, as
// any key does there. In a prompt for typed text (the initials) the pause
// button is Enter, the quit button and B are Backspace, and the other fire
// buttons type their letters.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "machine/machine.h"
#include "machine/pc/pckeyboard.h"

namespace quelm::gamepad {

// A pad's buttons, by their place on a standard pad, in SDL's order (the
// window's pads give them so); the last six only some pads have.
enum class Button {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    Up,
    Down,
    Left,
    Right,
    Misc1,
    Paddle1,
    Paddle2,
    Paddle3,
    Paddle4,
    Touchpad,
    Count
};
inline constexpr int kButtons = static_cast<int>(Button::Count);

// By the names the settings give them (SDL's: "a", "start", "dpup", ...);
// Count for a name that is none.
Button from_name(std::string_view name);
// A setting's value: SDL's name in any case, blanks round it ignored, as the
// settings file takes it; Count for a name that is none.
Button from_setting(std::string_view value);
// By its index in the browser's standard mapping; Count for one the game
// has no use for (the triggers).
Button from_standard(int index);

// Which button does what; the settings' defaults.
struct Assignment {
    Button fire1 = Button::X, fire2 = Button::A, fire3 = Button::B;
    Button pause = Button::Start, quit = Button::Back;
};

// The settings' keys that name the buttons, and the button each names.
struct SettingKey {
    std::string_view key;
    Button Assignment::*button;
};
inline constexpr SettingKey kSettingKeys[] = {{"pad_fire1", &Assignment::fire1},
                                              {"pad_fire2", &Assignment::fire2},
                                              {"pad_fire3", &Assignment::fire3},
                                              {"pad_pause", &Assignment::pause},
                                              {"pad_quit", &Assignment::quit}};

// The stick moves the aim past this share of its way, and fast past the
// next, of its -32768..32767.
inline constexpr int kStickMove = 32767 * 35 / 100;
inline constexpr int kStickFast = 32767 * 80 / 100;

class Rules {
public:
    // A key of the PC keyboard pressed (true) or let go.
    using Press = std::function<void(pckeyboard::Key, bool)>;
    explicit Rules(Press press, Assignment buttons = {})
        : press_(std::move(press)), buttons_(buttons) {}
    // The buttons as the settings now name them.
    void assign(Assignment buttons) { buttons_ = buttons; }

    // A button went down or up, the game busy with `mode`.
    void button(Button b, bool down, GameMode mode);
    // The left stick: axis 0 across, 1 down.
    void axis(int axis, int value);
    // The pad went: what it held goes up.
    void unplugged();
    // The keyboard let every key go (the focus went): the pads' keys with
    // the rest, pressed again when the pad moves.
    void forget();

private:
    void key(pckeyboard::Key k, bool down);
    void directions();

    Press press_;
    Assignment buttons_;
    bool held_[static_cast<unsigned>(pckeyboard::Key::Count)] = {};
    // The stick's and the d-pad's directions (up, down, left, right), kept
    // apart and joined.
    bool dpad_[4] = {}, stick_[4] = {};
    int axis_[2] = {};
    bool quit_held_ = false;
    pckeyboard::Key pressed_[kButtons] = {}; // what each button pressed, let go with it
};

} // namespace quelm::gamepad
