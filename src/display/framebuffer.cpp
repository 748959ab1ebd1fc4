#include "display/framebuffer.h"

#include <cstring>

#include "game.h"

namespace quelm {

void FrameBuffer::ginitialize() {
    old_vmode = static_cast<int16_t>(g.m.enter_graphics());
    for (uint16_t y = 0; y < 200; y++) _vadr_[y] = static_cast<uint16_t>(320 * y);
    vram_ = g.m.framebuffer();
}

void FrameBuffer::gend() {
    // Ending before the mode was entered leaves the display as it is.
    if (!graphics_on()) {
        g.m.clear_console();
        return;
    }
    gclear(0);
    g.m.clear_console();
    for (int16_t i = 0; i < 8; i++) g.scrn.chgplt(i, static_cast<uint8_t>(i));
    g.m.leave_graphics(old_vmode);
    vram_ = nullptr;
}

void FrameBuffer::gclear(uint8_t color) {
    if (vram_) std::memset(vram_, color, 64000);
}

void FrameBuffer::gplot(uint16_t x, uint8_t y, uint8_t color) {
    g.m.put_pixel(x, y, color);
}

void FrameBuffer::setvcasm(uint16_t vramadr, int16_t wx, int16_t wy, uint8_t data) {
    vclear_req = 1;
    vclear_vadr = vramadr;
    vclear_wx = static_cast<uint16_t>(wx);
    vclear_wy = static_cast<uint16_t>(wy);
    vclear_data = data;
}

void FrameBuffer::vclear() {
    if (vclear_req != 1) return;
    vclear_req = 0;
    // The callers keep the rectangle inside the screen; a fill that would run
    // past the end of the buffer is cut there rather than written beyond it.
    uint32_t r = vclear_vadr;
    for (uint16_t row = 0; row < vclear_wy && r < 64000; row++, r += 320) {
        uint32_t n = vclear_wx;
        if (r + n > 64000) n = 64000 - r;
        std::memset(vram_ + r, vclear_data, n);
    }
}

} // namespace quelm
