// What a client gets when a command fails part-way through its reply.
#include <gtest/gtest.h>

#include <stdexcept>

#include "auto/commands.h"

using namespace pm::automation;
namespace json = pm::json;

namespace {

// Fails after writing a field and half an array, all still in the writer.
void failsEarly(const Request &, ReplyWriter &out) {
    out.field("total", 3);
    out.beginArray("records");
    out.item("dbase_1:Customers");
    throw CommandError("the container went away");
}

// Fails after more than a piece of its reply has gone to the client.
void failsLate(const Request &, ReplyWriter &out) {
    out.beginArray("records");
    for (size_t sent = 0; sent <= 2 * ReplyWriter::kFlushAt; sent += 100) out.item(std::string(98, 'x'));
    throw std::runtime_error("out of memory");
}

// Refuses with a text that holds a zero byte, as one built from a
// request's string may.
void failsWithZeroByte(const Request &, ReplyWriter &) {
    using namespace std::string_literals;
    throw CommandError("no window \"a\0b\""s);
}

constexpr Command kTable[] = {
    {"early", nullptr, failsEarly}, {"late", nullptr, failsLate}, {"zero", nullptr, failsWithZeroByte}};

std::string answer(std::string_view line) {
    std::string reply;
    Send send = [&](std::string_view piece) {
        reply.append(piece);
        return true;
    };
    respondWith(line, send, kTable);
    return reply;
}

// Before any of the reply went out, the error is the whole reply; after,
// the reply still reads as one JSON object, with the error last.
TEST(Reply, ACommandThatFailsPartWayStillGetsOneJsonReply) {
    EXPECT_EQ(answer(R"({"cmd":"early"})"), R"({"ok":false,"error":"the container went away"})");

    std::string reply = answer(R"({"cmd":"late"})");
    EXPECT_EQ(reply.find('\n'), std::string::npos);
    std::string error;
    std::optional<json::Value> v = json::parse(reply, error);
    ASSERT_TRUE(v) << error;
    const json::Object &o = *v->asObject();
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0], (std::pair<std::string, json::Value>("ok", true)));
    ASSERT_TRUE(o[1].second.asArray());
    EXPECT_GE(o[1].second.asArray()->size() * 100, ReplyWriter::kFlushAt);
    EXPECT_EQ(o[2], (std::pair<std::string, json::Value>("error", "internal error: out of memory")));

    // The error's text goes out whole, past its zero byte.
    EXPECT_EQ(answer(R"({"cmd":"zero"})"), R"({"ok":false,"error":"no window \"a\u0000b\""})");
}

}  // namespace
