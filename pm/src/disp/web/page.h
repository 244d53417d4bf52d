// The page of the web display (web/page.html, built into the library).
#pragma once

#include <string_view>

namespace pm::disp::web {

extern const std::string_view kPage;

}  // namespace pm::disp::web
