// The inside of the web display's server, on Boost.Beast (HTTP and
// WebSocket over Boost.Asio). Everything here runs on the server thread,
// except what Net's mutex guards.
//
//  - Net accepts connections and serves each one's HTTP request
//    (web/server.cpp); an upgrade to a WebSocket becomes a Viewer.
//  - A Viewer (web/viewer.cpp) is one browser tab. It has its own damage:
//    the parts of the screen it has not been sent since they changed. It
//    sends a frame only while fewer than kMaxFramesInFlight are not yet
//    drawn (the page acknowledges at once the first it draws in an
//    animation frame, the others at the next one), so frames come no
//    faster than the browser's frame rate, and a slow page or network
//    only makes its damage cover more of the screen: nothing queues, and
//    the program never waits for it.
//  - The oldest viewer controls the program; the others only watch, and
//    the next oldest takes over when it leaves.
//  - Connections that have not shown the token yet are few and short-lived
//    (kTokenDeadline, maxWaiting, the oldest dropped first), so that
//    idle connections cannot take the descriptors the program and the
//    token holder need; out of descriptors, the server makes room or pauses
//    its accepting, never retries at once.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "disp/web/server.h"

namespace pm::disp::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class Viewer;
class Request;

// What a Viewer sends besides frames: small JSON texts, at most one of
// each kind waiting (a newer title replaces an older one not yet sent).
enum class Note { Hello, Role, Title, Bell, Cursor, Icon };

struct Net : std::enable_shared_from_this<Net> {
    static constexpr size_t kMaxViewers = 8;

    Options options;
    std::string token;
    unsigned short port = 0;  // as bound

    // Before ioc: the requests its handlers hold leave them as it goes.
    bool destroying = false;
    std::list<Request *> waiting;  // requests that have not shown the token, oldest first
    size_t maxWaiting = 64;        // set from the descriptor limit at the start

    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    ~Net();

    // Shared with the callers' threads.
    std::mutex mutex;
    struct Pending {
        Damage damage;
        std::optional<std::string> title, cursor, icon;
        int bells = 0;
    } pending;
    Server::ScreenRequest screenRequest;  // may be empty
    bool woken = false;                   // a pump is on its way to the server thread
    bool stopped = false;                 // stop() was called
    bool ended = false;                   // every viewer has been told that the program ended
    std::condition_variable endedChanged;

    // The server thread's own.
    std::vector<std::shared_ptr<Viewer>> viewers;  // oldest first
    // Accepting waits while the process has no descriptor to spare; one
    // held back (spare) lets it still turn a connection away at once.
    asio::steady_timer acceptPause{ioc};
    std::chrono::milliseconds acceptBackoff{0};
    bool acceptPaused = false;
    int spare = -1;
    std::string title, cursor = "default";
    std::string icon;  // the favicon's data: URL, or empty
    bool stopping = false;
    uint64_t generation = 0;  // counts changes of the screen
    struct Composed {
        cairo_surface_t *surface = nullptr;
        uint64_t generation = 0;
        ~Composed() {
            if (surface) cairo_surface_destroy(surface);
        }
    } composed;

    // Any thread: runs pump() on the server thread soon. Mutex held.
    void wakeLocked();
    // Hands what changed to every viewer and lets each send what it may.
    void pump();
    void accept();
    void admit(tcp::socket socket);
    void acceptFailed(const beast::error_code &ec);
    // One connection accepted and closed at once, with the spare
    // descriptor (none when the program took it meanwhile).
    void turnOneAway();
    void resumeAccept();
    // A connection of the server has closed: a descriptor is free.
    void descriptorFreed();
    // The screen as it is now (composed at most once per change).
    cairo_surface_t *screen();
    // A viewer's WebSocket is open / has closed.
    void joined(const std::shared_ptr<Viewer> &viewer);
    void left(Viewer *viewer);
    // The controlling viewer's page has a viewport of this size and scale.
    void screenAsked(const ScreenSize &asked);
    // The program ends: tell every viewer.
    void endAll();
    std::string noteText(Note note) const;
};

class Viewer : public std::enable_shared_from_this<Viewer> {
public:
    static constexpr size_t kMaxMessage = 4096;  // the page's messages are far smaller
    // Frames sent before the page has drawn them. With one, frames come at
    // the page's animation frame rate and no faster (two let them come at
    // twice that rate, for no gain in latency that could be measured).
    static constexpr int kMaxFramesInFlight = 1;

    Viewer(Net &net, beast::tcp_stream &&stream);

    // Completes the WebSocket handshake of request.
    void accept(const http::request<http::empty_body> &request);

    void damage(const Damage &d) { damage_.add(d); }
    void damageAll();
    void note(Note note, std::string text);
    void setControls(bool controls);
    bool controls() const { return controls_; }
    // Closes the WebSocket saying that the program has ended.
    void end();
    // Sends what is waiting, when nothing is being sent.
    void flush();

private:
    void read();
    void onRead(beast::error_code ec);
    void onWrite(beast::error_code ec);
    void gone();

    Net &net_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::pair<Note, std::string>> notes_;
    std::string out_;  // being written
    Damage damage_;
    int framesInFlight_ = 0;  // sent and not yet acknowledged
    bool open_ = false, writing_ = false, ending_ = false, closing_ = false, left_ = false;
    bool controls_ = false;
};

}  // namespace pm::disp::web
