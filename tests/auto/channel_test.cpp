// The channel as a client sees it over its socket: who may connect, one
// reply per request line, errors for bad requests, and a connection that
// goes on working after them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

using namespace autotest;

namespace {

TEST(Channel, SocketIsOnlyForItsOwner) {
    struct stat st;
    ASSERT_EQ(lstat(channelPath().c_str(), &st), 0) << channelPath();
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
}

// Each bad request gets ok:false with an error that says what is wrong,
// and the same connection answers the next request.
TEST(Channel, BadRequestsAreRefusedAndTheConnectionGoesOn) {
    struct Case {
        std::string request;
        std::string error;
    } cases[] = {
        {"", "empty request"},
        {"hello", "not JSON: at byte 0: expected a value"},
        {R"({"cmd":"windows")", "not JSON: at byte 16: expected ',' or '}'"},
        {"\"\xFF\"", "not JSON: at byte 1: invalid UTF-8 in a string"},
        {R"(["windows"])", "a request must be a JSON object"},
        {"{}", "missing field \"cmd\""},
        {R"({"cmd":5})", "field \"cmd\" must be a string"},
        {R"({"cmd":"fly"})", "unknown command \"fly\""},
        {R"({"cmd":"Windows"})", "unknown command \"Windows\""},
        {R"({"cmd":"key","key":"F3"})", "missing field \"window\""},
        {R"({"cmd":"key","window":"No such window","key":"F3"})", "no window titled \"No such window\""},
        {R"({"cmd":"close"})", "missing field \"window\""},
        {R"({"cmd":"close","window":7})", "field \"window\" must be a string"},
        {R"({"cmd":"close","window":"No such window"})", "no window titled \"No such window\""},
        {R"({"cmd":"pointer","x":1,"y":1})", "missing field \"action\""},
        {R"({"cmd":"pointer","action":"jump","x":1,"y":1})",
         "unknown pointer action \"jump\": use \"move\", \"down\" or \"up\""},
        {R"({"cmd":"pointer","action":"move","y":1})", "missing field \"x\""},
        {R"({"cmd":"pointer","action":"move","x":1})", "missing field \"y\""},
        {R"({"cmd":"pointer","action":"move","x":"1","y":1})", "field \"x\" must be an integer"},
        {R"({"cmd":"pointer","action":"move","x":1.5,"y":1})", "field \"x\" must be an integer"},
        {R"({"cmd":"pointer","action":"move","x":640,"y":1})", "field \"x\" must be from 0 to 639"},
        {R"({"cmd":"pointer","action":"move","x":0,"y":-1})", "field \"y\" must be from 0 to 479"},
        {R"({"cmd":"pointer","action":"down","x":1,"y":1})", "missing field \"button\""},
        {R"({"cmd":"pointer","action":"up","x":1,"y":1,"button":4})", "field \"button\" must be from 1 to 3"},
        {R"({"cmd":"pointer","action":"down","x":1,"y":1,"button":1,"mods":"ctrl"})",
         "field \"mods\" must be an array of \"shift\", \"ctrl\" or \"alt\""},
        {R"({"cmd":"pointer","action":"down","x":1,"y":1,"button":1,"mods":["meta"]})",
         "unknown modifier \"meta\" in \"mods\": use \"shift\", \"ctrl\" or \"alt\""},
        {R"({"cmd":"idle"})", "missing field \"timeout_ms\""},
        {R"({"cmd":"idle","timeout_ms":-1})", "field \"timeout_ms\" must be from 0 to 3600000"},
        {R"({"cmd":"screenshot"})", "missing field \"path\""},
        {R"({"cmd":"screenshot","path":"shot.png"})", "field \"path\" must be an absolute path"},
        {R"({"cmd":"screenshot","path":"/a\u0000b"})", "field \"path\" must not contain NUL"},
    };
    Client client;
    for (const Case &c : cases) {
        json::Value reply = client.call(c.request);
        EXPECT_FALSE(isOk(reply)) << c.request;
        EXPECT_EQ(errorOf(reply), c.error) << c.request;
        EXPECT_EQ(reply.find("ok")->kind(), json::Value::Kind::Bool);
        EXPECT_TRUE(isOk(client.call(R"({"cmd":"stats"})"))) << "after " << c.request;
    }
}

// The controls' commands name the window, record or button they cannot
// find.
TEST(Channel, ControlCommandsNameWhatIsMissing) {
    struct Case {
        const char *request, *error;
    } cases[] = {
        {R"({"cmd":"records","window":"Drag"})", "Drag"},
        {R"({"cmd":"title","window":"Drag"})", "Drag"},
        {R"({"cmd":"items","window":"Viewer"})", "Viewer"},
        {R"({"cmd":"menu","window":"Drag"})", "Drag"},
        {R"({"cmd":"press","button":"OK"})", "no open message box has a button \"OK\""},
        {R"({"cmd":"click","window":"Drag","record":"a","count":2})", "Drag"},
        {R"({"cmd":"drag","window":"Drag","record":"a","to":"Drop","button":2})", "Drag"},
        {R"({"cmd":"sysmenu","window":"Drag","item":"Close"})", "Drag"},
    };
    Client client;
    for (const Case &c : cases) {
        json::Value reply = client.call(c.request);
        EXPECT_FALSE(isOk(reply)) << c.request;
        EXPECT_NE(errorOf(reply).find(c.error), std::string::npos) << c.request << " -> " << errorOf(reply);
    }
    json::Value boxes = client.call(R"({"cmd":"msgboxes"})");
    EXPECT_TRUE(isOk(boxes));
}

// A line of 64 KiB is read; one byte more and it is refused as a whole,
// however it arrives, and the next line is read again.
TEST(Channel, LinesLongerThan64KiBAreRefused) {
    const std::string request = R"({"cmd":"stats"})";
    auto padded = [&](size_t length) { return request + std::string(length - request.size(), ' '); };
    struct Case {
        std::string line;
        size_t pieces;  // sent in this many writes
        bool ok;
    } cases[] = {
        {padded(65536), 1, true},  {padded(65537), 1, false},
        {padded(65537), 7, false}, {std::string(300000, 'x'), 13, false},
        {padded(1000), 3, true},
    };
    Client client;
    for (const Case &c : cases) {
        std::string bytes = c.line + "\n";
        size_t step = bytes.size() / c.pieces + 1;
        for (size_t at = 0; at < bytes.size(); at += step) client.send(std::string_view(bytes).substr(at, step));
        std::string error;
        std::optional<json::Value> reply = json::parse(client.readLine(), error);
        ASSERT_TRUE(reply) << error;
        EXPECT_EQ(isOk(*reply), c.ok) << c.line.size() << " bytes";
        if (!c.ok) {
            EXPECT_EQ(errorOf(*reply), "line longer than 65536 bytes");
        }
        EXPECT_TRUE(isOk(client.call(request))) << "after a line of " << c.line.size() << " bytes";
    }
}

// Requests sent together are answered in order, one line each; a last
// request without its newline is answered when the client stops sending.
TEST(Channel, AnswersEveryLineInOrder) {
    Client client;
    client.send("{\"cmd\":\"stats\"}\r\n{\"cmd\":\"fly\"}\n\n{\"cmd\":\"windows\"}\n{\"cmd\":\"stats\"}");
    json::Value replies[4];
    for (json::Value &r : replies) {
        std::string error;
        std::optional<json::Value> v = json::parse(client.readLine(), error);
        ASSERT_TRUE(v) << error;
        r = *v;
    }
    EXPECT_TRUE(isOk(replies[0]));
    EXPECT_NE(replies[0].find("threads"), nullptr);
    EXPECT_EQ(errorOf(replies[1]), "unknown command \"fly\"");
    EXPECT_EQ(errorOf(replies[2]), "empty request");
    EXPECT_TRUE(isOk(replies[3]));
    EXPECT_NE(replies[3].find("windows"), nullptr);
    client.finishSending();
    std::string error;
    std::optional<json::Value> last = json::parse(client.readLine(), error);
    ASSERT_TRUE(last) << error;
    EXPECT_TRUE(isOk(*last));
}

// Clients connect one after another; one that goes away in the middle of
// a line leaves the channel working for the next.
TEST(Channel, ServesClientsOneAfterAnother) {
    for (int i = 0; i < 3; ++i) {
        Client client;
        EXPECT_TRUE(isOk(client.call(R"({"cmd":"windows"})"))) << "client " << i;
    }
    {
        Client leaving;
        leaving.send(R"({"cmd":"win)");
    }
    { Client leavingEarly; }
    Client client;
    EXPECT_TRUE(isOk(client.call(R"({"cmd":"stats"})")));
}

}  // namespace
