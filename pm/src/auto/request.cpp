/*
 * Turns the JSON fields of one request into C++ values. The readers that throw build a
 * CommandError naming the field, and quoted() writes that name as a JSON string, so odd bytes in
 * it are escaped. string() is a throwing shell around findString(), while integer() and flag() go
 * through the private field(). Request holds only a reference to the JSON object, which must
 * outlive it.
 */
#include "auto/request.h"

#include <cmath>

#include "pm/win.h"

namespace pm::automation {

std::string quoted(std::string_view text) {
    std::string out;
    json::appendString(out, text);
    return out;
}

const json::Value &Request::field(std::string_view name) const {
    const json::Value *v = object_.find(name);
    if (!v) throw CommandError("missing field " + quoted(name));
    return *v;
}

const std::string *Request::findString(std::string_view name, std::string &why) const {
    // Looks the name up itself, since field() would throw. On success why is left untouched.
    const json::Value *v = object_.find(name);
    const std::string *s = v ? v->asString() : nullptr;
    if (!v)
        why = "missing field " + quoted(name);
    else if (!s)
        why = "field " + quoted(name) + " must be a string";
    return s;
}

const std::string &Request::string(std::string_view name) const {
    std::string why;
    const std::string *s = findString(name, why);
    if (!s) throw CommandError(why);
    return *s;
}

long Request::integer(std::string_view name, long min, long max) const {
    const double *n = field(name).asNumber();
    // 2.5 truncates to 2 and is refused, while 3.0 passes. NaN is refused here too, as it differs
    // even from itself.
    if (!n || *n != std::trunc(*n)) throw CommandError("field " + quoted(name) + " must be an integer");
    // Checked on the double, before the cast: converting a value that long cannot hold is
    // undefined. Infinity passes the test above and is stopped here.
    if (*n < (double)min || *n > (double)max)
        throw CommandError("field " + quoted(name) + " must be from " + std::to_string(min) + " to " +
                           std::to_string(max));
    return (long)*n;
}

bool Request::flag(std::string_view name) const {
    if (!has(name)) return false;
    const bool *b = field(name).asBool();
    if (!b) throw CommandError("field " + quoted(name) + " must be true or false");
    return *b;
}

ULONG Request::modifiers() const {
    const json::Value *mods = object_.find("mods");
    if (!mods) return 0;
    const json::Array *list = mods->asArray();
    if (!list) throw CommandError("field \"mods\" must be an array of \"shift\", \"ctrl\" or \"alt\"");
    ULONG flags = 0;
    for (const json::Value &m : *list) {
        // Null for an element that is not a string, which then ends in the error branch. Flags are
        // ORed, so a repeated name changes nothing.
        const std::string *name = m.asString();
        if (name && *name == "shift")
            flags |= KC_SHIFT;
        else if (name && *name == "ctrl")
            flags |= KC_CTRL;
        else if (name && *name == "alt")
            flags |= KC_ALT;
        else
            throw CommandError("unknown modifier " + json::write(m) +
                               " in \"mods\": use \"shift\", \"ctrl\" or \"alt\"");
    }
    return flags;
}

}  // namespace pm::automation
