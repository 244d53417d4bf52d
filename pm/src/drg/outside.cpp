// Drops on other programs (see outside.h): the offer, the private
// directory, and the thread that plays the target.
#include "drg/outside.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/fault.h"
#include "core/shown_text.h"
#include "drg/rmf.h"
#include "drg/saved_file.h"
#include "drg/strhandle.h"
#include "pm/dos.h"
#include "core/layer_messages.h"
#include "win/window.h"

namespace pm::drg::outside {

namespace {

constexpr const char *kWindowClass = "#OutsideDrop";
// Counts bytes, not characters, and includes the ".txt" that fileNameFor appends, which leaves 251
// bytes for the name itself.
constexpr size_t kMaxFileName = 255;

// A zero handle and a handle without a string both read as empty, so callers have a single case to
// test for.
std::string stringOrEmpty(HSTR h) {
    std::shared_ptr<const std::string> s = h ? stringOf(h) : nullptr;
    return s ? *s : std::string();
}

// Guards madeDirectory, for privateDirectory as well as for the exit handler.
std::mutex dirMutex;
std::string *madeDirectory = nullptr;  // never freed: removed at exit

// Uses the error_code form of remove_all, so a file that cannot be removed does not throw while
// the process is exiting.
void removeDirectoryAtExit() {
    std::lock_guard lock(dirMutex);
    if (!madeDirectory) return;
    std::error_code ignored;
    std::filesystem::remove_all(*madeDirectory, ignored);
}

// ---- The thread that plays the target --------------------------------------

class OutsideDrop final : public disp::OutsideSaver, public std::enable_shared_from_this<OutsideDrop> {
public:
    OutsideDrop(PDRAGINFO pdinfo, disp::OutsideOffer offer) : info_(pdinfo), offer_(std::move(offer)) {}

    // Starts the thread and waits until its window exists; 0 if it could not.
    HWND start() {
        // The thread argument is a heap copy of the shared_ptr: it holds a reference across the
        // void pointer, so the object lives until run returns even if the back end lets go of its
        // saver earlier.
        auto *arg = new (std::nothrow) std::shared_ptr<OutsideDrop>(shared_from_this());
        if (!arg) return fail(PMERR_RESOURCE_LIMIT, HWND(0));
        if (_beginthread(threadMain, nullptr, 0, arg) == -1) {
            // No thread took the argument over, so it is freed here.
            delete arg;
            return fail(PMERR_RESOURCE_LIMIT, HWND(0));
        }
        std::unique_lock lock(mutex_);
        // Waits for started_ and not for hwnd_, because run sets started_ also when no window
        // could be made; waiting for a window would then never end.
        ready_.wait(lock, [&] { return started_; });
        return hwnd_ ? hwnd_ : fail(PMERR_RESOURCE_LIMIT, HWND(0));
    }

    void saveOne(const std::string &path, std::function<void(bool)> done) override {
        // Runs later on another thread, hence the copy of path. The lambda is mutable so that done
        // can be moved out of it.
        hand([this, path, done = std::move(done)]() mutable { doSaveOne(path, std::move(done)); });
    }
    void saveAll(std::function<void(std::vector<std::string>)> done) override {
        hand([this, done = std::move(done)]() mutable { doSaveAll(std::move(done)); });
    }
    void over() override {
        hand([this] { doOver(); });
    }

private:
    struct Item {
        // An item leaves Waiting once, either through render or straight to Ended. The save and
        // over tasks pick up only Waiting items, so an item is not asked for twice.
        enum State { Waiting, Rendering, Ended } state = Waiting;
        std::string path;  // the file the source renders into
        // A direct save: the file reserved in the target's folder, which
        // receives a copy of path once it is rendered.
        std::optional<SavedFile> saved;
        // Whether the target has its file, which is not the same as what the source reported: a
        // direct save whose copy failed stays false.
        bool written = false;
    };

    // Lets the static windowProc find its object. It is per thread, so drops that run at the same
    // time do not see each other's.
    static thread_local OutsideDrop *current;

