/*
 * Turns lines of text into a translucent image to lay over the picture, and decides which lines
 * are due. render breaks the lines with wrap, decodes them to code points and stamps each glyph
 * into a pixel buffer filled with the background; widths are counted in code points throughout,
 * since one character can be several bytes. Bands picks the text from the game's mode, the focus,
 * the clock and what it was told earlier. It hands every mode change to SoundSwitch before storing
 * the new mode, because the sound notice depends on both the old and the new one.
 */
#include "machine/pc/osd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "data/fontdat.h"

namespace quelm::osd {

namespace {

constexpr char32_t kMiddleDot = 0xb7;
constexpr std::string_view kItemGap = "  \xc2\xb7  "; // what parts a hint's items

// The text as code points; a broken UTF-8 sequence is one U+FFFD, which has
// no glyph and shows as a blank.
std::u32string code_points(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i++]);
        if (b < 0x80) {
            out.push_back(b);
            continue;
        }
        // The lead byte says how many bytes follow; -1 marks a stray continuation byte. The mask
        // keeps the lead's payload: for C2 B7, more is 1, C2 & 1F gives 2, and 2 << 6 | 37h is
        // B7h.
        int more = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : -1;
        char32_t c = more < 0 ? 0 : b & (0x3f >> more);
        for (; more > 0; more--) {
            // The byte that breaks a sequence is not consumed, so it is read again as the start of
            // the next character.
            if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) {
                more = -1;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
        }
        out.push_back(more < 0 ? 0xfffd : c);
    }
    return out;
}

size_t columns_of(std::string_view s) {
    return code_points(s).size();
}

// The eight rows of a character's glyph; none for a blank or a character
// the font has no glyph for.
const uint8_t* glyph(char32_t c, int& raise) {
    raise = 0;
    if (c == kMiddleDot) {
        raise = 3; // the full stop, lifted to the middle of the line
        c = '.';
    }
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    // The font starts at 21h with eight bytes a glyph: 'a' has become 'A' (41h) by now and lies at
    // 8 * 20h = 256.
    if (c < 0x21 || c >= 0x21 + FONT_GLYPHS) return nullptr;
    return &FONT_DATA[8 * (c - 0x21)];
}

// Splits `text` at blanks into pieces of at most `columns` characters (a
// word longer than that is cut).
void wrap_words(std::string_view text, size_t columns, std::vector<std::string>& out) {
    // `columns` must be at least 1, which wrap sees to: with 0 the cut below would take no bytes
    // and the loop would never end.
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') pos++;
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string word(text.substr(pos, end - pos));
        pos = end;
        // Only blanks were left at the end of the text.
        if (word.empty()) break;
        while (columns_of(word) > columns) {
            if (!line.empty()) out.push_back(std::exchange(line, {}));
            // The bytes of the first `columns` characters.
            size_t cut = 0;
            for (size_t n = 0; n < columns; n++) {
                cut++;
                while (cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xc0) == 0x80)
                    cut++;
            }
            out.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        // Stray continuation bytes count as columns of their own but are cut along with the
        // character before them, so broken text can be used up early.
        if (word.empty()) continue;
        if (line.empty())
            line = word;
        else if (columns_of(line) + 1 + columns_of(word) <= columns)
            line += " " + word;
        else
            out.push_back(std::exchange(line, word));
    }
    if (!line.empty()) out.push_back(line);
}

} // namespace

int font_scale(int picture_h) {
    // Whole steps: 599 gives 1, 600 gives 2. The floor of 1 keeps render from dividing by a cell
    // of zero width.
    return std::max(1, picture_h / 300);
}

int page_font_scale(int picture_h, double device_ratio) {
    const double ratio = device_ratio > 0 ? device_ratio : 1;
    // The floor is 12 / 8 = 1.5 CSS pixels to a font pixel. A picture 480 high at ratio 1 gets
    // 1.5, rounded up to 2; one 1200 high at ratio 2 is 600 CSS pixels, so 2 * 2 = 4. The small
    // subtraction stops a rounding error just above a whole number from adding a step.
    const double css =
        std::max(font_scale(static_cast<int>(picture_h / ratio)) * 1.0, kMinFontCss / 8.0);
    return std::max(1, static_cast<int>(std::ceil(css * ratio - 1e-9)));
}

bool drawable(char32_t c) {
    int raise;
    return glyph(c, raise) != nullptr;
}

std::vector<std::string> wrap(const std::vector<std::string>& lines, int columns) {
    std::vector<std::string> out;
    const size_t cols = static_cast<size_t>(std::max(columns, 1));
    for (const std::string& line : lines) {
        // A line that fits keeps its blanks as they are, and an empty one stays as an empty row.
        if (columns_of(line) <= cols) {
            out.push_back(line);
            continue;
        }
        // Whole items first, as many to a line as fit; an item too long for
        // a line of its own is broken at its blanks.
        std::string joined;
        size_t pos = 0;
        while (pos <= line.size()) {
            size_t end = line.find(kItemGap, pos);
            if (end == std::string::npos) end = line.size();
            const std::string item = line.substr(pos, end - pos);
            // After the last item this lands past the line's end, which ends the loop.
            pos = end + kItemGap.size();
            if (columns_of(item) > cols) {
                // What was gathered goes out first, to keep the items in order.
                if (!joined.empty()) out.push_back(std::exchange(joined, {}));
                wrap_words(item, cols, out);
            } else if (joined.empty()) {
                joined = item;
            } else if (columns_of(joined) + kItemGap.size() - 1 + columns_of(item) <= cols) {
                // The gap is six bytes but five columns, as its dot takes two bytes. At 38
                // columns, items of 14 and 11 make 30 and share a line; a third of 12 would make
                // 47 and starts the next.
                joined += std::string(kItemGap) + item;
            } else {
                out.push_back(std::exchange(joined, item));
            }
        }
        if (!joined.empty()) out.push_back(joined);
    }
    return out;
}

