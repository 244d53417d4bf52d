// One browser tab on the web display: its WebSocket, what it is sent, and
// the input it sends, which enters the layer where display input enters.
#include <cstdio>

#include "core/json.h"
#include "win/desktop.h"
#include "disp/web/input.h"
#include "disp/web/net.h"

namespace pm::disp::web {

Viewer::Viewer(Net &net, beast::tcp_stream &&stream) : net_(net), ws_(std::move(stream)) {}

void Viewer::accept(const http::request<http::empty_body> &request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kMaxMessage);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type &res) { res.set(http::field::server, "pm-web"); }));
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->gone();
        self->open_ = true;
        self->net_.joined(self);
        self->read();
        self->flush();
    });
}

void Viewer::damageAll() { damage_.add(Rect::ofSize(0, 0, net_.options.screen.width, net_.options.screen.height)); }

void Viewer::note(Note note, std::string text) {
    for (auto &[kind, waiting] : notes_)
        if (kind == note) {
            waiting = std::move(text);
            return;
        }
    notes_.emplace_back(note, std::move(text));
}

void Viewer::setControls(bool controls) {
    controls_ = controls;
    note(Note::Role, json::write(json::Object{{"t", "role"}, {"controls", controls}}));
}

void Viewer::end() {
    ending_ = true;
    flush();
}

void Viewer::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
}

void Viewer::onRead(beast::error_code ec) {
    if (ec) return gone();  // closed, a broken or oversized message: this viewer is done
    if (ws_.got_text()) {
        std::string why;
        auto data = buffer_.cdata();
        std::string_view text((const char *)data.data(), data.size());
        std::optional<PageMessage> m =
            parsePageMessage(text, net_.options.screen.width, net_.options.screen.height, why);
        // A message the layer does not understand is dropped; the page
        // only sends what it knows.
        if (m && m->kind == PageMessage::Ack) {
            if (framesInFlight_ > 0) --framesInFlight_;
            flush();
        } else if (m && m->kind == PageMessage::Screen) {
            if (controls_ && !net_.stopping) net_.screenAsked({m->width, m->height, m->scale});
        } else if (m && controls_ && !net_.stopping) {
            desk::input(m->input);
        }
    }
    buffer_.consume(buffer_.size());
    read();
}

void Viewer::flush() {
    if (!open_ || writing_ || closing_) return;
    if (!notes_.empty()) {
        out_ = std::move(notes_.front().second);
        notes_.pop_front();
        ws_.text(true);
    } else if (ending_) {
        closing_ = true;
        ws_.async_close(websocket::close_reason(websocket::close_code::normal, "the program has ended"),
                        [self = shared_from_this()](beast::error_code) { self->gone(); });
        return;
    } else if (framesInFlight_ < kMaxFramesInFlight && !damage_.empty()) {
        std::vector<Rect> rects = damage_.take();
        out_ = encodeFrame(net_.screen(), rects);
        if (out_.empty()) {
            // Out of memory, say: the parts stay due for the next try.
            for (const Rect &r : rects) damage_.add(r);
            return;
        }
        ++framesInFlight_;
        ws_.binary(true);
    } else {
        return;
    }
    writing_ = true;
    ws_.async_write(asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, size_t) {
        self->writing_ = false;
        self->onWrite(ec);
    });
}

void Viewer::onWrite(beast::error_code ec) {
    if (ec) return gone();
    flush();
}

void Viewer::gone() {
    if (left_) return;
    left_ = true;
    open_ = false;
    // Whatever is still under way ends with an error, which comes back here.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    net_.left(this);
}

}  // namespace pm::disp::web
