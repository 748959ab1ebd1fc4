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
//                              holds a band of LINEs at PLACE (top, middle,
//                              bottom; top-left for a text screen's lines):
//                              the text in the font's glyphs, white, found
//                              wherever it is, on dimmed rows, and where PLACE
//                              puts it on the picture; prints where it is and
//                              what is wrong. With --frame, the game's
//                              screenshot (a PNG of its frame): the window is
//                              that frame and the band over it, and the frame
//                              holds no band
//
// WINDOW is a window id in decimal or 0x hex, as xdotool prints it. Exit
// status 0 on success, 1 when the window does not take the request, 2 for a
// bad command line, 3 for an X error (the window is gone, no display).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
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

// The band found in a window's picture on its own and held against the
// picture's rectangle: the text (the font's glyphs for LINEs, wrapped as
// they must be) is looked for wherever it lies, white, on a dimmed ground
// (the picture under the band's black: no channel above what white under it would
// give); then it must lie where PLACE puts it (centred across, or one cell
// in from the left; within a cell of the picture's top or foot, dimmed all
// the way to that edge, or centred up and down), so a band drawn at another
// place fails whatever osd::render says of it.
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
    quelm::osd::Align align = quelm::osd::Align::Centre;
    if (where == "top-left") align = quelm::osd::Align::Left;
    const bool top = where == "top" || where == "top-left", bottom = where == "bottom";
    quelm::PictureScaler scaler;
    scaler.layout(w, h);
    const quelm::PictureScaler::Rect pic = scaler.picture();
    auto at = [&](int x, int y) {
        return &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
    };
    const unsigned dim = 255 * (256 - (quelm::osd::kBackground >> 24)) / 256 + 2;
    auto white = [&](int x, int y) {
        const unsigned char* p = at(x, y);
        return p[0] >= 0xf0 && p[1] >= 0xf0 && p[2] >= 0xf0;
    };
    auto dimmed = [&](int x, int y) {
        const unsigned char* p = at(x, y);
        return p[0] <= dim && p[1] <= dim && p[2] <= dim;
    };

    // The text's pixels alone, from the font: where the band is drawn is
    // not taken from it.
    const quelm::osd::Band drawn = quelm::osd::render(
        std::vector<std::string>(lines, lines + nlines), pic, quelm::osd::Place::Middle, align);
    int lx0 = drawn.w, ly0 = drawn.h, lx1 = -1, ly1 = -1;
    for (int y = 0; y < drawn.h; y++)
        for (int x = 0; x < drawn.w; x++)
            if (drawn.argb[static_cast<size_t>(y) * drawn.w + x] == quelm::osd::kText) {
                lx0 = std::min(lx0, x), ly0 = std::min(ly0, y);
                lx1 = std::max(lx1, x), ly1 = std::max(ly1, y);
            }
    if (lx1 < 0) {
        std::fputs("xwin: the lines have no text to look for\n", stderr);
        return 2;
    }
    const int tw = lx1 - lx0 + 1, th = ly1 - ly0 + 1;
    auto lit = [&](int x, int y) {
        return drawn.argb[static_cast<size_t>(ly0 + y) * drawn.w + (lx0 + x)] == quelm::osd::kText;
    };
    int first = 0; // the first lit pixel of the text's top row
    while (!lit(first, 0)) first++;

    // Wherever in the picture the text lies whole: its pixels white, the
    // rest of its box dimmed.
    int found = 0, tx = 0, ty = 0;
    for (int y = pic.y; y + th <= pic.y + pic.h; y++)
        for (int x = pic.x + first; x + tw - first <= pic.x + pic.w; x++) {
            if (!white(x, y)) continue;
            const int ox = x - first;
            bool ok = true;
            for (int j = 0; j < th && ok; j++)
                for (int i = 0; i < tw && ok; i++)
                    ok = lit(i, j) ? white(ox + i, y + j) : dimmed(ox + i, y + j);
            if (ok && !found++) tx = ox, ty = y;
        }
    if (found != 1) {
        std::printf("the text (%dx%d) is %s in the %dx%d picture at %d,%d\n", tw, th,
                    found ? "in more than one place" : "nowhere", pic.w, pic.h, pic.x, pic.y);
        return 1;
    }
    std::printf("text %dx%d at %d,%d in the picture %dx%d at %d,%d\n", tw, th, tx, ty, pic.w, pic.h,
                pic.x, pic.y);

    // Its place on the picture: the font's pixel and cell as the window
    // draws them, the glyphs' own blank edges allowed for.
    const int s = quelm::osd::font_scale(pic.h), cell = 8 * s;
    std::vector<std::string> wrong;
    const bool left = align == quelm::osd::Align::Left;
    // A glyph's blank columns may lie on either side of the text.
    const int across = left ? tx - pic.x - cell : std::abs((2 * tx + tw) - (2 * pic.x + pic.w));
    if (across < 0 || across > (left ? 2 * s : 4 * s))
        wrong.push_back(left ? "its text not one cell in from the left"
                             : "its text not centred across the picture");
    int band_y0 = ty, band_y1 = ty + th; // the rows the band surely covers
    if (top) {
        if (ty - pic.y > cell) wrong.push_back("its text more than a cell below the picture's top");
        band_y0 = pic.y;
    } else if (bottom) {
        if (pic.y + pic.h - (ty + th) > cell)
            wrong.push_back("its text more than a cell above the picture's foot");
        band_y1 = pic.y + pic.h;
    } else if (std::abs((2 * ty + th) - (2 * pic.y + pic.h)) > 4 * s) {
        wrong.push_back("not centred up and down the picture");
    }
    long bright = 0;
    for (int y = band_y0; y < band_y1; y++)
        for (int x = pic.x; x < pic.x + pic.w; x++) {
            const bool text =
                y >= ty && y < ty + th && x >= tx && x < tx + tw && lit(x - tx, y - ty);
            bright += !text && !dimmed(x, y);
        }
    if (bright) wrong.push_back(std::to_string(bright) + " pixels of its rows not dimmed");
    for (const std::string& why : wrong) std::printf("the band: %s\n", why.c_str());
    if (!frame_file) return wrong.empty() ? 0 : 1;

    // Each frame pixel against the window's pixel at the middle of its cell:
    // the same colour in the rows clear of the band, dimmed in its rows (those
    // found above, and any other where the window is the frame dimmed, which
    // must lie next to them), the text aside.
    png_image img;
    std::vector<unsigned char> fr;
    if (!read_png(frame_file, img, fr)) return 2;
    // The screenshot is the frame at 4:3 in a picture of its own size: both
    // are looked at in the middle of each of the frame's 320x200 pixels.
    quelm::PictureScaler shot_scaler;
    shot_scaler.layout(static_cast<int>(img.width), static_cast<int>(img.height));
    const quelm::PictureScaler::Rect fp = shot_scaler.picture();
    long differ = 0;
    int dim_lo = band_y0, dim_hi = band_y1; // the rows seen dimmed
    for (int fy = 0; fy < 200; fy++) {
        const int y = pic.y + (2 * fy + 1) * pic.h / 400;
        const bool in = y >= band_y0 && y < band_y1;
        long as_clear = 0, as_dimmed = 0;
        for (int fx = 0; fx < 320; fx++) {
            const int x = pic.x + (2 * fx + 1) * pic.w / 640;
            const int sx = fp.x + (2 * fx + 1) * fp.w / 640, sy = fp.y + (2 * fy + 1) * fp.h / 400;
            if (y >= ty && y < ty + th && x >= tx && x < tx + tw && lit(x - tx, y - ty)) continue;
            const unsigned char* want = &fr[(static_cast<size_t>(sy) * img.width + sx) * 3];
            const unsigned char* got = at(x, y);
            bool clear = true, dark = true;
            for (int c = 0; c < 3; c++) {
                const int d =
                    static_cast<int>(quelm::osd::over(want[c], quelm::osd::kBackground) & 0xff);
                clear = clear && std::abs(got[c] - want[c]) <= 24;
                dark = dark && std::abs(got[c] - d) <= 24;
            }
            as_clear += !clear;
            as_dimmed += !dark;
        }
        if (in || (as_clear && !as_dimmed)) {
            differ += as_dimmed;
            if (!in && !as_dimmed) dim_lo = std::min(dim_lo, y), dim_hi = std::max(dim_hi, y + 1);
        } else {
            differ += as_clear;
        }
    }
    std::printf("frame: %ld of 64000 pixels not as the window shows them; dimmed rows %d to %d\n",
                differ, dim_lo, dim_hi - 1);
    // Rows dimmed beyond those found: the band reaches at most a cell past
    // its text, never the other edge of the picture.
    const bool tight = (top || dim_lo >= ty - cell) && (bottom || dim_hi <= ty + th + cell);
    if (!tight) std::printf("the band is wider than its text by more than a cell\n");
    return wrong.empty() && differ == 0 && tight ? 0 : 1;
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
