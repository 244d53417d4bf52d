/*
 * Makes the start-up secret, compares it, picks values out of a request target and judges Host and
 * Origin headers. The functions share no state and report failure as an empty result or false. The
 * header checks build on each other: hostAllowed ties Host to the bound address and port, while
 * originAllowed merely compares Origin with the host it is given, so that host has to be checked
 * as well.
 */
#include "disp/web/access.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "core/hex.h"

namespace pm::disp::web {

std::string newToken() {
    unsigned char bytes[16];
    size_t have = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop continues from
    // have; another failure returns an empty token, which callers must not take for a secret.
    while (have < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + have, sizeof bytes - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        have += (size_t)n;
    }
    std::string token;
    hex::append(token, std::string_view((const char *)bytes, sizeof bytes));
    return token;
}

bool sameSecret(std::string_view a, std::string_view b) {
    // Every byte of the longer one is looked at whatever the others are.
    size_t n = a.size() > b.size() ? a.size() : b.size();
    // Unequal lengths count from the start, since padding with 0 would make "a" match "a" followed
    // by a NUL byte.
    unsigned diff = a.size() != b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? (unsigned char)a[i] : 0;
        unsigned char y = i < b.size() ? (unsigned char)b[i] : 0;
        diff |= (unsigned)(x ^ y);
    }
    return diff == 0;
}

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view queryParameter(std::string_view target, std::string_view name) {
    size_t q = target.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view query = target.substr(q + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t eq = pair.find('=');
        // The first match wins: k in "/p?a=1&k=2&k=3" gives "2". A bare "k" and "k=" both give an
        // empty value.
        if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

bool isLoopback(std::string_view address) {
    std::string text(address);
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    in_addr v4;
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // An IPv4 loopback address mapped into IPv6.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

namespace {

bool isWildcard(std::string_view address) { return address == "0.0.0.0" || address == "::" || address == "[::]"; }

// An IPv6 address in a Host header stands in brackets.
std::string hostName(std::string_view address) {
    std::string a(address);
    if (a.find(':') != std::string::npos && a.front() != '[') a = "[" + a + "]";
    return a;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool hostAllowed(std::string_view host, std::string_view address, unsigned short port) {
    if (host.empty()) return false;
    if (isWildcard(address)) return true;
    const std::string suffix = ":" + std::to_string(port);
    if (equalsIgnoringCase(host, hostName(address) + suffix)) return true;
    return isLoopback(address) && equalsIgnoringCase(host, "localhost" + suffix);
}

bool originAllowed(std::string_view origin, std::string_view host) {
    return !host.empty() && equalsIgnoringCase(origin, "http://" + std::string(host));
}

}  // namespace pm::disp::web
