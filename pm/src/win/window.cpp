// The window table, the two tree roots, the class registry and calling a
// window procedure.
#include "win/window.h"

#include <unordered_map>
#include <utility>

#include "core/error.h"
#include "core/fault.h"
#include "win/trace.h"
#include "win/thread_state.h"
#include "win/procedure.h"

namespace pm {

HandleTable<Window> &windowTable() {
    // Allocated once and never deleted, so code that still runs while the process exits can use
    // the table. The tree mutex, the roots and the class map are held the same way.
    static auto *table = new HandleTable<Window>(HandleKind::Window);
    return *table;
}

std::mutex &treeMutex() {
    static auto *mutex = new std::mutex;
    return *mutex;
}

namespace {
// A root gets no queue, which is what isRoot() tests, and no class or procedure. It is not entered
// in windowTable() here, so findWindow answers for the root handles itself.
std::shared_ptr<Window> makeRoot(HWND hwnd) {
    auto root = std::make_shared<Window>();
    root->hwnd = hwnd;
    return root;
}
}  // namespace

const std::shared_ptr<Window> &desktopRoot() {
    static auto *root = new std::shared_ptr<Window>(makeRoot(HWND_DESKTOP));
    return *root;
}

const std::shared_ptr<Window> &objectRoot() {
    static auto *root = new std::shared_ptr<Window>(makeRoot(HWND_OBJECT));
    return *root;
}

std::shared_ptr<Window> findWindow(HWND hwnd, bool allowRoots) {
    if (allowRoots) {
        if (hwnd == HWND_DESKTOP) return desktopRoot();
        if (hwnd == HWND_OBJECT) return objectRoot();
    }
    std::shared_ptr<Window> w = windowTable().find(hwnd);
    if (!w) setError(PMERR_INVALID_HWND);
    return w;
}

bool isSelfOrAncestor(HWND ancestor, HWND window) {
    // Equal handles are answered before the lookup, so this is true even when they name no live
    // window. An unknown window otherwise gives false, with no error set here.
    if (ancestor == window) return true;
    std::shared_ptr<Window> w = windowTable().find(window);
    // Held for the whole climb, so that no parent link changes between two steps. The climb ends
    // where the weak parent link yields null.
    std::lock_guard lock(treeMutex());
    while (w) {
        if (w->hwnd == ancestor) return true;
        w = w->parent.lock();
    }
    return false;
}

namespace {
// Guards the map, not the classes in it: those are const and are replaced whole, so a window
// holding the old class keeps it unchanged.
std::mutex classMutex;
std::unordered_map<std::string, std::shared_ptr<const WindowClass>> &classes() {
    static auto *map = new std::unordered_map<std::string, std::shared_ptr<const WindowClass>>;
    return *map;
}
}  // namespace

std::shared_ptr<const WindowClass> findClass(const char *name) {
    std::lock_guard lock(classMutex);
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : it->second;
}

namespace {
void storeClass(std::shared_ptr<const WindowClass> cls) {
    std::lock_guard lock(classMutex);
    // std::move is only a cast here; the pointer is taken inside the assignment, after the key has
    // been read from it.
    classes()[cls->name] = std::move(cls);
}
}  // namespace

void registerClass(std::shared_ptr<const WindowClass> cls) {
    // The standard controls register through here.
    auto standard = std::make_shared<WindowClass>(*cls);
    // The flag is set on a copy, because the caller's class is const and may not carry it. A class
    // already stored under the name is replaced.
    standard->standard = true;
    storeClass(std::move(standard));
}

void registerClassOnce(const char *name, PFNWP proc) {
    std::lock_guard lock(classMutex);
    // Looking up and storing happen under one lock, so two threads asking at once register one
    // class. A new name yields a null entry, hence the null test below; a program's class of that
    // name is replaced.
    std::shared_ptr<const WindowClass> &stored = classes()[name];
    if (stored && stored->standard) return;
    auto cls = std::make_shared<WindowClass>(WindowClass{name, proc, 0, 0});
    cls->standard = true;
    stored = std::move(cls);
}

void setErrorForCaller(USHORT code) {
    // When another thread waits for the result, the code is only noted here, and runProcedure
    // hands it over on return. Otherwise the caller shares this thread's error, which is set
    // directly.
    ThreadState &self = currentThread();
    if (self.callerIsOtherThread)
        self.errorForCaller = code;
    else
        setError(code);
}

std::atomic<uint64_t> &controlChanges() {
    static std::atomic<uint64_t> changes{0};
    return changes;
}

void setControl(Window &w, std::shared_ptr<void> data) {
    std::lock_guard lock(treeMutex());
    controlChanges().fetch_add(1, std::memory_order_acq_rel);
    // If this was the last reference, the old data is destroyed with treeMutex() held, so its
    // destructor must not lock that mutex again.
    w.control = std::move(data);
}

namespace {

// The call itself: the thread's notes of the procedure running now are
// set for it and put back afterwards.
MRESULT runProcedure(ThreadState &self, Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind,
                     USHORT *errorForCaller) {
    // Read once per call: a procedure that subclasses its own window while running changes the
    // next message, not this one.
    PFNWP proc = w.proc.load(std::memory_order_acquire);
    HWND outerWindow = std::exchange(self.procedureWindow, w.hwnd);
    // Each procedure on the stack has its own error for its caller.
    USHORT outerError = std::exchange(self.errorForCaller, 0);
    // A non-null errorForCaller doubles as the sign that the sender is on another thread.
    bool outerCaller = std::exchange(self.callerIsOtherThread, errorForCaller != nullptr);
    bool outerDispatched = std::exchange(self.procedureDispatched, kind == CallKind::Dispatch);
    ++self.nesting;
    MRESULT result;
    {
        fault::ProgramCall program;
        result = proc(w.hwnd, msg, mp1, mp2);
    }
    --self.nesting;
    self.procedureWindow = outerWindow;
    // Takes this procedure's error and restores the outer one in one step. If A has noted an error
    // and then sends to B, B starts from 0 and A's error is back when B returns.
    USHORT mine = std::exchange(self.errorForCaller, outerError);
    self.callerIsOtherThread = outerCaller;
    self.procedureDispatched = outerDispatched;
    if (errorForCaller) *errorForCaller = mine;
    return result;
}

void traceCall(const ThreadState &self, const Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind,
               const trace::Origin &origin, MRESULT result) {
    trace::write(kind == CallKind::Dispatch ? "dispatch" : "send", origin, self.tid, w.hwnd, w.className(), msg, mp1,
                 mp2, result);
}

}  // namespace

MRESULT callProcedure(ThreadState &self, Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind,
                      USHORT *errorForCaller, const trace::Origin *origin) {
    // The origin of a message sent on this thread is taken before the
    // procedure changes what its parameters point at.
    std::optional<trace::Origin> here;
    if (!origin && trace::enabled()) [[unlikely]]
        origin = &here.emplace(trace::here(msg, mp1, mp2));
    MRESULT result = runProcedure(self, w, msg, mp1, mp2, kind, errorForCaller);
    // Traced after the return, since the result is part of the entry; messages the procedure sends
    // itself are therefore traced before it. If tracing was switched on during the call, no origin
    // was taken and an empty one is written.
    if (trace::enabled()) [[unlikely]]
        traceCall(self, w, msg, mp1, mp2, kind, origin ? *origin : trace::Origin{}, result);
    return result;
}

MRESULT callProcedure(Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind, USHORT *errorForCaller,
                      const trace::Origin *origin) {
    return callProcedure(currentThread(), w, msg, mp1, mp2, kind, errorForCaller, origin);
}

}  // namespace pm

using namespace pm;

/* Registers a window class for the whole process. Registering a name again
 * replaces the class for windows created afterwards. */
extern "C" BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
    PM_WIN_FAULT_POINT("WinRegisterClass", FALSE);
    ThreadState &self = currentThread();
    // Null is refused separately, so that it cannot match a thread whose own hab is 0.
    if (!hab || hab != self.hab) return fail(PMERR_INVALID_HAB, FALSE);
    // Window data of exactly 0x10000 bytes is still accepted; one byte more is refused.
    if (!pszClassName || !*pszClassName || !pfnWndProc || cbWindowData > 0x10000)
        return fail(PMERR_INVALID_PARAMETER, FALSE);
    if (auto existing = findClass(pszClassName); existing && existing->standard)
        return fail(PMERR_CLASS_RESERVED, FALSE);
    // The standard flag keeps its default, false, so the program may register this name again.
    storeClass(std::make_shared<const WindowClass>(WindowClass{pszClassName, pfnWndProc, flStyle, cbWindowData}));
    return TRUE;
}