    static void threadMain(void *p) {
        std::shared_ptr<OutsideDrop> self = std::move(*static_cast<std::shared_ptr<OutsideDrop> *>(p));
        delete static_cast<std::shared_ptr<OutsideDrop> *>(p);
        self->run();
    }

    static MRESULT windowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
        // While WinCreateWindow is still running hwnd_ is not set, so the creation messages go to
        // WinDefWindowProc. Only this thread writes hwnd_, so it is read here without the lock.
        if (current && hwnd == current->hwnd_) {
            if (msg == WM_PM_RUNTASKS) {
                current->runTasks();
                return nullptr;
            }
            if (msg == DM_RENDERCOMPLETE) {
                current->renderComplete((PDRAGTRANSFER)mp1, SHORT1FROMMP(mp2));
                return nullptr;
            }
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    void run() {
        fault::LayerCall layer;
        HAB hab = WinInitialize(0);
        HMQ hmq = hab ? WinCreateMsgQueue(hab, 0) : NULLHANDLE;
        HWND hwnd = NULLHANDLE;
        if (hmq) {
            registerClassOnce(kWindowClass, windowProc);
            current = this;
            hwnd = WinCreateWindow(HWND_OBJECT, kWindowClass, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr,
                                   nullptr);
        }
        {
            // The window and the flag are set under one lock, so start never sees started_ with a
            // window handle still to come.
            std::lock_guard lock(mutex_);
            hwnd_ = hwnd;
            started_ = true;
        }
        ready_.notify_all();
        if (hwnd) {
            QMSG qmsg;
            while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
            // Reached once settle has posted WM_QUIT. The window goes first, then the queue it
            // depends on, then the anchor block.
            WinDestroyWindow(hwnd);
        }
        current = nullptr;
        if (hmq) WinDestroyMsgQueue(hmq);
        if (hab) WinTerminate(hab);
    }

    // Runs task on the thread (any thread may call this).
    void hand(std::function<void()> task) {
        // The handle is copied under the lock and the message posted after it is released. The
        // message carries no data: the task itself travels in tasks_.
        HWND hwnd;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            hwnd = hwnd_;
        }
        fault::LayerCall layer;
        WinPostMsg(hwnd, WM_PM_RUNTASKS, nullptr, nullptr);
    }

    // One message may run several tasks: if two are queued before the first message arrives, that
    // one runs both and the second finds the queue empty.
    void runTasks() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs without the lock, so that a task, or a callback it calls, may use hand without
            // a deadlock.
            task();
        }
    }

    // The target's folder is written only through the file reserved there;
    // the source renders into a file of the private directory, where no
    // other process can put anything in its way.
    void doSaveOne(const std::string &path, std::function<void(bool)> done) {
        // Queued before anything is tried, so settle answers this caller too when the item has
        // already ended or the drop is over. A request that comes during a render waits for that
        // render's result.
        oneWaiting_.push_back(std::move(done));
        if (!over_ && !items_.empty() && items_[0].state == Item::Waiting) {
            Item &item = items_[0];
            // If nothing could be reserved, saved stays empty, no private file is made, and the
            // empty name leads to the failure branch below.
            if (std::optional<SavedFile> reserved = SavedFile::reserve(path)) item.saved.emplace(std::move(*reserved));
            std::string rendered = item.saved ? newPrivateFile() : std::string();
            if (rendered.empty()) {
                item.saved.reset();
                endConversation(DrgQueryDragitemPtr(info_, 0), DMFL_TARGETFAIL);
                item.state = Item::Ended;
            } else {
                render(0, rendered);
            }
        }
        settle();
    }

    void doSaveAll(std::function<void(std::vector<std::string>)> done) {
        // In a drag of one item offer_.files is empty, so nothing is rendered for this call; it is
        // answered when that item has ended in some other way.
        allWaiting_.push_back(std::move(done));
        if (!over_)
            for (size_t i = 0; i < items_.size() && i < offer_.files.size(); ++i)
                if (items_[i].state == Item::Waiting) render(i, offer_.files[i]);
        settle();
    }

