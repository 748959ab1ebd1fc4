// The VGA card in mode 13h on the real machine: the frame buffer and the
// DAC's 256 colours, shown in the window at 4:3 (PictureScaler), through the
// processor into the window's own pixels or through the graphics card
// (GpuPresenter, when it is worth it).
//
// A picture costs only what changed in it: the rows' changed spans are found
// against the picture last shown, converted, scaled and sent alone, at most
// once per display refresh.
//
// What the machine says to the player (osd.h) lies over the picture in the
// window, never in the frame buffer: a band is blended into the output rows
// it covers as they are drawn, or drawn by the card as a texture of its own.
// It is made again only when its text or the picture's size changes.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/host/settings.h"
#include "machine/pc/osd.h"
#include "machine/pc/scale.h"
#include "machine/sdl/sdl_gpu.h"

namespace quelm {

class SdlScreen {
public:
    using Clock = std::chrono::steady_clock;

    uint8_t* framebuffer() { return vram_; }
    const uint32_t* palette() const { return palette_; } // 0xRRGGBB, 8 bits a channel
    void put_pixel(unsigned x, unsigned y, uint8_t color);
    // One DAC register, 6-bit components.
    void set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
    void set_scaling(Scaling mode) { scaler_.set_mode(mode); }

    // The window is made (for OpenGL when `try_gpu`): takes the card if it
    // is worth it, learns the display's refresh and shows the first
    // picture; ends the program when it can draw into the window neither way.
    void attach(SDL_Window* window, bool try_gpu);
    // Before the window goes.
    void detach();
    // Graphics mode on (the window shows the picture) or off.
    void set_graphics(bool on) { graphics_ = on; }
    bool graphics() const { return graphics_; }
    // The window's size or pixel format changed, or the card lost its
    // textures / the window needs its pixels again (exposed).
    void relayout() { relayout_ = true; }
    void repush() { repush_ = true; }

    // Where the machine says something over the picture: the state in the
    // middle, or a notice, a hint or a viewer's line at the foot.
    enum class Say { State, Foot };
    // Lines to show there (none: nothing), from the next present() on;
    // nothing is drawn again when they are what is shown already.
    void say(Say where, const std::vector<std::string>& lines, osd::Place place,
             osd::Align align = osd::Align::Centre);
    // What was said is not shown yet.
    bool saying_changed() const { return said_changed_; }

    // Shows the frame buffer when what it shows changed, at most once per
    // display refresh (and what is said over it as soon as that changes);
    // true when it drew a picture that changed.
    bool present();
    // Where the picture lies in the window, in the window's pixels.
    PictureScaler::Rect picture() const { return scaler_.picture(); }
    Clock::duration refresh() const { return refresh_; }
    Clock::time_point last_present() const { return last_present_; }

private:
    static constexpr int kFewColours = 8;
    int map_palette(uint8_t* changed);
    bool find_changes();
    void redraw(bool everything);
    // The bands for the present layout; the picture rows under the bands
    // as they were and as they are now are to be drawn again.
    void make_bands();
    void mark_rows_under(const osd::Band& band);
    // The bands over output rectangle r, just written at `out`.
    void blend_bands(uint8_t* out, int pitch, const SDL_Rect& r, bool direct);

    SDL_Window* window_ = nullptr;
    bool graphics_ = false;          // in mode 13h: the window is shown
    SDL_Surface* surface_ = nullptr; // the window's own pixels; gone on resize
    PictureScaler scaler_;
    GpuPresenter gpu_;     // active when the graphics card shows the picture
    bool relayout_ = true; // the window's size or pixel format changed
    bool repush_ = false;  // the window needs its pixels again (exposed)
    Clock::duration refresh_ = std::chrono::microseconds(16667);
    Clock::time_point last_present_{};

    using Span = PictureScaler::Span;
    uint8_t vram_[64000] = {};
    uint8_t shown_vram_[64000] = {}; // the frame buffer as last shown
    uint32_t palette_[256] = {};     // 0xRRGGBB, 8 bits a channel
    bool palette_changed_ = true;
    uint32_t colour_[256] = {};               // the palette in the surface's format
    uint32_t rows_[64000] = {};               // the picture in that format, as shown
    Span spans_[PictureScaler::kHeight] = {}; // each row's change since it was shown
    std::vector<SDL_Rect> rects_;             // what a redraw sends the window
    std::vector<uint32_t> shadow_;            // the output, for surfaces not 32 bits a pixel

    struct Said {
        std::vector<std::string> lines;
        osd::Place place = osd::Place::Middle;
        osd::Align align = osd::Align::Centre;
        osd::Band band; // as drawn in the present layout
    };
    Said said_[GpuPresenter::kBands];
    bool said_changed_ = false;
};

} // namespace quelm
