// One request of the automation channel, and how a command reads its
// fields. A command that cannot do what it was asked throws CommandError;
// the channel answers {"ok":false,"error":what()} and goes on.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json.h"
#include "pm/base.h"

namespace pm::automation {

// A request the command refuses, and why: the reply's "error". The text is
// kept whole, also past a zero byte, where what() would stop.
struct CommandError : std::runtime_error {
    explicit CommandError(const std::string &why) : std::runtime_error(why), message(why) {}
    explicit CommandError(const char *why) : CommandError(std::string(why)) {}
    std::string message;
};

// "text" with the quotes, for error messages.
std::string quoted(std::string_view text);

class Request {
public:
    explicit Request(const json::Value &object) : object_(object) {}

    // A field that must be there; its absence or the wrong kind is an error
    // that names the field.
    const std::string &string(std::string_view field) const;
    // The same without throwing: null, with the reason in why.
    const std::string *findString(std::string_view field, std::string &why) const;
    long integer(std::string_view field, long min, long max) const;

    bool has(std::string_view field) const { return object_.find(field) != nullptr; }
    // The request as it was read: an object.
    const json::Value &object() const { return object_; }

    // An optional true or false; false when the field is absent.
    bool flag(std::string_view field) const;

    // "mods": an optional array of "shift", "ctrl", "alt", as KC_ flags.
    ULONG modifiers() const;

private:
    const json::Value &field(std::string_view name) const;
    const json::Value &object_;
};

}  // namespace pm::automation