uint32_t over(uint32_t under, uint32_t top) {
    const unsigned a = top >> 24;
    // 127 stays 127, 128 becomes 129 and 255 becomes 256.
    const unsigned t = a + (a >> 7); // 0..255 as 0..256
    return PictureScaler::blend(under & 0xffffffu, top & 0xffffffu, t);
}

Band render(const std::vector<std::string>& lines, PictureScaler::Rect pic, Place place,
            Align align, int scale) {
    Band band;
    if (lines.empty() || pic.w <= 0 || pic.h <= 0) return band;
    const int s = scale > 0 ? scale : font_scale(pic.h);
    const int cell = 8 * s;
    // One character's room kept clear at each end of a line.
    const std::vector<std::string> shown = wrap(lines, pic.w / cell - 2);
    const int pad = 3 * s, pitch = 10 * s;
    band.w = pic.w;
    // A row is eight font pixels and a gap of two, and the last row needs no gap: two lines at
    // scale 1 take 6 + 20 - 2 = 24. On a low picture the height is capped and the rows beyond it
    // are clipped below.
    band.h = std::min(pic.h, 2 * pad + static_cast<int>(shown.size()) * pitch - 2 * s);
    band.x = pic.x;
    band.y = place == Place::Top      ? pic.y
             : place == Place::Bottom ? pic.y + pic.h - band.h
                                      : pic.y + (pic.h - band.h) / 2;
    band.argb.assign(static_cast<size_t>(band.w) * static_cast<size_t>(band.h), kBackground);
    for (size_t l = 0; l < shown.size(); l++) {
        const std::u32string text = code_points(shown[l]);
        const int width = static_cast<int>(text.size()) * cell;
        // Negative when a single character is wider than the picture; the bounds check on xx then
        // clips it.
        int x = align == Align::Left ? cell : (band.w - width) / 2;
        const int y = pad + static_cast<int>(l) * pitch;
        for (char32_t c : text) {
            int raise;
            if (const uint8_t* rows = glyph(c, raise))
                for (int r = 0; r < 8; r++)
                    for (int p = 0; p < 8; p++) {
                        if (!((rows[r] >> (7 - p)) & 1)) continue;
                        for (int dy = 0; dy < s; dy++) {
                            const int yy = y + (r - raise) * s + dy;
                            if (yy < 0 || yy >= band.h) continue;
                            for (int dx = 0; dx < s; dx++) {
                                const int xx = x + p * s + dx;
                                if (xx >= 0 && xx < band.w)
                                    band.argb[static_cast<size_t>(yy) * band.w + xx] = kText;
                            }
                        }
                    }
            // A character without a glyph still takes its cell, so the width computed above holds.
            x += cell;
        }
    }
    return band;
}

void SoundSwitch::tell(const GameEvent& e) {
    if (const auto* start = std::get_if<event::Start>(&e)) on_ = start->sound_on != 0;
}

void Bands::game_mode(GameMode mode, double now_ms) {
    // mode_ must still be the old mode here.
    if (const Lines* said = sound_.mode_changed(mode_, mode)) notice(*said, now_ms);
    if (mode != GameMode::Title) hint_ = false;
    mode_ = mode;
}

void Bands::notice(Lines lines, double now_ms) {
    notice_ = std::move(lines);
    notice_until_ms_ = now_ms + kNoticeMs;
}

const Lines& Bands::middle(bool unfocused, bool held) const {
    static const Lines kNothing;
    if (unfocused) return touch_ ? kTouchFrozen : kFrozen;
    if (held || (viewer_ && mode_ == GameMode::Paused)) return kViewerPaused;
    if (mode_ != GameMode::Paused) return kNothing;
    return touch_ ? kTouchPaused : kPaused;
}

const Lines& Bands::foot(double now_ms) {
    static const Lines kNothing;
    // A notice given at 5000 ms is gone at 7000. The order below is the priority: notice, viewer's
    // line, then hint and live line.
    if (!notice_.empty() && now_ms >= notice_until_ms_) notice_.clear();
    if (!notice_.empty()) return notice_;
    if (viewer_) return viewer_line_;
    const bool live_said = live_ && (mode_ == GameMode::Title || mode_ == GameMode::Paused);
    if (!hint_ || mode_ != GameMode::Title) return live_said ? kLive : kNothing;
    const Lines& hint = touch_ ? kTouchHint : kHint;
    if (!live_said) return hint;
    // Copied afresh on each call, so the live line is not added twice. The member keeps the
    // returned reference valid, until a later call rebuilds it.
    hint_and_live_ = hint;
    hint_and_live_.push_back(kLive.front());
    return hint_and_live_;
}

const Lines* SoundSwitch::mode_changed(GameMode was, GameMode now) {
    constexpr uint8_t kCtrlS = 0x13;
    const bool switched =
        was == GameMode::Paused && now != GameMode::Paused && paused_key_ == kCtrlS;
    // Forgotten at every mode change, so a key from one pause cannot count for the next.
    paused_key_ = 0;
    if (!switched) return nullptr;
    on_ = !on_;
    return on_ ? &kSoundOn : &kSoundOff;
}

} // namespace quelm::osd
