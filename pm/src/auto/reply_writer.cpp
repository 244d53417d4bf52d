#include "auto/reply_writer.h"

namespace pm::automation {

void ReplyWriter::name(std::string_view name) {
    buffer_ += started_ ? "," : "{\"ok\":true,";
    started_ = true;
    buffer_ += json::write(json::Value(name));
    buffer_ += ':';
}

void ReplyWriter::field(std::string_view name, const json::Value &value) {
    this->name(name);
    buffer_ += json::write(value);
    flushIfFull();
}

void ReplyWriter::beginArray(std::string_view name) {
    this->name(name);
    buffer_ += '[';
    firstItem_ = true;
}

void ReplyWriter::item(const json::Value &value) {
    if (!firstItem_) buffer_ += ',';
    firstItem_ = false;
    buffer_ += json::write(value);
    flushIfFull();
}

void ReplyWriter::endArray() { buffer_ += ']'; }

bool ReplyWriter::finish() {
    buffer_ += started_ ? "}" : "{\"ok\":true}";
    started_ = true;
    if (reading_) reading_ = send_(buffer_);
    buffer_.clear();
    return reading_;
}

void ReplyWriter::flushIfFull() {
    if (buffer_.size() < kFlushAt) return;
    if (reading_) reading_ = send_(buffer_);
    buffer_.clear();
}

}  // namespace pm::automation
