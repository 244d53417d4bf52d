// Who may use the web display: a request must carry the start-up token in
// its URL, name this server in its Host header (a page of another site
// that a DNS name was pointed at 127.0.0.1 names that site), and a
// WebSocket upgrade must come from a page of this server (Origin).
#pragma once

#include <string>
#include <string_view>

namespace pm::disp::web {

// 128 random bits as 32 lowercase hex digits; empty when the system has
// no randomness to give.
std::string newToken();

// Whether a and b are equal, in a time that depends only on their lengths.
bool sameSecret(std::string_view a, std::string_view b);

// The path of a request target, without its query ("/page?x" -> "/page").
std::string_view pathOf(std::string_view target);
// The value of a query parameter of a request target (not decoded: the
// token is hex), or empty.
std::string_view queryParameter(std::string_view target, std::string_view name);

// The names a Host header may give for a server bound to address at port:
// address:port, and localhost:port too where address is a loopback one.
// A server bound to every address ("0.0.0.0", "::") takes any host.
bool hostAllowed(std::string_view host, std::string_view address, unsigned short port);

// An Origin header of a page served from host ("http://" + host), or none.
bool originAllowed(std::string_view origin, std::string_view host);

// Whether an address (textual IPv4 or IPv6) is a loopback one.
bool isLoopback(std::string_view address);

}  // namespace pm::disp::web
