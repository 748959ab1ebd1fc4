// The VGA card in mode 13h on the real machine: the frame buffer and the
// DAC's 256 colours, shown in the window at 4:3 (PictureScaler), through the
// processor into the window's own pixels or through the graphics card
// (GpuPresenter, when it is worth it).
//
// A picture costs only what changed in it: the rows' changed spans are found
// against the picture last shown, converted, scaled and sent alone, at most
// once per display refresh.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "machine/host/settings.h"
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

    // Shows the frame buffer when what it shows changed, at most once per
    // display refresh; true when it drew a picture that changed.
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

    SDL_Window* window_ = nullptr;
    bool graphics_ = false;          // in mode 13h: the window is shown
    SDL_Surface* surface_ = nullptr; // the window's own pixels; gone on resize
    PictureScaler scaler_;
    GpuPresenter gpu_;     // active when the graphics card shows the picture
    bool relayout_ = true; // the window's size or pixel format changed
    bool repush_ = false;  // the window needs its pixels again (exposed)
    Clock::duration refresh_ = std::chrono::microseconds(16667);
    Clock::time_point last_present_{};

    struct Span {
        int16_t x0 = 0, x1 = 0; // pixels x0 <= x < x1 of a row
    };
    uint8_t vram_[64000] = {};
    uint8_t shown_vram_[64000] = {}; // the frame buffer as last shown
    uint32_t palette_[256] = {};     // 0xRRGGBB, 8 bits a channel
    bool palette_changed_ = true;
    uint32_t colour_[256] = {};               // the palette in the surface's format
    uint32_t rows_[64000] = {};               // the picture in that format, as shown
    Span spans_[PictureScaler::kHeight] = {}; // each row's change since it was shown
    std::vector<SDL_Rect> rects_;             // what a redraw sends the window
    std::vector<uint32_t> shadow_;            // the output, for surfaces not 32 bits a pixel
};

} // namespace quelm