    void doOver() {
        // Stops new renders but leaves those under way alone: the thread runs on until their
        // DM_RENDERCOMPLETE has arrived.
        over_ = true;
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].state == Item::Waiting) {
                endConversation(DrgQueryDragitemPtr(info_, (ULONG)i), DMFL_TARGETFAIL);
                items_[i].state = Item::Ended;
            }
        settle();
    }

    // Asks item i's source to render it into path.
    void render(size_t i, const std::string &path) {
        Item &item = items_[i];
        item.state = Item::Rendering;
        item.path = path;
        PDRAGITEM pditem = DrgQueryDragitemPtr(info_, (ULONG)i);
        std::optional<std::pair<std::string, std::string>> rmf =
            pditem ? rmfFirstPair(stringOrEmpty(pditem->hstrRMF)) : std::nullopt;
        // A missing item, an item without a usable mechanism and format, and a failed allocation
        // all end up as a null xfer and share the failure path.
        PDRAGTRANSFER xfer = pditem && rmf ? DrgAllocDragtransfer(1) : nullptr;
        if (!xfer) {
            settleFile(item, false);
            endConversation(pditem, DMFL_TARGETFAIL);
            item.state = Item::Ended;
            return;
        }
        xfer->cb = sizeof(DRAGTRANSFER);
        xfer->hwndClient = hwnd_;
        xfer->pditem = pditem;
        // Puts the pair back into RMF syntax: DRM_OS2FILE and DRF_TEXT give
        // "<DRM_OS2FILE,DRF_TEXT>".
        xfer->hstrSelectedRMF = DrgAddStrHandle(("<" + rmf->first + "," + rmf->second + ">").c_str());
        xfer->hstrRenderToName = DrgAddStrHandle(path.c_str());
        xfer->usOperation = DO_COPY;
        // Entered before any message is sent, because renderComplete ignores a transfer that is
        // not in this map.
        rendering_[xfer] = i;
        // Without both strings the source could not know what to render or where, so it is not
        // asked at all.
        bool asked = xfer->hstrSelectedRMF && xfer->hstrRenderToName;
        if (asked && (pditem->fsControl & DC_PREPARE))
            asked = DrgSendTransferMsg(pditem->hwndItem, DM_RENDERPREPARE, MPFROMP(xfer), nullptr) != nullptr;
        // hwndItem is read again here, so if the source changed it while preparing, DM_RENDER goes
        // to the new window.
        if (asked) asked = DrgSendTransferMsg(pditem->hwndItem, DM_RENDER, MPFROMP(xfer), nullptr) != nullptr;
        if (!asked) ended(xfer, false);  // nothing will come back for it
    }

    void renderComplete(PDRAGTRANSFER xfer, USHORT fsRender) {
        // Only the pointer's value is looked up, so a completion for a transfer already freed is
        // dropped without reading its memory.
        if (!rendering_.count(xfer)) return;
        ended(xfer, (fsRender & DMFL_RENDEROK) != 0);
        settle();
    }

    // Item of xfer is done: rendered or not (see settleFile for its files).
    void ended(PDRAGTRANSFER xfer, bool written) {
        // The index must be read before the entry is erased, and xfer is freed last because its
        // item and string handles are still needed until then.
        size_t i = rendering_.at(xfer);
        rendering_.erase(xfer);
        Item &item = items_[i];
        item.written = settleFile(item, written);
        item.state = Item::Ended;
        // Reports what the target got: if the source rendered well but the copy into the reserved
        // file failed, the source is told DMFL_TARGETFAIL.
        endConversation(xfer->pditem, item.written ? DMFL_TARGETSUCCESSFUL : DMFL_TARGETFAIL);
        DrgDeleteStrHandle(xfer->hstrSelectedRMF);
        DrgDeleteStrHandle(xfer->hstrRenderToName);
        DrgFreeDragtransfer(xfer);
    }

    // What stays of an item's render: a file written stays for the target
    // to take, one not written goes; a direct save's rendered file is
    // copied into the file reserved for it and goes either way. Whether
    // the target has its file.
    static bool settleFile(Item &item, bool written) {
        // Noted before saved is reset below, since the removal still depends on it.
        bool direct = item.saved.has_value();
        if (direct) {
            // The copy is tried only if the source reported success.
            written = written && item.saved->fill(item.path);
            item.saved.reset();  // the reserved file goes unless it was filled
        }
        if (direct || !written) {
            std::error_code ignored;
            // The source may never have made the file, so a failed removal does not matter.
            std::filesystem::remove(item.path, ignored);
        }
        return written;
    }

    // An item's end of conversation, to the window that renders it (or,
    // for an item that cannot be read, the drag's source).
    void endConversation(PDRAGITEM pditem, ULONG flags) {
        HWND to = pditem && pditem->hwndItem ? pditem->hwndItem : info_->hwndSource;
        DrgSendTransferMsg(to, DM_ENDCONVERSATION, (MPARAM)(pditem ? pditem->ulItemID : 0), MPFROMLONG(flags));
    }

    // Answers whoever waits for what has ended; after the last item of an
    // ended drop, lets go of the drop and ends the thread.
    void settle() {
        // Exchanging the list for an empty one before the calls means each waiting callback is
        // answered once, however often settle runs.
        if (!items_.empty() && items_[0].state == Item::Ended)
            for (auto &done : std::exchange(oneWaiting_, {})) done(items_[0].written);
        bool allEnded = true;
        for (const Item &item : items_) allEnded = allEnded && item.state == Item::Ended;
        if (allEnded) {
            std::vector<std::string> written;
            for (const Item &item : items_)
                if (item.written) written.push_back(item.path);
            for (auto &done : std::exchange(allWaiting_, {})) done(written);
        }
        // settle can run again after the release, for instance for a task queued late; released_
        // keeps the DRAGINFO from being freed twice.
        if (over_ && allEnded && !released_) {
            released_ = true;
            // The string handles are found through the DRAGINFO, so they go before it does.
            DrgDeleteDraginfoStrHandles(info_);
            DrgFreeDraginfo(info_);
            WinPostMsg(hwnd_, WM_QUIT, nullptr, nullptr);
        }
    }

    // Must stay declared before items_, whose initialiser reads info_->cditem: members are
    // initialised in the order of their declaration.
    PDRAGINFO info_;
    disp::OutsideOffer offer_;

    // Guards started_, hwnd_ and tasks_, which other threads use too. The members from items_ on
    // are used without it, by the tasks and messages of the drop's thread.
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    HWND hwnd_ = NULLHANDLE;
    std::deque<std::function<void()>> tasks_;

    // The thread's own.
    std::vector<Item> items_ = std::vector<Item>(info_->cditem);
    std::map<PDRAGTRANSFER, size_t> rendering_;
    std::vector<std::function<void(bool)>> oneWaiting_;
    std::vector<std::function<void(std::vector<std::string>)>> allWaiting_;
    bool over_ = false;
    bool released_ = false;
};

