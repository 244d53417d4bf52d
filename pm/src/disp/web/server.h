// The web display's server: HTTP and WebSocket on one port, served by one
// thread of the layer (web/net.h has its inside).
//
// Its calls are made on any thread; they record what changed and wake the
// server thread, which sends it to every viewer as fast as each one takes
// it (see Viewer), so the caller never waits for a browser.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "disp/web/frame.h"

namespace pm::disp::web {

// The screen's size in the layer's pixels and the device pixels each of
// them has each way (disp::Surface).
struct ScreenSize {
    int width = 1024, height = 768, scale = 1;
    bool operator==(const ScreenSize &) const = default;
};

struct Options {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port
    bool nextFree = true;        // take the next free port when port is taken
    ScreenSize screen;
};

struct Net;

class Server {
public:
    // Binds, starts the server thread and tells the URL to open (with the
    // token); null and why when it cannot.
    static std::unique_ptr<Server> start(const Options &options, std::string &url, std::string &whyNot);
    ~Server();  // stop()
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Tells every viewer that the program has ended, waits a little for
    // them to hear it, and ends the server thread. Idempotent.
    void stop();

    void damage(const Rect &screenRect);
    void title(const std::string &title);
    void bell();
    void cursor(const char *cssCursor);
    // The favicon of the tabs: a PNG image, or empty for none.
    void icon(std::string png);

    // The controlling tab asks for a screen of its viewport's size and its
    // pixel ratio: resize (on the server thread) makes it so, or as much of
    // it as it may (a size fixed by the user stays), and returns the screen
    // as it now is. When that changed, the tabs get the new screen and all
    // of it.
    using ScreenRequest = std::function<ScreenSize(const ScreenSize &asked)>;
    void onScreenRequest(ScreenRequest resize);

private:
    explicit Server(std::shared_ptr<Net> net);
    std::shared_ptr<Net> net_;
};

}  // namespace pm::disp::web
