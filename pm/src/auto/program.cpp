// {"cmd":"idle"}, {"cmd":"screenshot"} and {"cmd":"stats"}: the program as
// a whole.
#include <cairo.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "auto/commands.h"
#include "auto/replacement_file.h"
#include "core/stats.h"
#include "win/desktop.h"
#include "pm/testing.h"
#include "win/idle.h"

namespace pm::automation {

namespace {

// One hour, the largest timeout_ms that idleWait accepts.
constexpr long kMaxIdleWaitMs = 3600 * 1000;

// Lets a unique_ptr drop the surface reference on every way out of screenshotCommand, the throwing
// ones included.
struct SurfaceDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
// Where cairo's PNG writer puts its bytes: the new file, and the first
// write error, if any.
struct PngOutput {
    // Borrowed from the ReplacementFile, which closes it; nothing here may.
    int fd;
    int error = 0;
};

// Cairo calls this once for each chunk of the PNG. One write may take only part of a chunk, so the
// loop goes on with the rest: of 8192 bytes with 5000 taken, the next round offers 3192.
cairo_status_t writeToFile(void *closure, const unsigned char *data, unsigned int length) {
    auto *out = (PngOutput *)closure;
    while (length > 0) {
        ssize_t n = ::write(out->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno and would repeat forever if retried, so it ends
        // the picture as EIO.
        if (n <= 0) {
            out->error = n < 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= (unsigned int)n;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

IdleWait idleWait(const Request &r) { return {r.integer("timeout_ms", 0, kMaxIdleWaitMs), r.flag("in_drag")}; }

Reply idleCommand(const Request &r) {
    auto [ms, inDrag] = idleWait(r);
    if (!idle::waitUntilIdle(std::chrono::milliseconds(ms), inDrag))
        throw CommandError("still busy after " + std::to_string(ms) + " ms");
    return {};
}

const std::string &screenshotPath(const Request &r) {
    const std::string &path = r.string("path");
    if (path.empty() || path[0] != '/') throw CommandError("field \"path\" must be an absolute path");
    // The file calls take a C string, which would end at the NUL and name a different file from
    // the one requested.
    if (path.find('\0') != std::string::npos) throw CommandError("field \"path\" must not contain NUL");
    return path;
}

Reply screenshotCommand(const Request &r) {
    const std::string &path = screenshotPath(r);
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> screen(desk::composeScreen());
    // The picture goes to a new file that replaces the one at path only
    // once it is whole: a failed screenshot leaves path as it was.
    std::string why;
    std::optional<ReplacementFile> file = ReplacementFile::create(path, why);
    if (!file) throw CommandError("cannot write " + quoted(path) + ": " + why);
    PngOutput out{file->fd()};
    cairo_status_t status = cairo_surface_write_to_png_stream(screen.get(), writeToFile, &out);
    // out.error is set only when a write failed, and then says more than cairo's general write
    // error; with 0 the failure is cairo's own, such as lack of memory.
    if (status != CAIRO_STATUS_SUCCESS)
        throw CommandError("cannot write " + quoted(path) + ": " +
                           (out.error ? std::strerror(out.error) : cairo_status_to_string(status)));
    // Until this succeeds the new file is temporary, and a throw here or above removes it through
    // file's destructor.
    if (!file->commit(why)) throw CommandError("cannot write " + quoted(path) + ": " + why);
    return {{"width", cairo_image_surface_get_width(screen.get())},
            {"height", cairo_image_surface_get_height(screen.get())}};
}

Reply statsCommand(const Request &) {
    PMSTATS s{};
    PmQueryStats(&s);
    // The stats:: counters are loaded one by one after PmQueryStats has returned, so while other
    // threads run the numbers need not belong to one instant.
    return {
        {"threads", s.cThreads},
        {"windows", s.cWindows},
        {"strhandles", stats::strHandles.load()},
        {"draginfos", stats::dragInfos.load()},
        {"dragtransfers", stats::dragTransfers.load()},
        {"alarms", s.cAlarms},
        {"beeps", s.cBeeps},
        {"faults", PmFaultPending()},
    };
}

}  // namespace pm::automation
