// The floor for the program's start-up memory: what Xlib and cairo alone
// take to show what the program shows at start-up. Two 512x384 windows,
// each painted with cairo into an image surface of its own and put on the
// screen with XPutImage (as the x11 display does), with one line of text in
// DejaVu Sans. Prints "painted" once both windows have been painted after
// their first Expose, then waits until stdin closes.
//
//   xlib_anchor   (DISPLAY set; bench/app/start_memory.sh runs it)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kWidth = 512, kHeight = 384;

struct Frame {
    Window window = 0;
    cairo_surface_t *surface = nullptr;
    bool painted = false;
};

void paint(Display *dpy, GC gc, Frame &f, const char *text) {
    cairo_t *cr = cairo_create(f.surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 8, 20);
    cairo_show_text(cr, text);
    cairo_destroy(cr);
    cairo_surface_flush(f.surface);
    XImage *image = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 24, ZPixmap, 0,
                                 (char *)cairo_image_surface_get_data(f.surface), kWidth, kHeight, 32,
                                 cairo_image_surface_get_stride(f.surface));
    XPutImage(dpy, f.window, gc, image, 0, 0, 0, 0, kWidth, kHeight);
    image->data = nullptr;  // the surface's
    XDestroyImage(image);
    f.painted = true;
}

}  // namespace

int main() {
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "xlib_anchor: cannot open the display\n");
        return 1;
    }
    Frame frames[2];
    const char *texts[2] = {"'Drag' Container", "'Drop' Container"};
    for (int i = 0; i < 2; ++i) {
        frames[i].window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 40 + 560 * i, 40, kWidth, kHeight, 0, 0,
                                               WhitePixel(dpy, DefaultScreen(dpy)));
        XStoreName(dpy, frames[i].window, texts[i]);
        XSelectInput(dpy, frames[i].window, ExposureMask);
        XMapWindow(dpy, frames[i].window);
        frames[i].surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    }
    GC gc = XCreateGC(dpy, frames[0].window, 0, nullptr);
    bool told = false;
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type != Expose || e.xexpose.count != 0) continue;
            for (int i = 0; i < 2; ++i)
                if (frames[i].window == e.xexpose.window) paint(dpy, gc, frames[i], texts[i]);
        }
        XSync(dpy, False);
        if (!told && frames[0].painted && frames[1].painted) {
            told = true;
            std::printf("painted\n");
            std::fflush(stdout);
        }
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) break;
        if (fds[1].revents) {
            char c;
            if (read(0, &c, 1) <= 0) break;
        }
    }
    for (Frame &f : frames) cairo_surface_destroy(f.surface);
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    return 0;
}
