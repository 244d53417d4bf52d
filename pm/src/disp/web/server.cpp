// The web display's server thread: binding, the HTTP requests (the page,
// a screenshot, the upgrade to a viewer's WebSocket), handing changes to
// the viewers, and the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/json.h"
#include "win/desktop.h"
#include "disp/web/access.h"
#include "disp/web/net.h"
#include "disp/web/page.h"

namespace pm::disp::web {

namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(30);
// How long a connection has to show the token: a browser sends its request
// at once, what sends nothing is not the token holder's.
constexpr auto kTokenDeadline = std::chrono::seconds(10);
constexpr size_t kMaxRequestHeader = 8192;
// Waits of the accepting when the process is out of descriptors: each
// longer than the last, up to the longest.
constexpr auto kFirstAcceptBackoff = std::chrono::milliseconds(50);
constexpr auto kLongestAcceptBackoff = std::chrono::milliseconds(1000);

// Fields a request may hold once: with two, the checks here would read
// one (Host, Origin) and something else could go by the other, and two
// lengths are two ways to split the stream.
constexpr http::field kSingleFields[] = {http::field::host, http::field::content_length, http::field::origin,
                                         http::field::sec_websocket_key, http::field::sec_websocket_version};

// How long the end waits for the viewers to hear of it.
constexpr auto kEndWait = std::chrono::seconds(2);

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? (unsigned char)bytes[i + k] : 0);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// The connections that have not shown the token may take a sixteenth of
// the process's descriptors (at least 4, at most 64); the rest is kept for
// the program's own files, the viewers and the token holder.
size_t maxWaitingFor(const rlimit &limit) {
    rlim_t n = limit.rlim_cur == RLIM_INFINITY ? 1024 * 16 : limit.rlim_cur;
    return std::clamp<size_t>(n / 16, 4, 64);
}

