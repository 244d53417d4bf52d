// {"cmd":"idle"}, {"cmd":"screenshot"} and {"cmd":"stats"}: the program as
// a whole.
#include <cairo.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "auto/commands.h"
#include "core/stats.h"
#include "desk/desktop.h"
#include "pm/testing.h"
#include "win/idle.h"

namespace pm::automation {

namespace {

constexpr long kMaxIdleWaitMs = 3600 * 1000;

struct SurfaceDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

cairo_status_t writeToFile(void *closure, const unsigned char *data, unsigned int length) {
    return std::fwrite(data, 1, length, (std::FILE *)closure) == length ? CAIRO_STATUS_SUCCESS
                                                                        : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

long idleTimeout(const Request &r) { return r.integer("timeout_ms", 0, kMaxIdleWaitMs); }

Reply idleCommand(const Request &r) {
    long ms = idleTimeout(r);
    if (!idle::waitUntilIdle(std::chrono::milliseconds(ms)))
        throw CommandError("still busy after " + std::to_string(ms) + " ms");
    return {};
}

const std::string &screenshotPath(const Request &r) {
    const std::string &path = r.string("path");
    if (path.empty() || path[0] != '/') throw CommandError("field \"path\" must be an absolute path");
    if (path.find('\0') != std::string::npos) throw CommandError("field \"path\" must not contain NUL");
    return path;
}

Reply screenshotCommand(const Request &r) {
    const std::string &path = screenshotPath(r);
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> screen(desk::composeScreen());
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw CommandError("cannot write " + quoted(path) + ": " + std::strerror(errno));
    cairo_status_t status = cairo_surface_write_to_png_stream(screen.get(), writeToFile, file.get());
    int closed = std::fclose(file.release());
    if (status != CAIRO_STATUS_SUCCESS || closed != 0) {
        std::remove(path.c_str());
        throw CommandError("cannot write " + quoted(path) + ": " +
                           (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : std::strerror(errno)));
    }
    return {{"width", cairo_image_surface_get_width(screen.get())},
            {"height", cairo_image_surface_get_height(screen.get())}};
}

Reply statsCommand(const Request &) {
    PMSTATS s{};
    PmQueryStats(&s);
    return {
        {"threads", s.cThreads},
        {"windows", s.cWindows},
        {"strhandles", stats::strHandles.load()},
        {"draginfos", stats::dragInfos.load()},
        {"dragtransfers", stats::dragTransfers.load()},
        {"alarms", s.cAlarms},
        {"beeps", s.cBeeps},
    };
}

}  // namespace pm::automation
