// Writes one reply line a piece at a time, so that a reply of any length
// (the records of a container of millions) needs no more memory than a
// piece: the text goes out to the client whenever kFlushAt bytes are
// waiting.
//
// The reply begins with "ok":true at the first field. A command that fails
// (throws CommandError) before any of its reply has gone out gets the
// reply {"ok":false,"error":why} instead; one that fails after a piece
// went out (out of memory half-way through a long reply) can no longer
// take back "ok":true, and its reply ends with "error":why after what
// was sent.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace pm::automation {

// Sends a piece of a reply to the client; FALSE once it has gone away.
using Send = std::function<bool(std::string_view piece)>;

// The fuzz build makes the piece small, so that short replies cross it.
#ifndef PM_REPLY_FLUSH_AT
#define PM_REPLY_FLUSH_AT (64 * 1024)
#endif

class ReplyWriter {
public:
    static constexpr size_t kFlushAt = PM_REPLY_FLUSH_AT;

    explicit ReplyWriter(const Send &send) : send_(send) {}
    ReplyWriter(const ReplyWriter &) = delete;
    ReplyWriter &operator=(const ReplyWriter &) = delete;

    void field(std::string_view name, const json::Value &value);
    // A field whose value is an array, written an item at a time.
    void beginArray(std::string_view name);
    void item(const json::Value &value);
    void endArray();
    // Writes the closing brace and sends what is left; FALSE when the
    // client went away on the way.
    bool finish();
    // Ends the reply as a failure, in the place of what was written when
    // none of it has gone out yet.
    void fail(const std::string &why);

    // Whether the client still takes the reply: a long one can stop early.
    bool reading() const { return reading_; }

private:
    void name(std::string_view name);
    void flushIfFull();
    void sendBuffer();

    const Send &send_;
    std::string buffer_;
    bool started_ = false, sent_ = false, inArray_ = false, firstItem_ = true, reading_ = true;
};

}  // namespace pm::automation
