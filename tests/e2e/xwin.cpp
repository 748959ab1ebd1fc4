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
#include <vector>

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

int png_counts(const char* file) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, file)) {
        std::fprintf(stderr, "xwin: %s: %s\n", file, img.message);
        return 1;
    }
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
        std::fprintf(stderr, "xwin: %s: %s\n", file, img.message);
        return 1;
    }
    Counts c;
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        c.add(static_cast<uint32_t>(px[i] << 16 | px[i + 1] << 8 | px[i + 2]));
    std::printf("%ux%u nonblack %ld colours %zu\n", img.width, img.height, c.nonblack,
                c.colours.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "close") && std::strcmp(argv[1], "shot") &&
                     std::strcmp(argv[1], "png"))) {
        std::fputs("usage: xwin close WINDOW | xwin shot WINDOW [FILE.ppm] | xwin png FILE.png\n",
                   stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "png")) return png_counts(argv[2]);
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
