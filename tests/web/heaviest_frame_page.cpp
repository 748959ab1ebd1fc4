// The heaviest frame's work in WebAssembly, measured in the page: the
// browser build's counterpart of BM_HeaviestFrame (tests/bench). bench.html
// says "heaviest frame: N us" on the browser's console.
//
// The page's clock is coarse (performance.now() is rounded to a tenth of a
// millisecond or so), so many frames are timed together, and the time of
// putting the tables back before each is measured apart and taken off.
#include <cstdio>
#include <memory>

#include "machine/web/web_js.h"
#include "machine/web/web_machine.h"
#include "support/heaviest_frame.h"

using namespace quelm;

int main() {
    quelm_init();
    auto h = std::make_unique<Heaviest<WebMachine>>();
    volatile unsigned sink = 0;
    for (int i = 0; i < 300; i++) {
        h->restore();
        sink = sink + h->frame();
    }
    constexpr int kFrames = 4000;
    const double t0 = quelm_now();
    for (int i = 0; i < kFrames; i++) {
        h->restore();
        sink = sink + h->frame();
    }
    const double t1 = quelm_now();
    for (int i = 0; i < kFrames; i++) h->restore();
    const double t2 = quelm_now();
    const double us = ((t1 - t0) - (t2 - t1)) * 1000.0 / kFrames;
    std::printf("heaviest frame: %.1f us (%d frames)\n", us, kFrames);
    std::fflush(stdout);
    quelm_ended(0, 1);
    return 0;
}
