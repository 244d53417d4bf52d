// Writes one reply line a piece at a time, so that a reply of any length
// (the records of a container of millions) needs no more memory than a
// piece: the text goes out to the client whenever kFlushAt bytes are
// waiting.
//
// The reply begins with "ok":true at the first field; a command that fails
// must do so (throw CommandError) before it writes anything.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "auto/json.h"

namespace pm::automation {

// Sends a piece of a reply to the client; FALSE once it has gone away.
using Send = std::function<bool(std::string_view piece)>;

class ReplyWriter {
public:
    static constexpr size_t kFlushAt = 64 * 1024;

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

    // Whether the client still takes the reply: a long one can stop early.
    bool reading() const { return reading_; }
    // Whether anything was written yet (after that a reply cannot fail).
    bool started() const { return started_; }

private:
    void name(std::string_view name);
    void flushIfFull();

    const Send &send_;
    std::string buffer_;
    bool started_ = false, firstItem_ = true, reading_ = true;
};

}  // namespace pm::automation
