// The frame buffer of the 320x200, 256-colour mode and the primitives that set
// bytes outright: whole-screen clear, single pixels and the pending fill.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

class FrameBuffer {
public:
    explicit FrameBuffer(Game& game) : g(game) {}

    void ginitialize();
    void gend();
    void gclear(uint8_t color);
    void gplot(uint16_t x, uint8_t y, uint8_t color);
    void setvcasm(uint16_t vramadr, int16_t wx, int16_t wy, uint8_t data);
    void vclear();
    void border(uint8_t) {}
    void cclear(uint8_t) {}
    void aclear(uint8_t) {}

    // The frame buffer itself; valid from ginitialize on.
    uint8_t* vram() const { return vram_; }
    bool graphics_on() const { return vram_ != nullptr; }

    uint16_t _vadr_[200] = {};
    int16_t old_vmode = 0;

    uint8_t vclear_req = 0;
    uint16_t vclear_vadr = 0;
    uint16_t vclear_wx = 0;
    uint16_t vclear_wy = 0;
    uint8_t vclear_data = 0;

private:
    Game& g;
    uint8_t* vram_ = nullptr;
};

} // namespace quelm
