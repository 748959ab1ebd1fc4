// xwin: what the end-to-end tests need of an X window that xdotool cannot do.
//
//   xwin close WINDOW          asks the window to close, as a window manager's
//                              close box does (WM_DELETE_WINDOW), rather than
//                              destroying it
//   xwin shot WINDOW [FILE]    reads the window's pixels; prints
//                              "WIDTHxHEIGHT nonblack N colours C" and, with
//                              FILE, writes them as a binary PPM
//   xwin png FILE              the same line for a PNG file (the headless
//                              runner's --shot), to compare the two
//   xwin band FILE.ppm [--frame FRAME.png] PLACE LINE...
//                              whether a window's picture (a PPM from shot)
//                              holds the band osd::render makes of LINEs at
//                              PLACE (top, middle, bottom; top-left for a text
//                              screen's lines): its text pixels white, the
//                              rest dimmed; prints how many pixels differ.
//                              With --frame, the game's screenshot (a PNG of
//                              its frame): the window is that frame and the
//                              band over it, and the frame holds no band
//
// WINDOW is a window id in decimal or 0x hex, as xdotool prints it. Exit
// status 0 on success, 1 when the window does not take the request, 2 for a
// bad command line, 3 for an X error (the window is gone, no display).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "machine/pc/osd.h"
#include "machine/pc/scale.h"

namespace {

int on_x_error(Display* d, XErrorEvent* e) {
    char text[256];
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "xwin: X error: %s\n", text);
    std::exit(3);
}

int close_window(Display* d, Window w) {
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Atom* list = nullptr;
    int n = 0;
    bool takes_it = false;
    if (XGetWMProtocols(d, w, &list, &n)) {
        for (int i = 0; i < n; i++) takes_it = takes_it || list[i] == del;
        XFree(list);
    }
    if (!takes_it) {
        std::fprintf(stderr, "xwin: window 0x%lx does not take WM_DELETE_WINDOW\n", w);
        return 1;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(del);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
    return 0;
}

struct Counts {
    long nonblack = 0;
    std::set<uint32_t> colours;
    void add(uint32_t rgb) {
        if (rgb) nonblack++;
        if (colours.size() < 4096) colours.insert(rgb);
    }
};

// One colour component scaled to 8 bits, from a pixel and the visual's mask.
unsigned component(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

int shot(Display* d, Window w, const char* file) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) {
        std::fprintf(stderr, "xwin: cannot read the pixels of window 0x%lx\n", w);
        return 1;
    }
    const unsigned long rgb = img->red_mask | img->green_mask | img->blue_mask;
    std::vector<unsigned char> out;
    out.reserve(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 3);
    Counts c;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            const unsigned long p = XGetPixel(img, x, y) & rgb;
            const unsigned r = component(p, img->red_mask), g = component(p, img->green_mask),
                           b = component(p, img->blue_mask);
            c.add(r << 16 | g << 8 | b);
            out.push_back(static_cast<unsigned char>(r));
            out.push_back(static_cast<unsigned char>(g));
            out.push_back(static_cast<unsigned char>(b));
        }
    }
    XDestroyImage(img);
    std::printf("%dx%d nonblack %ld colours %zu\n", a.width, a.height, c.nonblack,
                c.colours.size());
    if (file) {
        std::FILE* f = std::fopen(file, "wb");
        if (!f) {
            std::perror(file);
            return 1;
        }
        std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
        std::fwrite(out.data(), 1, out.size(), f);
        if (std::fclose(f) != 0) return 1;
    }
    return 0;
}

// A PNG's pixels, RGB; false, saying why, when it cannot be read.
bool read_png(const char* file, png_image& img, std::vector<unsigned char>& px) {
    img = {};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file)) {
        std::fprintf(stderr, "xwin: %s: %s\n", file, img.message);
        return false;
    }
    img.format = PNG_FORMAT_RGB;
    px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
        std::fprintf(stderr, "xwin: %s: %s\n", file, img.message);
        return false;
    }
    return true;
}

int png_counts(const char* file) {
    png_image img;
    std::vector<unsigned char> px;
    if (!read_png(file, img, px)) return 1;
    Counts c;
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        c.add(static_cast<uint32_t>(px[i] << 16 | px[i + 1] << 8 | px[i + 2]));
    std::printf("%ux%u nonblack %ld colours %zu\n", img.width, img.height, c.nonblack,
                c.colours.size());
    return 0;
}

