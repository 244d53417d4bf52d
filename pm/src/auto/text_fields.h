// The texts of the program (bytes from its files, any bytes) as the
// channel shows them: the text as drawn on the screen (core/shown_text.h), and,
// when that is not the bytes themselves, the bytes in a field of their own
// ("<name>_hex": two lowercase hexadecimal digits per byte).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace pm::automation {

// Adds name (the text as drawn) and, when the bytes differ from it,
// name_hex to o.
void putText(json::Object &o, const std::string &name, std::string_view bytes);
// The same for a text whose control shows it otherwise (a message box
// breaks its lines): drawn is the text as that control shows it.
void putText(json::Object &o, const std::string &name, std::string_view bytes, std::string drawn);

// Adds name (an array of the texts as drawn) and, when any of them is not
// its bytes, name_hex (the bytes of each, in the same order) to o.
void putTexts(json::Object &o, const std::string &name, const std::vector<std::string> &bytes);

// Whether a client that asked for `asked` means the text of these bytes:
// it is the text as drawn, or the bytes themselves.
bool namedBy(std::string_view bytes, std::string_view asked);

}  // namespace pm::automation
