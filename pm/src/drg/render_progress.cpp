#include "drg/render_progress.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/error.h"
#include "drg/draginfo.h"
#include "drg/strhandle.h"
#include "win/desktop.h"

namespace pm::drg {

namespace {

// How often the size of a file being rendered is looked at.
constexpr auto kSizeEvery = std::chrono::milliseconds(100);

struct Drop {
    HWND frame = 0;
    size_t items = 0, done = 0;
    // The files of the renders under way (the source may take them one at
    // a time, after all were asked for), and what they hold together.
    std::map<const DRAGTRANSFER *, std::string> running;
    long long bytes = -1;
};

struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<const DRAGTRANSFER *, Drop> drops;  // by the array's first element
    bool watching = false;                       // the watcher thread runs
};

Progress &progress() {
    static auto *p = new Progress;  // the watcher may outlive static destruction
    return *p;
}

std::string textOf(const Drop &d) {
    char text[96];
    if (d.bytes >= 0)
        std::snprintf(text, sizeof text, "Rendering: %zu of %zu done, %.1f MB written", d.done, d.items,
                      (double)d.bytes / 1e6);
    else
        std::snprintf(text, sizeof text, "Rendering: %zu of %zu done", d.done, d.items);
    return text;
}

long long sizeOf(const std::string &file) {
    struct stat st;
    return !file.empty() && ::stat(file.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// What the files of the renders under way hold; -1 when none can be seen.
long long bytesOf(const Drop &d) {
    long long total = -1;
    for (const auto &[xfer, file] : d.running)
        if (long long n = sizeOf(file); n >= 0) total = std::max<long long>(total, 0) + n;
    return total;
}

// While renders run: the sizes of their files, a few times a second.
void watch() {
    Progress &p = progress();
    std::unique_lock lock(p.mutex);
    for (;;) {
        p.changed.wait(lock, [&] { return !p.drops.empty(); });
        p.changed.wait_for(lock, kSizeEvery);
        std::vector<std::pair<HWND, std::string>> shown;
        for (auto &[first, d] : p.drops) {
            long long bytes = bytesOf(d);
            if (bytes == d.bytes) continue;
            d.bytes = bytes;
            shown.emplace_back(d.frame, textOf(d));
        }
        lock.unlock();
        for (auto &[frame, text] : shown) desk::setProgress(frame, std::move(text));
        lock.lock();
    }
}

void show(HWND frame, std::string text) {
    if (frame) desk::setProgress(frame, std::move(text));
}

}  // namespace

void renderBegins(const DRAGTRANSFER *first, size_t count, const DRAGTRANSFER *xfer) {
    KeepLastError keep;  // the caller's conversation sees nothing of this
    HWND frame = dropTargetOf(xfer->pditem);
    if (!frame) return;
    std::shared_ptr<const std::string> file = stringOf(xfer->hstrRenderToName);
    Progress &p = progress();
    std::string text;
    bool wasIdle;
    {
        std::lock_guard lock(p.mutex);
        wasIdle = p.drops.empty();
        Drop &d = p.drops[first];
        d.frame = frame;
        d.items = count;
        d.running[xfer] = file ? *file : std::string();
        d.bytes = bytesOf(d);
        text = textOf(d);
        if (!p.watching) {
            p.watching = true;
            std::thread(watch).detach();
        }
    }
    // The watcher waits for a first drop, then looks at its own pace: a
    // render that begins meanwhile does not wake it.
    if (wasIdle) p.changed.notify_all();
    show(frame, std::move(text));
}

void renderEnds(const DRAGTRANSFER *first, const DRAGTRANSFER *xfer) {
    Progress &p = progress();
    HWND frame = 0;
    std::string text;
    {
        std::lock_guard lock(p.mutex);
        auto it = p.drops.find(first);
        if (it == p.drops.end()) return;
        Drop &d = it->second;
        frame = d.frame;
        if (++d.done < d.items) {
            d.running.erase(xfer);
            d.bytes = bytesOf(d);
            text = textOf(d);
        } else {
            p.drops.erase(it);
        }
    }
    show(frame, std::move(text));
}

void transfersGone(const DRAGTRANSFER *first) {
    Progress &p = progress();
    HWND frame = 0;
    {
        std::lock_guard lock(p.mutex);
        auto it = p.drops.find(first);
        if (it == p.drops.end()) return;
        frame = it->second.frame;
        p.drops.erase(it);
    }
    show(frame, {});
}

}  // namespace pm::drg
