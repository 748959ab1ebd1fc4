// first_picture: how long the real game takes from its start to its first
// picture, as the window manager's screen shows it.
//
//   first_picture QUELM [ARGS...]
//
// Starts QUELM on $DISPLAY, polls the screen for a window named "QUELM"
// showing anything but black, prints the milliseconds from just before the
// exec to then, and ends the game (SIGTERM). Exit status 1 when no picture
// came within 10 s, 2 for a bad command line, 3 without a display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int ignore_x_error(Display*, XErrorEvent*) {
    return 0; // a window that went away between the query and the read
}

Window find(Display* d, Window w) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool ours = std::strcmp(name, "QUELM") == 0;
        XFree(name);
        if (ours) return w;
    }
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++) found = find(d, kids[i]);
    if (kids) XFree(kids);
    return found;
}

bool shows_something(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return false;
    bool any = false;
    for (int y = 0; y < a.height && !any; y += 2)
        for (int x = 0; x < a.width && !any; x += 2) any = (XGetPixel(img, x, y) & 0xffffff) != 0;
    XDestroyImage(img);
    return any;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_picture QUELM [ARGS...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "first_picture: no display\n");
        return 3;
    }
    XSetErrorHandler(ignore_x_error);
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 1;
    bool gone = false;
    Window w = 0;
    while (now_ms() - start < 10000) {
        if (!w) w = find(d, DefaultRootWindow(d));
        if (w && shows_something(d, w)) {
            std::printf("%.1f\n", now_ms() - start);
            status = 0;
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            gone = true;
            break;
        }
        usleep(1000);
    }
    if (!gone) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    XCloseDisplay(d);
    return status;
}
