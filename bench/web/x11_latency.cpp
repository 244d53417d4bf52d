// The same interaction as latency.mjs on the x11 back end: xdotool moves
// to a record's icon, then presses the button (timed) and releases it, and the screen is read back (XGetImage of a few
// pixels of the record's text) until its highlight shows.
//
//   x11_latency CLICKS X1 Y1 SX1 SY1 X2 Y2 SX2 SY2   (DISPLAY set)
//
// clicks alternate between the two records: (X, Y) is pressed, (SX, SY)
// watched. Prints one JSON line: latency from starting xdotool and from
// xdotool having returned (its own start-up is not the display's), in ms.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<unsigned long> block(Display *dpy, int x, int y) {
    XImage *image = XGetImage(dpy, DefaultRootWindow(dpy), x - 4, y - 2, 8, 4, AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (!image) return pixels;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i) pixels.push_back(XGetPixel(image, i, j));
    XDestroyImage(image);
    return pixels;
}

bool xdotool(std::vector<std::string> args) {
    std::vector<char *> argv;
    args.insert(args.begin(), "xdotool");
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    size_t i = (size_t)std::max(0.0, q * (double)v.size() - 1 + 0.999999);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 10) {
        std::fprintf(stderr, "usage: %s CLICKS X1 Y1 SX1 SY1 X2 Y2 SX2 SY2\n", argv[0]);
        return 2;
    }
    int clicks = std::atoi(argv[1]);
    int at[2][4];
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 4; ++i) at[r][i] = std::atoi(argv[2 + r * 4 + i]);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    std::vector<double> fromStart, fromReturn;
    for (int n = 0; n < clicks; ++n) {
        const int *r = at[n % 2];
        if (!xdotool({"mousemove", std::to_string(r[0]), std::to_string(r[1])})) {
            std::fprintf(stderr, "xdotool failed\n");
            return 1;
        }
        std::vector<unsigned long> before = block(dpy, r[2], r[3]);
        Clock::time_point t0 = Clock::now();
        if (!xdotool({"mousedown", "1"})) {
            std::fprintf(stderr, "xdotool failed\n");
            return 1;
        }
        Clock::time_point t1 = Clock::now();
        const Clock::time_point until = t1 + std::chrono::seconds(30);
        while (block(dpy, r[2], r[3]) == before) {
            if (Clock::now() > until) {
                std::fprintf(stderr, "the highlight did not show\n");
                return 1;
            }
        }
        Clock::time_point t2 = Clock::now();
        fromStart.push_back(ms(t2 - t0));
        fromReturn.push_back(ms(t2 - t1));
        if (!xdotool({"mouseup", "1"})) return 1;
        // Let the program settle before the next one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf(
        "{\"display\":\"x11\",\"clicks\":%d,\"median_ms\":%.2f,\"p99_ms\":%.2f,"
        "\"median_after_xdotool_ms\":%.2f,\"p99_after_xdotool_ms\":%.2f}\n",
        clicks, quantile(fromStart, 0.5), quantile(fromStart, 0.99), quantile(fromReturn, 0.5),
        quantile(fromReturn, 0.99));
    XCloseDisplay(dpy);
    return 0;
}
