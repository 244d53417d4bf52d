// A benchmark's connection to a program's automation channel: one request
// at a time, each answered before the next.
#pragma once

#include <string>

class Channel {
public:
    // Connects to the socket at path, trying again until it answers or 30 s
    // have passed; connected() says which.
    explicit Channel(const std::string &path);
    ~Channel();
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends one request; true when the reply says ok (a reply that does not
    // is printed, so that a benchmark that fails says why).
    // reply, when given, receives the reply's line.
    bool ok(const std::string &request, std::string *reply = nullptr);
    // Waits until the program has nothing left to do, at most timeoutMs.
    bool idle(int timeoutMs = 60000);

private:
    int fd_ = -1;
    std::string buffered_;
};
