// The X11 back end.
#include "disp/backend.h"

namespace pm::disp {

std::unique_ptr<Backend> openX11(const char *, std::string &whyNot) {
    whyNot = "this build has no X11 back end yet";
    return nullptr;
}

}  // namespace pm::disp