cairo_status_t appendPng(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(closure)->append((const char *)data, length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// One connection's one HTTP request. It waits among the requests that have
// not shown the token until its request has been read and holds it.
class Request : public std::enable_shared_from_this<Request> {
public:
    Request(Net &net, tcp::socket &&socket) : net_(net), stream_(std::move(socket)) {
        waitingAt_ = net_.waiting.insert(net_.waiting.end(), this);
    }

    ~Request() {
        if (net_.destroying) return;
        leaveWaiting();
        net_.descriptorFreed();
    }

    void start() {
        parser_.emplace();
        parser_->header_limit(kMaxRequestHeader);
        parser_->body_limit(0);
        stream_.expires_after(kTokenDeadline);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
    }

    // Closes the connection now: its read ends, and the request with it.
    void drop() {
        leaveWaiting();
        stream_.close();
    }

private:
    void leaveWaiting() {
        if (waitingAt_ == net_.waiting.end()) return;
        net_.waiting.erase(waitingAt_);
        waitingAt_ = net_.waiting.end();
    }

    void onRead(beast::error_code ec) {
        // A request that breaks the rules of HTTP (two lengths, a body)
        // is told so; a timeout, an oversized header or a peer that went
        // get nothing.
        if (ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message && ec != http::error::header_limit &&
            ec != http::error::buffer_overflow)
            return reply(http::status::bad_request, "text/plain; charset=utf-8", "Bad request.\n");
        if (ec) return;
        const http::request<http::empty_body> &req = parser_->get();
        for (http::field f : kSingleFields)
            if (req.count(f) > 1)
                return reply(http::status::bad_request, "text/plain; charset=utf-8",
                             "Bad request: " + std::string(http::to_string(f)) + " twice.\n");
        const std::string_view target(req.target().data(), req.target().size());
        const std::string_view host(req[http::field::host].data(), req[http::field::host].size());
        // Without the token nothing is served, not even whether a path exists.
        if (!sameSecret(queryParameter(target, "token"), net_.token) ||
            !hostAllowed(host, net_.options.address, net_.port))
            return reply(http::status::forbidden, "text/plain; charset=utf-8",
                         "Forbidden: open the address that the program printed when it started.\n");
        leaveWaiting();
        stream_.expires_after(kRequestTimeout);
        const std::string_view path = pathOf(target);
        if (path == "/socket" && websocket::is_upgrade(req)) {
            const std::string_view origin(req[http::field::origin].data(), req[http::field::origin].size());
            if (req.count(http::field::origin) && !originAllowed(origin, host))
                return reply(http::status::forbidden, "text/plain; charset=utf-8",
                             "Forbidden: the page is not one of this program's.\n");
            if (net_.viewers.size() >= Net::kMaxViewers || net_.stopping)
                return reply(http::status::service_unavailable, "text/plain; charset=utf-8", "Too many viewers.\n");
            stream_.expires_never();
            auto viewer = std::make_shared<Viewer>(net_, std::move(stream_));
            viewer->accept(req);
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return reply(http::status::method_not_allowed, "text/plain; charset=utf-8", "Only GET.\n");
        if (path == "/") return reply(http::status::ok, "text/html; charset=utf-8", std::string(kPage));
        if (path == "/screenshot.png") {
            std::string png;
            if (cairo_surface_write_to_png_stream(net_.screen(), appendPng, &png) != CAIRO_STATUS_SUCCESS)
                return reply(http::status::internal_server_error, "text/plain; charset=utf-8",
                             "The screenshot could not be made.\n");
            return reply(http::status::ok, "image/png", std::move(png));
        }
        reply(http::status::not_found, "text/plain; charset=utf-8", "Not found.\n");
    }

    void reply(http::status status, const char *type, std::string body) {
        const bool head = parser_->get().method() == http::verb::head;
        auto res = std::make_shared<http::response<http::string_body>>(status, 11);
        res->set(http::field::server, "pm-web");
        res->set(http::field::content_type, type);
        res->set(http::field::cache_control, "no-store");
        // The token is in the address: never hand it on.
        res->set("Referrer-Policy", "no-referrer");
        res->set("X-Content-Type-Options", "nosniff");
        res->set("Content-Security-Policy",
                 "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                 "img-src 'self' blob: data:; connect-src 'self'; media-src 'none'; frame-ancestors 'none'");
        res->keep_alive(false);
        res->body() = std::move(body);
        res->prepare_payload();
        if (head) res->body().clear();
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code, size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    Net &net_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{kMaxRequestHeader};
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::list<Request *>::iterator waitingAt_;
};

Net::~Net() {
    destroying = true;
    if (spare >= 0) ::close(spare);
}

void Net::wakeLocked() {
    if (woken || stopped) return;
    woken = true;
    asio::post(ioc, [self = shared_from_this()] { self->pump(); });
}

void Net::pump() {
    Pending p;
    {
        std::lock_guard lock(mutex);
        std::swap(p, pending);
        woken = false;
    }
    if (!p.damage.empty()) ++generation;
    for (auto &v : viewers) v->damage(p.damage);
    if (p.title && *p.title != title) {
        title = *p.title;
        for (auto &v : viewers) v->note(Note::Title, noteText(Note::Title));
    }
    if (p.cursor && *p.cursor != cursor) {
        cursor = *p.cursor;
        for (auto &v : viewers) v->note(Note::Cursor, noteText(Note::Cursor));
    }
    if (p.icon && *p.icon != icon) {
        icon = *p.icon;
        for (auto &v : viewers) v->note(Note::Icon, noteText(Note::Icon));
    }
    if (p.bells)
        for (auto &v : viewers) v->note(Note::Bell, noteText(Note::Bell));
    for (auto &v : viewers) v->flush();
}

cairo_surface_t *Net::screen() {
    if (!composed.surface || composed.generation != generation) {
        if (composed.surface) cairo_surface_destroy(composed.surface);
        composed.surface = desk::composeScreen();
        composed.generation = generation;
    }
    return composed.surface;
}

void Net::accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        if (ec) return self->acceptFailed(ec);
        self->acceptBackoff = std::chrono::milliseconds(0);
        self->admit(std::move(socket));
        self->accept();
    });
}

void Net::admit(tcp::socket socket) {
    // Bound to loopback, only this machine may come in.
    beast::error_code peerError;
    tcp::endpoint peer = socket.remote_endpoint(peerError);
    bool local = !peerError && (peer.address().is_loopback() ||
                                (peer.address().is_v6() && peer.address().to_v6().is_v4_mapped() &&
                                 asio::ip::make_address_v4(asio::ip::v4_mapped, peer.address().to_v6()).is_loopback()));
    if (!local && isLoopback(options.address)) return;
    if (waiting.size() >= maxWaiting) waiting.front()->drop();
    // Frames and input are small and wanted at once: no waiting to fill a
    // packet.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<Request>(*this, std::move(socket))->start();
}

// The connection that could not be accepted keeps the listening socket
// readable: accepting again at once would fail again, as fast as the
// thread runs, until a descriptor frees.
void Net::acceptFailed(const beast::error_code &ec) {
    // That one connection broke off before it was taken: the next.
    if (ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
        ec == beast::errc::make_error_code(beast::errc::protocol_error) ||
        ec == beast::errc::make_error_code(beast::errc::operation_not_permitted))
        return accept();
    // Out of descriptors or memory, or anything else that would come again.
    if (!waiting.empty()) {
        waiting.front()->drop();
        return accept();
    }
    // All of them are the program's, the viewers' and the token holder's:
    // the newcomer is turned away rather than left to wait, and accepting
    // waits until one of the server's connections closes or a while
    // has passed (the program may close its files).
    turnOneAway();
    acceptPaused = true;
    acceptBackoff = std::clamp(acceptBackoff * 2, std::chrono::milliseconds(kFirstAcceptBackoff),
                               std::chrono::milliseconds(kLongestAcceptBackoff));
    acceptPause.expires_after(acceptBackoff);
    acceptPause.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->resumeAccept();
    });
}

