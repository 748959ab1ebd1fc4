/*
 * Checks how gamepad::Rules turns button and stick changes into key presses and releases. Each
 * test hands the rules a callback that appends every key change to a list, feeds in changes by
 * hand and compares the whole list, so a missing, extra or misplaced key fails. The mode passed
 * with a button decides which key it stands for. The last test also covers finding a button by
 * name, by setting and by number.
 */
#include "machine/pc/gamepad.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace quelm {
namespace {

using gamepad::Button;
using pckeyboard::Key;

// What the rules typed, as "+NAME" for a press and "-NAME" for a release.
struct Typed {
    std::vector<std::string> keys;
    // The callback keeps this object's address, so a Typed has to stay where it was built: a
    // copy's rules would go on writing to the first one's list.
    gamepad::Rules rules{
        [this](Key k, bool down) { keys.push_back((down ? "+" : "-") + pckeyboard::key_name(k)); }};
};

// One button pressed and let go in each of the game's modes: the key it
// stands for there.
TEST(Gamepad, EachButtonIsItsKeyInEachMode) {
    struct Case {
        const char* what;
        Button button;
        GameMode mode;
        // Everything the press and the release type together; an empty list means both must stay
        // silent.
        std::vector<std::string> keys;
    } cases[] = {
        {"X fires as S", Button::X, GameMode::Play, {"+s", "-s"}},
        {"A as D", Button::A, GameMode::Play, {"+d", "-d"}},
        {"B as F", Button::B, GameMode::Play, {"+f", "-f"}},
        {"Start pauses", Button::Start, GameMode::Play, {"+esc", "-esc"}},
        {"Start plays on", Button::Start, GameMode::Paused, {"+enter", "-enter"}},
        {"Start on the title plays, not quits",
         Button::Start,
         GameMode::Title,
         {"+enter", "-enter"}},
        {"any button on the title", Button::Y, GameMode::Title, {"+enter", "-enter"}},
        {"Y in play is nothing", Button::Y, GameMode::Play, {}},
        {"B takes back a letter of the initials",
         Button::B,
         GameMode::Entry,
         {"+backspace", "-backspace"}},
        {"so does Back", Button::Back, GameMode::Entry, {"+backspace", "-backspace"}},
        {"A types its letter there", Button::A, GameMode::Entry, {"+d", "-d"}},
        {"Start ends the entry", Button::Start, GameMode::Entry, {"+enter", "-enter"}},
        {"the d-pad", Button::Left, GameMode::Play, {"+left", "-left"}},
    };
    for (const Case& c : cases) {
        // A new Typed for each case, so no held key or earlier output carries over.
        Typed t;
        t.rules.button(c.button, true, c.mode);
        t.rules.button(c.button, false, c.mode);
        EXPECT_EQ(t.keys, c.keys) << c.what;
    }
}

// Start alone in the pause types enter; with Back already down it types d inside lctrl instead.
// Both keys are let go at once, without waiting for the buttons, and Back by itself adds nothing
// to the list.
TEST(Gamepad, BackHeldWithStartQuitsFromThePause) {
    Typed t;
    t.rules.button(Button::Back, true, GameMode::Paused);
    t.rules.button(Button::Start, true, GameMode::Paused);
    EXPECT_EQ(t.keys, (std::vector<std::string>{"+lctrl", "+d", "-d", "-lctrl"}));
}

TEST(Gamepad, TheStickMovesPastItsThresholdsAndGoesWithItsPad) {
    Typed t;
    t.rules.axis(0, gamepad::kStickMove); // not past it
    EXPECT_TRUE(t.keys.empty());
    // One step beyond the threshold on the negative side, the smallest push that counts as left.
    t.rules.axis(0, -gamepad::kStickMove - 1);
    EXPECT_EQ(t.keys, (std::vector<std::string>{"+left"}));
    t.rules.axis(1, gamepad::kStickFast + 1); // down, all the way: fast
    EXPECT_EQ(t.keys, (std::vector<std::string>{"+left", "+down", "+lshift"}));
    t.keys.clear();
    t.rules.button(Button::Left, true, GameMode::Play); // the d-pad too: still one key
    t.rules.button(Button::X, true, GameMode::Play);
    EXPECT_EQ(t.keys, (std::vector<std::string>{"+s"}));
    t.keys.clear();
    t.rules.unplugged();
    // Four keys were down, so four releases: left comes up once though stick and d-pad both held
    // it. The order is compared too, and it differs from the order of pressing.
    EXPECT_EQ(t.keys, (std::vector<std::string>{"-down", "-left", "-lshift", "-s"}));
}

TEST(Gamepad, ButtonsGoByTheSettingsNamesAndTheBrowsersOrder) {
    EXPECT_EQ(gamepad::from_name("x"), Button::X);
    EXPECT_EQ(gamepad::from_name("dpright"), Button::Right);
    // Button::Count is the answer for no such button.
    EXPECT_EQ(gamepad::from_name("trigger"), Button::Count);
    // A setting's value as the settings file takes it: any case, blanks round it.
    for (const auto& [value, b] :
         std::initializer_list<std::pair<const char*, Button>>{{"y", Button::Y},
                                                               {" Start\t", Button::Start},
                                                               {"DPUP", Button::Up},
                                                               {"", Button::Count},
                                                               {"  ", Button::Count},
                                                               {"x y", Button::Count},
                                                               {"yy", Button::Count}})
        EXPECT_EQ(gamepad::from_setting(value), b) << "'" << value << "'";
    EXPECT_EQ(gamepad::from_standard(2), Button::X);
    EXPECT_EQ(gamepad::from_standard(8), Button::Back);
    EXPECT_EQ(gamepad::from_standard(9), Button::Start);
    EXPECT_EQ(gamepad::from_standard(12), Button::Up);
    EXPECT_EQ(gamepad::from_standard(6), Button::Count) << "a trigger";
    Typed t;
    // The first button in the list takes over the s key: Y, silent in play by default, now types
    // what X did.
    t.rules.assign({Button::Y, Button::A, Button::B, Button::Start, Button::Back});
    t.rules.button(Button::Y, true, GameMode::Play);
    EXPECT_EQ(t.keys, (std::vector<std::string>{"+s"}));
}

} // namespace
} // namespace quelm