// The band's pixels against the picture's: what the font lights is white,
// the rest of the band is the picture under its black (no channel above
// what white under it would give), so the text is the font's, at its place.
int band(const char* file, const char* frame_file, const char* place, int nlines, char** lines) {
    std::FILE* f = std::fopen(file, "rb");
    int w = 0, h = 0, depth = 0;
    if (!f || std::fscanf(f, "P6 %d %d %d", &w, &h, &depth) != 3 || depth != 255 ||
        std::fgetc(f) == EOF) {
        std::fprintf(stderr, "xwin: %s: not a PPM from xwin shot\n", file);
        if (f) std::fclose(f);
        return 2;
    }
    std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    const bool whole = std::fread(px.data(), 1, px.size(), f) == px.size();
    std::fclose(f);
    if (!whole) {
        std::fprintf(stderr, "xwin: %s: short\n", file);
        return 2;
    }
    const std::string where = place;
    quelm::osd::Place at = quelm::osd::Place::Middle;
    quelm::osd::Align align = quelm::osd::Align::Centre;
    if (where == "top" || where == "top-left") at = quelm::osd::Place::Top;
    if (where == "bottom") at = quelm::osd::Place::Bottom;
    if (where == "top-left") align = quelm::osd::Align::Left;
    quelm::PictureScaler scaler;
    scaler.layout(w, h);
    const quelm::osd::Band b = quelm::osd::render(std::vector<std::string>(lines, lines + nlines),
                                                  scaler.picture(), at, align);
    const unsigned dim = 255 * (256 - (quelm::osd::kBackground >> 24)) / 256 + 2;
    long wrong = 0, text = 0;
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            const unsigned char* p =
                &px[(static_cast<size_t>(b.y + y) * static_cast<size_t>(w) + (b.x + x)) * 3];
            const bool lit = b.argb[static_cast<size_t>(y) * b.w + x] == quelm::osd::kText;
            text += lit;
            const bool ok = lit ? p[0] >= 0xf0 && p[1] >= 0xf0 && p[2] >= 0xf0
                                : p[0] <= dim && p[1] <= dim && p[2] <= dim;
            wrong += !ok;
        }
    std::printf("band %dx%d at %d,%d: %ld text pixels, %ld of %ld pixels not as drawn\n", b.w, b.h,
                b.x, b.y, text, wrong, static_cast<long>(b.w) * b.h);
    if (!frame_file) return wrong == 0 && text > 0 ? 0 : 1;

    // Each frame pixel against the window's pixel at the middle of its cell:
    // the same colour outside the band, dimmed inside it where no text is.
    png_image img;
    std::vector<unsigned char> fr;
    if (!read_png(frame_file, img, fr)) return 2;
    // The screenshot is the frame at 4:3 in a picture of its own size: both
    // are looked at in the middle of each of the frame's 320x200 pixels.
    quelm::PictureScaler shot_scaler;
    shot_scaler.layout(static_cast<int>(img.width), static_cast<int>(img.height));
    const quelm::PictureScaler::Rect pic = scaler.picture(), fp = shot_scaler.picture();
    long differ = 0;
    for (int fy = 0; fy < 200; fy++)
        for (int fx = 0; fx < 320; fx++) {
            const int x = pic.x + (2 * fx + 1) * pic.w / 640,
                      y = pic.y + (2 * fy + 1) * pic.h / 400;
            const int sx = fp.x + (2 * fx + 1) * fp.w / 640, sy = fp.y + (2 * fy + 1) * fp.h / 400;
            const unsigned char* want = &fr[(static_cast<size_t>(sy) * img.width + sx) * 3];
            const unsigned char* got = &px[(static_cast<size_t>(y) * w + x) * 3];
            const bool in = y >= b.y && y < b.y + b.h;
            if (in && b.argb[static_cast<size_t>(y - b.y) * b.w + (x - b.x)] == quelm::osd::kText)
                continue;
            for (int c = 0; c < 3; c++) {
                const int expect =
                    in ? static_cast<int>(quelm::osd::over(want[c], quelm::osd::kBackground) & 0xff)
                       : want[c];
                if (std::abs(got[c] - expect) > 24) {
                    differ++;
                    break;
                }
            }
        }
    std::printf("frame: %ld of 64000 pixels not as the window shows them\n", differ);
    return wrong == 0 && text > 0 && differ == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "close") && std::strcmp(argv[1], "shot") &&
                     std::strcmp(argv[1], "png") && std::strcmp(argv[1], "band"))) {
        std::fputs("usage: xwin close WINDOW | xwin shot WINDOW [FILE.ppm] | xwin png FILE.png\n",
                   stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "png")) return png_counts(argv[2]);
    if (!std::strcmp(argv[1], "band")) {
        const bool frame = argc > 4 && !std::strcmp(argv[3], "--frame");
        const int first = frame ? 5 : 3; // PLACE
        if (argc < first + 2) return 2;
        return band(argv[2], frame ? argv[4] : nullptr, argv[first], argc - first - 1,
                    argv + first + 1);
    }
    char* end = nullptr;
    const Window w = std::strtoul(argv[2], &end, 0);
    if (!argv[2][0] || *end || !w) {
        std::fprintf(stderr, "xwin: not a window id: %s\n", argv[2]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("xwin: cannot open the display\n", stderr);
        return 3;
    }
    XSetErrorHandler(on_x_error);
    const int rc = std::strcmp(argv[1], "close") == 0 ? close_window(d, w)
                                                      : shot(d, w, argc > 3 ? argv[3] : nullptr);
    XCloseDisplay(d);
    return rc;
}