void Net::turnOneAway() {
    if (spare < 0) return;
    ::close(spare);
    spare = -1;
    beast::error_code ignored;
    tcp::socket(acceptor.accept(ignored)).close(ignored);
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void Net::resumeAccept() {
    if (!acceptPaused || stopping || !acceptor.is_open()) return;
    acceptPaused = false;
    acceptPause.cancel();
    accept();
}

void Net::descriptorFreed() { resumeAccept(); }

void Net::joined(const std::shared_ptr<Viewer> &viewer) {
    if (stopping) {
        viewer->end();
        return;
    }
    viewers.push_back(viewer);
    viewer->setControls(viewers.size() == 1);
    viewer->note(Note::Hello, noteText(Note::Hello));
    viewer->note(Note::Title, noteText(Note::Title));
    viewer->note(Note::Cursor, noteText(Note::Cursor));
    if (!icon.empty()) viewer->note(Note::Icon, noteText(Note::Icon));
    viewer->damageAll();
}

void Net::screenAsked(const ScreenSize &asked) {
    if (asked == options.screen) return;
    Server::ScreenRequest resize;
    {
        std::lock_guard lock(mutex);
        resize = screenRequest;
    }
    if (!resize) return;
    const ScreenSize now = resize(asked);
    if (now == options.screen) return;
    options.screen = now;
    // The new size, then the whole screen at it, in the next frame.
    ++generation;
    for (auto &v : viewers) {
        v->note(Note::Hello, noteText(Note::Hello));
        v->damageAll();
        v->flush();
    }
}

void Net::left(Viewer *viewer) {
    auto it = std::find_if(viewers.begin(), viewers.end(), [&](auto &v) { return v.get() == viewer; });
    if (it == viewers.end()) return;
    bool controlled = (*it)->controls();
    viewers.erase(it);
    if (controlled && !viewers.empty()) {
        viewers.front()->setControls(true);
        viewers.front()->flush();
    }
    descriptorFreed();
    if (stopping && viewers.empty()) {
        std::lock_guard lock(mutex);
        ended = true;
        endedChanged.notify_all();
    }
}

void Net::endAll() {
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptPause.cancel();
    if (viewers.empty()) {
        std::lock_guard lock(mutex);
        ended = true;
        endedChanged.notify_all();
        return;
    }
    // Each one leaves once its close is done; copies, as leaving changes the list.
    auto all = viewers;
    for (auto &v : all) v->end();
}

std::string Net::noteText(Note note) const {
    switch (note) {
    case Note::Hello:
        return json::write(json::Object{{"t", "hello"},
                                        {"width", options.screen.width},
                                        {"height", options.screen.height},
                                        {"scale", options.screen.scale}});
    case Note::Role:
        break;  // each viewer's own: see Viewer::setControls
    case Note::Title:
        return json::write(json::Object{{"t", "title"}, {"title", title}});
    case Note::Bell:
        return json::write(json::Object{{"t", "bell"}});
    case Note::Cursor:
        return json::write(json::Object{{"t", "cursor"}, {"cursor", cursor}});
    case Note::Icon:
        return json::write(json::Object{{"t", "icon"}, {"href", icon}});
    }
    return "";
}

Server::Server(std::shared_ptr<Net> net) : net_(std::move(net)) {}

Server::~Server() { stop(); }

std::unique_ptr<Server> Server::start(const Options &options, std::string &url, std::string &whyNot) {
    auto net = std::make_shared<Net>();
    net->options = options;
    net->token = newToken();
    if (net->token.empty()) {
        whyNot = "the system gave no random bytes for the token";
        return nullptr;
    }
    beast::error_code ec;
    asio::ip::address address = asio::ip::make_address(options.address, ec);
    if (ec) {
        whyNot = "PM_WEB_ADDRESS='" + options.address + "' is not an IP address";
        return nullptr;
    }
    // The port asked for, else the next free ones after it.
    const int tries = options.nextFree && options.port != 0 ? 100 : 1;
    for (int i = 0; i < tries; ++i) {
        if (options.port + i > 65535) break;
        tcp::endpoint at(address, (unsigned short)(options.port + i));
        tcp::acceptor &a = net->acceptor;
        beast::error_code bindError;
        if (a.is_open()) a.close(bindError);
        a.open(at.protocol(), ec);
        if (ec) break;
        a.set_option(asio::socket_base::reuse_address(true), ec);
        a.bind(at, ec);
        if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec || ec != asio::error::address_in_use) break;
    }
    if (ec) {
        whyNot = "cannot listen on " + options.address + " port " + std::to_string(options.port) +
                 (tries > 1 ? " or the next ones" : "") + ": " + ec.message();
        return nullptr;
    }
    net->port = net->acceptor.local_endpoint().port();
    // Accepting never waits: a connection that went before it was taken
    // leaves nothing to take (see Net::turnOneAway).
    net->acceptor.non_blocking(true, ec);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) net->maxWaiting = maxWaitingFor(limit);
    net->spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::string host = address.is_v6() ? "[" + options.address + "]" : options.address;
    if (address.is_unspecified()) host = address.is_v6() ? "[::1]" : "127.0.0.1";
    url = "http://" + host + ":" + std::to_string(net->port) + "/?token=" + net->token;
    net->accept();
    net->thread = std::thread([n = net.get()] { n->ioc.run(); });
    return std::unique_ptr<Server>(new Server(std::move(net)));
}

