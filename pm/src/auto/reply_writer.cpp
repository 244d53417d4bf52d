/*
 * Builds a JSON reply as text in one buffer and hands it to send_ when the buffer fills or the
 * reply ends. Fields, and items between beginArray and endArray, are appended in call order, and
 * finish closes the object. Once send_ answers false, later pieces are dropped.
 */
#include "auto/reply_writer.h"

namespace pm::automation {

void ReplyWriter::name(std::string_view name) {
    buffer_ += started_ ? "," : "{\"ok\":true,";
    started_ = true;
    json::appendString(buffer_, name);
    buffer_ += ':';
}

void ReplyWriter::field(std::string_view name, const json::Value &value) {
    this->name(name);
    json::append(buffer_, value);
    flushIfFull();
}

void ReplyWriter::beginArray(std::string_view name) {
    this->name(name);
    buffer_ += '[';
    inArray_ = true;
    firstItem_ = true;
}

void ReplyWriter::item(const json::Value &value) {
    if (!firstItem_) buffer_ += ',';
    firstItem_ = false;
    json::append(buffer_, value);
    flushIfFull();
}

void ReplyWriter::endArray() {
    buffer_ += ']';
    inArray_ = false;
}

bool ReplyWriter::finish() {
    buffer_ += started_ ? "}" : "{\"ok\":true}";
    started_ = true;
    sendBuffer();
    return reading_;
}

void ReplyWriter::fail(const std::string &why) {
    // With nothing sent, the buffered text is simply replaced. Otherwise an open array must be
    // closed before "error" can follow as a field.
    if (!sent_) {
        buffer_ = "{\"ok\":false,\"error\":";
        json::appendString(buffer_, why);
        buffer_ += '}';
        started_ = true;
        sendBuffer();
        return;
    }
    if (inArray_) endArray();
    field("error", why);
    finish();
}

void ReplyWriter::flushIfFull() {
    if (buffer_.size() >= kFlushAt) sendBuffer();
}

void ReplyWriter::sendBuffer() {
    if (reading_) reading_ = send_(buffer_);
    sent_ = true;
    buffer_.clear();
}

}  // namespace pm::automation