thread_local OutsideDrop *OutsideDrop::current = nullptr;

}  // namespace

std::string fileNameFor(const DRAGITEM &item) {
    std::string name = stringOrEmpty(item.hstrTargetName);
    if (name.empty()) name = stringOrEmpty(item.hstrSourceName);
    std::string shown = text::shownAsName(name).str();
    // A slash would turn the name into a path leading to another directory.
    for (char &c : shown)
        if (c == '/') c = '_';
    // Replaces only the leading run: "..a.b" becomes "__a.b". This also rules out "." and ".." as
    // names.
    for (char &c : shown) {
        if (c != '.') break;
        c = '_';
    }
    if (shown.empty()) shown = "untitled";
    const std::string extension = ".txt";
    // Cut at the start of a character, so the name stays UTF-8.
    size_t keep = 0;
    // 300 ASCII letters are cut to 251, making 255 bytes with the extension. If a two-byte
    // character starts at byte 250, it would need 256, so the cut falls before it and the name has
    // 254.
    while (keep < shown.size()) {
        size_t next = keep + text::characterLength(shown, keep);
        if (next + extension.size() > kMaxFileName) break;
        keep = next;
    }
    return shown.substr(0, keep) + extension;
}

std::string privateDirectory() {
    // Held until the directory exists, so two threads asking at once get the same one.
    std::lock_guard lock(dirMutex);
    if (madeDirectory) return *madeDirectory;
    std::string base;
    for (const char *var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *v = std::getenv(var);
        std::error_code ec;
        // A relative path or one that is not a directory is passed over, and the next variable is
        // tried.
        if (v && *v == '/' && std::filesystem::is_directory(v, ec)) {
            base = v;
            break;
        }
    }
    if (base.empty()) base = "/tmp";
    const char *program =
        program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name : "pm";
    std::string path = base + "/" + program + "-drag-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return fail(PMERR_RESOURCE_LIMIT, std::string());
    // Set only on success: after a failure the next call tries again, and the exit handlers below
    // are registered just once.
    madeDirectory = new std::string(buffer.data());
    std::atexit(removeDirectoryAtExit);
    std::at_quick_exit(removeDirectoryAtExit);
    return *madeDirectory;
}

