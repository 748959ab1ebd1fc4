// What a machine says to the player over the picture: a translucent band of
// text in the game's own 8x8 font, drawn over the picture as it is shown and
// never into the game's 320x200 frame, so that shots, GIFs, traces and replays
// hold only the game.
//
// The band is rendered as an image of its own (straight, not premultiplied,
// alpha) that each machine lays over its output: the window blends it into
// its pixels or draws it as a second texture, the page puts it on a canvas
// over the game's. The font has capitals only, as the game's text does:
// small letters are drawn as capitals, and the middle dot the hints use to
// part their items is drawn as a raised full stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/pc/scale.h"

namespace quelm::osd {

// Where the band lies on the picture.
enum class Place { Top, Middle, Bottom };
// How its lines lie across it: centred (what the machine says) or from the
// left edge (a text screen's lines, as the program printed them).
enum class Align { Centre, Left };

// The band: its place in the output, in output pixels, and its pixels, row
// after row, 0xAARRGGBB each.
struct Band {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint32_t> argb;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Band&) const = default;
};

// The size of one font pixel, in output pixels, for a picture shown h pixels
// high: text stays legible from 320x240 to 4K and never outgrows the game's
// own (40 columns across the picture at most at its largest).
int font_scale(int picture_h);
// The same for a page, whose reader sits at a phone's distance or a
// desktop's: the window's rule applied to the picture's height in CSS pixels
// (`device_ratio` device pixels each), the font at least kMinFontCss CSS
// pixels high, then in device pixels.
inline constexpr int kMinFontCss = 12;
int page_font_scale(int picture_h, double device_ratio);

// The lines broken where they must be to fit `columns` characters: at the
// blanks, keeping the items of a hint ("  ·  " between them) whole where
// they fit.
std::vector<std::string> wrap(const std::vector<std::string>& lines, int columns);

// The band holding `lines` across the width of the picture `pic`, at its
// place; empty when there is nothing to say or no picture.
// `scale`: the font pixel's size in output pixels; 0 for font_scale's.
Band render(const std::vector<std::string>& lines, PictureScaler::Rect pic, Place place,
            Align align = Align::Centre, int scale = 0);

// Whether a character of text has a glyph (after the capitals rule): the
// rest are shown as blanks.
bool drawable(char32_t c);

// One pixel of the band's text colour and of its background.
inline constexpr uint32_t kText = 0xffffffffu;
// Black, about 91% opaque: the brightest picture under it is dimmed to a
// tenth, so that the picture's own text under a band is too faint to read as
// a second line of letters behind the band's (the unit test holds both
// contrasts), while the band still shows that the game is there.
inline constexpr uint32_t kBackground = 0xe8000000u;

// What every machine says in the game's states, the same in the window and on
// the page.
using Lines = std::vector<std::string>;
inline const Lines kFrozen{"click to play"};
inline const Lines kPaused{
    "PAUSED", "Ctrl+R abandon  \xc2\xb7  Ctrl+D quit  \xc2\xb7  Ctrl+S sound  \xc2\xb7  "
              "Esc stay  \xc2\xb7  any other key plays on"};
inline const Lines kViewerPaused{"PAUSED"}; // a replay's viewer: its keys are its own
// The first start's hint on the title.
inline const Lines kHint{
    "any key: play  \xc2\xb7  mouse or arrows: aim  \xc2\xb7  S D F: fire  \xc2\xb7  Esc: pause"};
// The same for a player who touches the screen: the fingers' words, the
// pause's naming the buttons the page shows with it.
inline const Lines kTouchFrozen{"tap to play"};
inline const Lines kTouchPaused{
    "PAUSED", "buttons: abandon  \xc2\xb7  quit  \xc2\xb7  sound  \xc2\xb7  play on"};
inline const Lines kTouchHint{
    "tap: play  \xc2\xb7  drag on the sky: aim  \xc2\xb7  S D F: fire  \xc2\xb7  II: pause"};

// A run streamed live to a board says so at the foot of the title and in
// the pause, where the player looks before and while away; once the stream
// stops, a notice says that, and the line goes.
inline const Lines kLive{"LIVE: this run streams to the board"};
inline const Lines kLiveStopped{"live stopped: the game goes on"};

// Said at the foot for two seconds when the player switched the sound.
inline const Lines kSoundOn{"sound on"};
inline const Lines kSoundOff{"sound off"};
inline constexpr unsigned kNoticeMs = 2000;

// The game switches its own sound with Ctrl+S in its pause. A machine only
// watches: the game's start says how the sound begins (-SN: off), and a
// pause that ends on that key switched it.
class SoundSwitch {
public:
    void tell(const GameEvent& e);
    // A character the game read, in `mode`.
    void key_read(GameMode mode, uint8_t c) {
        if (mode == GameMode::Paused) paused_key_ = c;
    }
    // The game went from `was` to `now`: what to say of the sound, or nullptr.
    const Lines* mode_changed(GameMode was, GameMode now);

private:
    bool on_ = true;
    uint8_t paused_key_ = 0; // the last character read in the pause
};

// What each band says, from what the game is busy with and what the machine
// knows: the same rules in the window and on the page. In the middle, "click
// to play" while the machine has lost the focus, else the pause (a viewer's
// pause says only that: its keys are its own); at the foot a notice for two
// seconds, a replay's viewer's line, or the first start's hint on the title
// until the game reads the player's first key. Times are the machine's own
// milliseconds.
class Bands {
public:
    // `hint`: the title's hint is said (a first start).
    explicit Bands(bool hint = false) : hint_(hint) {}
    void show_hint(bool on) { hint_ = on; }
    // The player touched the screen: the bands say the fingers' words from
    // now on (a page's; the window's stay the keys').
    void touched() { touch_ = true; }
    void tell(const GameEvent& e) { sound_.tell(e); }
    void key_read(uint8_t c) {
        hint_ = false;
        sound_.key_read(mode_, c);
    }
    // The game went to `mode`; a pause left with Ctrl+S says how the sound now is.
    void game_mode(GameMode mode, double now_ms);
    GameMode mode() const { return mode_; }
    void notice(Lines lines, double now_ms);
    // A replay's viewer: its line at the foot, never the game's hint (the
    // viewer's keys are not the game's).
    void become_viewer() {
        viewer_ = true;
        hint_ = false;
    }
    void viewer_line(std::string line) { viewer_line_.assign(1, std::move(line)); }
    // The run streams live (on), or its stream stopped (off).
    void live(bool on) { live_ = on; }

    // `unfocused`: the clock stands still until the player comes back;
    // `held`: a replay's viewer holds it still.
    const Lines& middle(bool unfocused, bool held) const;
    const Lines& foot(double now_ms);

private:
    SoundSwitch sound_;
    GameMode mode_ = GameMode::Title;
    bool hint_;
    bool viewer_ = false;
    bool touch_ = false;
    bool live_ = false;
    Lines notice_, viewer_line_;
    Lines hint_and_live_;
    double notice_until_ms_ = 0;
};

// `under` (0x..RRGGBB, the top byte ignored) with `over` (0xAARRGGBB) on top.
uint32_t over(uint32_t under, uint32_t over);

} // namespace quelm::osd
