/*
 * Collects a client's bytes in line_ until a newline arrives, then has answer() pass the line to
 * the responder and send the reply. Bytes after the last newline stay in line_ for the next
 * take(), and end() answers what remains.
 */
#include "auto/request_lines.h"

#include "core/json.h"

namespace pm::automation {

bool RequestLines::take(std::string_view data) {
    while (!data.empty()) {
        size_t newline = data.find('\n');
        std::string_view part = data.substr(0, newline);
        // A line of exactly kMaxLine bytes still passes. Past that its bytes are dropped, but the
        // flag stays set until the newline, so the whole line gets one error.
        if (!overlong_ && line_.size() + part.size() > kMaxLine) {
            overlong_ = true;
            line_.clear();
        }
        if (!overlong_) line_.append(part);
        if (newline == std::string_view::npos) return true;
        if (!answer()) return false;
        data.remove_prefix(newline + 1);
    }
    return true;
}

// With nothing pending there is nothing to answer, which counts as success.
bool RequestLines::end() { return (line_.empty() && !overlong_) || answer(); }

// Each piece is held back until the next one comes, so that the last one
// goes out with the newline.
bool RequestLines::answer() {
    bool reading = true;
    last_.clear();
    if (overlong_) {
        last_ = "{\"ok\":false,\"error\":\"line longer than " + std::to_string(kMaxLine) + " bytes\"}";
    } else {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        respond_(line_, [&](std::string_view piece) {
            // Once a send fails, reading stays false and send_ is not called again for this reply.
            if (!last_.empty()) reading = reading && send_(last_);
            last_.assign(piece);
            return reading;
        });
    }
    line_.clear();
    overlong_ = false;
    last_ += '\n';
    return reading && send_(last_);
}

}  // namespace pm::automation