std::string newPrivateFile() {
    std::string dir = privateDirectory();
    if (dir.empty()) return dir;
    static std::atomic<unsigned> saves{0};
    for (;;) {
        std::string path = dir + "/save-" + std::to_string(++saves);
        // O_EXCL makes an existing name fail with EEXIST, which moves on to the next number; other
        // errors end the loop, as a new number would not help.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return fail(PMERR_RESOURCE_LIMIT, std::string());
    }
}

std::optional<disp::OutsideOffer> offerFor(PDRAGINFO pdinfo) {
    fault::LayerCall layer;
    if (!DrgAccessDraginfo(pdinfo) || pdinfo->cditem == 0) return std::nullopt;
    disp::OutsideOffer offer;
    // A single item is offered by name only; its private file is made in doSaveOne, once a target
    // asks for it.
    if (pdinfo->cditem == 1) {
        PDRAGITEM item = DrgQueryDragitemPtr(pdinfo, 0);
        if (!item) return std::nullopt;
        offer.saveName = fileNameFor(*item);
        return offer;
    }
    std::string dir = privateDirectory();
    if (dir.empty()) return std::nullopt;
    static std::atomic<unsigned> drags{0};
    // A directory for each drag, so equal names in separate drags do not collide.
    dir += "/drag-" + std::to_string(++drags);
    if (::mkdir(dir.c_str(), 0700) != 0) return fail(PMERR_RESOURCE_LIMIT, std::optional<disp::OutsideOffer>());
    std::set<std::string> taken;
    for (ULONG i = 0; i < pdinfo->cditem; ++i) {
        PDRAGITEM item = DrgQueryDragitemPtr(pdinfo, i);
        // An unreadable item still gets a name, because doSaveAll takes files[i] as the path of
        // item i and a gap would shift those after it.
        std::string name = item ? fileNameFor(*item) : "untitled.txt";
        int n = 1;
        while (taken.count(numberedName(name, n))) ++n;
        // Stores the numbered name, so later items are checked against the names really given out.
        taken.insert(numberedName(name, n));
        offer.files.push_back(dir + "/" + numberedName(name, n));
    }
    return offer;
}

Started startDrop(PDRAGINFO pdinfo, const disp::OutsideOffer &offer) {
    std::shared_ptr<OutsideDrop> drop;
    try {
        drop = std::make_shared<OutsideDrop>(pdinfo, offer);
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, Started{});
    }
    HWND hwnd = drop->start();
    // Nothing has been released at this point: the hold on pdinfo is still the caller's to free.
    if (!hwnd) return {};
    return {hwnd, drop};
}

}  // namespace pm::drg::outside