void Server::stop() {
    Net &n = *net_;
    {
        std::unique_lock lock(n.mutex);
        if (n.stopped) return;
        n.stopped = true;
    }
    if (!n.thread.joinable()) return;
    if (n.thread.get_id() == std::this_thread::get_id()) {
        // The program ends from the server thread itself: it cannot wait for itself.
        n.endAll();
        n.thread.detach();
        return;
    }
    asio::post(n.ioc, [net = net_] { net->endAll(); });
    {
        std::unique_lock lock(n.mutex);
        n.endedChanged.wait_for(lock, kEndWait, [&] { return n.ended; });
    }
    n.ioc.stop();
    n.thread.join();
}

void Server::damage(const Rect &screenRect) {
    std::lock_guard lock(net_->mutex);
    net_->pending.damage.add(screenRect);
    net_->wakeLocked();
}

void Server::title(const std::string &title) {
    std::lock_guard lock(net_->mutex);
    net_->pending.title = title;
    net_->wakeLocked();
}

void Server::bell() {
    std::lock_guard lock(net_->mutex);
    ++net_->pending.bells;
    net_->wakeLocked();
}

void Server::icon(std::string png) {
    std::string url = png.empty() ? std::string() : "data:image/png;base64," + base64(png);
    std::lock_guard lock(net_->mutex);
    net_->pending.icon = std::move(url);
    net_->wakeLocked();
}

void Server::onScreenRequest(ScreenRequest resize) {
    std::lock_guard lock(net_->mutex);
    net_->screenRequest = std::move(resize);
}

void Server::cursor(const char *cssCursor) {
    std::lock_guard lock(net_->mutex);
    net_->pending.cursor = cssCursor;
    net_->wakeLocked();
}

}  // namespace pm::disp::web
