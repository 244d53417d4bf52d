// Any bytes a page (or anyone with the token) sends to the web display:
// a message is an input event on the screen, an acknowledgement or the
// page's screen, or it is refused with a reason; nothing else. The same bytes as a request
// target and Host header are taken apart without reading past them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "disp/web/access.h"
#include "disp/web/input.h"

using namespace pm::disp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text((const char *)data, size);
    const int width = 1 + (size % 97), height = 1 + (size % 89);
    std::string why;
    auto m = web::parsePageMessage(text, width, height, why);
    if (!m && why.empty()) std::abort();
    if (m && m->kind == web::PageMessage::Input) {
        const InputEvent &e = m->input;
        if (e.kind != InputEvent::Key && (e.x < 0 || e.x >= width || e.y < 0 || e.y >= height)) std::abort();
        if (e.kind == InputEvent::Key && !e.vkey && !e.ch) std::abort();
        if ((e.kind == InputEvent::ButtonDown || e.kind == InputEvent::ButtonUp) && (e.button < 1 || e.button > 3))
            std::abort();
    }
    // A screen is drawn at a whole scale that keeps it within the largest side.
    if (m && m->kind == web::PageMessage::Screen &&
        (m->scale < 1 || m->scale > web::kMaxScale ||
         (m->scale > 1 && (long)std::max(m->width, m->height) * m->scale > web::kMaxScreenSide)))
        std::abort();
    std::string_view token = web::queryParameter(text, "token");
    if (!token.empty() && (token.data() < text.data() || token.data() + token.size() > text.data() + text.size()))
        std::abort();
    if (web::pathOf(text).size() > text.size()) std::abort();
    (void)web::hostAllowed(text, "127.0.0.1", 8080);
    (void)web::originAllowed(text, "127.0.0.1:8080");
    if (!web::sameSecret(text, text)) std::abort();
    return 0;
}
