// What the channel's server does with the bytes of one client, apart from
// the socket: splits them into request lines, answers each with one reply
// line, and sends a reply's last piece together with its newline, so that
// a short reply is one write and the client wakes once for it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "auto/reply_writer.h"

namespace pm::automation {

// Lines longer than this (without the newline) are answered with an error
// and otherwise ignored.
inline constexpr size_t kMaxLine = 64 * 1024;

// Answers one line (without its newline) through send, which may be called
// many times for one long reply; RequestLines ends it with the newline.
using Responder = std::function<void(std::string_view line, const Send &send)>;

class RequestLines {
public:
    // send takes the client's reply pieces; FALSE once it has gone away.
    RequestLines(const Responder &respond, Send send) : respond_(respond), send_(std::move(send)) {}
    RequestLines(const RequestLines &) = delete;
    RequestLines &operator=(const RequestLines &) = delete;

    // The next bytes the client sent, in any pieces: every line they end is
    // answered. FALSE once the client stopped reading.
    bool take(std::string_view data);
    // The client is done: a last line without a newline still counts.
    bool end();

private:
    bool answer();

    const Responder &respond_;
    Send send_;
    std::string line_, last_;
    bool overlong_ = false;
};

}  // namespace pm::automation
