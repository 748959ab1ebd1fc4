// The picture through the graphics card: the 320x200 frame as a texture,
// blown up by a whole number on the card without blending (every pixel the
// same size), then stretched the rest of the way to PictureScaler's 4:3
// picture with linear filtering: the same crisp pixels as the software path,
// for almost no processor time.
//
// Chosen when the window opens: QUELM_RENDER=gpu or QUELM_RENDER=software
// forces a path; otherwise the card is asked for only when the computer has
// a graphics device (/dev/dri) and taken only when SDL's renderer is
// accelerated and its OpenGL driver is not a software rasteriser (llvmpipe,
// softpipe, swrast), which costs far more than the software path.
// QUELM_RENDER=auto makes that choice even without /dev/dri.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "machine/pc/osd.h"
#include "machine/pc/scale.h"

namespace quelm {

class GpuPresenter {
public:
    GpuPresenter() = default;
    ~GpuPresenter() { close(); }
    GpuPresenter(const GpuPresenter&) = delete;
    GpuPresenter& operator=(const GpuPresenter&) = delete;

    // Before the window is made: whether to try the card (the window is
    // then made for OpenGL).
    static bool worth_trying();
    // Takes the card for the window; false (and nothing held) when it is
    // not to be used.
    bool open(SDL_Window* window);
    void close();
    bool active() const { return renderer_ != nullptr; }

    // The window's size in pixels changed: lays the picture out for it.
    bool layout(PictureScaler& scaler);
    // Rows r0 <= r < r1, columns x0 <= x < x1 of the picture (ARGB, 320 a
    // row) changed.
    void upload(const uint32_t* picture, int r0, int r1, int x0, int x1);
    // What the machine says over the picture, band `i` of kBands: a texture
    // of its own, blended over the picture when it is shown (none when
    // `band` is empty). Made anew only when the band changes.
    static constexpr int kBands = 2;
    void set_band(int i, const osd::Band& band);
    // Draws the picture, black around it, the bands over it, and shows it.
    bool show(const PictureScaler& scaler);

private:
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr; // 320x200, as the frame buffer shows
    SDL_Texture* big_ = nullptr;   // blown up by the whole number, when a stretch follows
    SDL_Texture* band_[kBands] = {};
    SDL_Rect band_rect_[kBands] = {};
};

} // namespace quelm
