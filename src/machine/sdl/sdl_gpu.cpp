/*
 * Decides whether an accelerated SDL renderer draws the picture and, once it does, owns the
 * textures and puts them on the screen. The choice is made before the window exists, then
 * confirmed or withdrawn when the renderer can be asked what it runs on. The frame texture comes
 * from the layout step, so that must succeed before an upload or a show; the new texture holds
 * none of the old picture, and all of it has to be uploaded again. Bands live apart from the
 * layout and survive it.
 */
#include "machine/sdl/sdl_gpu.h"

#include <glob.h>

#include <cstdlib>
#include <cstring>

namespace quelm {

namespace {

// Unset comes back as a string, never as null, so the callers can hand it straight to strcmp.
const char* choice() {
    const char* c = std::getenv("QUELM_RENDER");
    return c ? c : "";
}

// Stands in for asking the operating system whether it has a graphics card:
// a DRM device node.
bool has_graphics_device() {
    glob_t g{};
    // glob gives 0 only when something matched. g starts zeroed, so globfree may run whatever the
    // result.
    const bool any = glob("/dev/dri/*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    globfree(&g);
    return any;
}

// Matches anywhere in the text, since drivers add details around the name, as in "llvmpipe (LLVM
// ...)".
bool software_rasteriser(const char* gl_renderer) {
    for (const char* name :
         {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (std::strstr(gl_renderer, name)) return true;
    return false;
}

} // namespace

bool GpuPresenter::worth_trying() {
    const char* c = choice();
    if (!std::strcmp(c, "software")) return false;
    // Both words skip the device check; they part in open, where only "gpu" also overrides the
    // driver check.
    if (!std::strcmp(c, "gpu") || !std::strcmp(c, "auto")) return true;
    return has_graphics_device();
}

bool GpuPresenter::open(SDL_Window* window) {
    const bool forced = !std::strcmp(choice(), "gpu");
    renderer_ =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) return false;
    SDL_RendererInfo info{};
    bool good = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                (info.flags & SDL_RENDERER_ACCELERATED) &&
                (info.flags & SDL_RENDERER_TARGETTEXTURE);
    // Six letters are compared, so "opengl" and "opengles2" are both asked for their driver. Other
    // renderers are judged by their flags alone.
    if (good && !forced && info.name && !std::strncmp(info.name, "opengl", 6)) {
        // The renderer's context is current: its driver says what it runs on.
        using GetString = const unsigned char* (*)(unsigned);
        constexpr unsigned kGlRenderer = 0x1F01;
        const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const auto* name = get ? reinterpret_cast<const char*>(get(kGlRenderer)) : nullptr;
        // A driver that gives no name is turned down like a software one.
        good = name && !software_rasteriser(name);
    }
    if (!good && !forced) {
        close();
        return false;
    }
    return true;
}

void GpuPresenter::close() {
    // Textures go before the renderer, because SDL_DestroyRenderer frees its textures and their
    // pointers would be stale after it. Everything ends up null, so the destructor can call this
    // again after a failed open.
    for (int i = 0; i < kBands; i++) set_band(i, {});
    if (big_) SDL_DestroyTexture(big_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    big_ = frame_ = nullptr;
    renderer_ = nullptr;
}

bool GpuPresenter::layout(PictureScaler& scaler) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return false;
    scaler.layout(w, h);
    // Made anew each time: a reset device loses its textures.
    if (big_) SDL_DestroyTexture(big_);
    if (frame_) SDL_DestroyTexture(frame_);
    // show picks its path by this pointer, so it stays null unless a stretch needs it.
    big_ = nullptr;
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               PictureScaler::kWidth, PictureScaler::kHeight);
    if (!frame_) return false;
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    const PictureScaler::Rect pic = scaler.picture();
    const int k = scaler.prescale();
    // Nearest scaling is the texture's own; the others blow up by k first.
    const bool stretch = pic.w != k * PictureScaler::kWidth || pic.h != k * PictureScaler::kHeight;
    // With k = 3 the blow-up is 960x600. A 960x720 picture differs in height and gets big_; a
    // picture of exactly 960x600 is copied straight from frame_.
    if (scaler.mode() != Scaling::Nearest && stretch) {
        big_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 k * PictureScaler::kWidth, k * PictureScaler::kHeight);
        if (!big_) return false;
        SDL_SetTextureScaleMode(big_, SDL_ScaleModeLinear);
    }
    return true;
}

void GpuPresenter::upload(const uint32_t* picture, int r0, int r1, int x0, int x1) {
    const SDL_Rect r{x0, r0, x1 - x0, r1 - r0};
    // The pointer is to the first changed pixel (row 10, column 5 is 320 * 10 + 5 = 3205), while
    // the pitch stays a whole picture row, 1280 bytes, to step over the unchanged rest.
    SDL_UpdateTexture(frame_, &r, picture + PictureScaler::kWidth * r0 + x0,
                      PictureScaler::kWidth * 4);
}

void GpuPresenter::set_band(int i, const osd::Band& band) {
    if (band_[i]) SDL_DestroyTexture(band_[i]);
    band_[i] = nullptr;
    // The old texture is already gone here, so an empty band simply clears its place.
    if (band.empty() || !renderer_) return;
    band_rect_[i] = {band.x, band.y, band.w, band.h};
    band_[i] = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                 band.w, band.h);
    if (!band_[i]) return; // the picture goes on without it
    // Straight alpha, as the band is drawn: SDL's blend mode is that blend.
    SDL_SetTextureBlendMode(band_[i], SDL_BLENDMODE_BLEND);
    SDL_UpdateTexture(band_[i], nullptr, band.argb.data(), band.w * 4);
}

bool GpuPresenter::show(const PictureScaler& scaler) {
    const PictureScaler::Rect p = scaler.picture();
    const SDL_Rect pic{p.x, p.y, p.w, p.h};
    bool ok = true;
    if (big_) {
        // The target must go back to the window, or the stretch below would draw into big_ itself.
        ok = SDL_SetRenderTarget(renderer_, big_) == 0 &&
             SDL_RenderCopy(renderer_, frame_, nullptr, nullptr) == 0 &&
             SDL_SetRenderTarget(renderer_, nullptr) == 0;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    ok = ok && SDL_RenderClear(renderer_) == 0 &&
         SDL_RenderCopy(renderer_, big_ ? big_ : frame_, nullptr, &pic) == 0;
    // Drawn last and in order, so band 1 lies over band 0 where they meet.
    for (int i = 0; i < kBands; i++)
        if (band_[i]) ok = ok && SDL_RenderCopy(renderer_, band_[i], nullptr, &band_rect_[i]) == 0;
    SDL_RenderPresent(renderer_);
    return ok;
}

} // namespace quelm
