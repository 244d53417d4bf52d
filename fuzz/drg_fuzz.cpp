// Arbitrary bytes as a mechanism-and-format string and the mechanism and
// format asked for: the input is "rmf\nmechanism\nformat" (missing parts
// ask for any). The string goes through a string handle and back with
// buffers of exact sizes (so that a write past one is caught), DrgVerifyRMF
// reads it, the parser reads the raw bytes from a buffer of their exact
// size (so that a read past them is caught), and the answers must agree:
// a string that offers a pair offers its mechanism with any format, and
// being malformed does not depend on what is asked. Last, the handle is
// deleted and every call on it must fail.
#include <pm/drg.h>
#include <pm/win.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drg/rmf.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// The parser on a copy of exactly these bytes.
std::optional<bool> offersExact(std::string_view rmf, std::string_view mech, std::string_view fmt) {
    auto bytes = std::make_unique<char[]>(rmf.size() ? rmf.size() : 1);
    std::memcpy(bytes.get(), rmf.data(), rmf.size());
    return pm::drg::rmfOffers(std::string_view(bytes.get(), rmf.size()), mech, fmt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view input((const char *)data, size);
    size_t nl1 = input.find('\n');
    std::string_view rmf = input.substr(0, nl1), mech, fmt;
    if (nl1 != std::string_view::npos) {
        std::string_view rest = input.substr(nl1 + 1);
        size_t nl2 = rest.find('\n');
        mech = rest.substr(0, nl2);
        if (nl2 != std::string_view::npos) fmt = rest.substr(nl2 + 1);
    }

    // Through a string handle: C strings end at the first NUL.
    std::string text(rmf.substr(0, rmf.find('\0')));
    HSTR h = DrgAddStrHandle(text.c_str());
    check(h != 0, "DrgAddStrHandle");
    check(DrgQueryStrNameLen(h) == text.size(), "DrgQueryStrNameLen");
    for (size_t cb : {(size_t)0, (size_t)1, text.size(), text.size() + 1, text.size() / 2 + 1}) {
        auto buffer = std::make_unique<char[]>(cb ? cb : 1);
        ULONG copied = DrgQueryStrName(h, (ULONG)cb, buffer.get());
        size_t want = cb ? std::min(text.size(), cb - 1) : 0;
        check(copied == want, "DrgQueryStrName length");
        if (cb) check(std::memcmp(buffer.get(), text.data(), want) == 0 && buffer[want] == '\0', "DrgQueryStrName");
    }

    std::string mechText(mech.substr(0, mech.find('\0'))), fmtText(fmt.substr(0, fmt.find('\0')));
    DRAGITEM item{};
    item.hstrRMF = h;
    BOOL verified =
        DrgVerifyRMF(&item, mechText.empty() ? nullptr : mechText.c_str(), fmtText.empty() ? nullptr : fmtText.c_str());
    std::optional<bool> parsed = offersExact(text, mechText, fmtText);
    check(verified == (parsed && *parsed ? TRUE : FALSE), "DrgVerifyRMF agrees with the parser");

    // The raw bytes, NULs and all.
    std::optional<bool> exact = offersExact(rmf, mech, fmt), anyFormat = offersExact(rmf, mech, {}),
                        anything = offersExact(rmf, {}, {});
    check(exact.has_value() == anything.has_value() && anyFormat.has_value() == anything.has_value(),
          "malformed whatever is asked");
    if (exact && *exact) check(*anyFormat && *anything, "a pair offered is offered with any format");
    if (anything && !*anything) check(!*exact && !*anyFormat, "a string that offers nothing");

    check(DrgDeleteStrHandle(h), "DrgDeleteStrHandle");
    char buf[4] = "x";
    // A bad handle leaves the buffer empty and terminated, never as it was.
    check(DrgQueryStrNameLen(h) == 0 && DrgQueryStrName(h, sizeof buf, buf) == 0 && buf[0] == '\0' &&
              !DrgDeleteStrHandle(h) && !DrgVerifyRMF(&item, nullptr, nullptr),
          "a stale handle fails");
    return 0;
}
