// Window classes and their registry: the standard controls register theirs
// at start, a program its own with WinRegisterClass.
#pragma once

#include <memory>
#include <string>

#include "pm/win.h"

namespace pm {

struct WindowClass {
    std::string name;
    PFNWP proc;
    ULONG style;
    ULONG cbWindowData;
    bool standard = false;  // a standard control's: a program cannot register it again
};

// The class registry. The standard controls register theirs with
// registerClass at start.
std::shared_ptr<const WindowClass> findClass(const char *name);
void registerClass(std::shared_ptr<const WindowClass> cls);
// A class of the layer's own (its object windows'), registered as a
// standard one the first time any thread asks; later calls leave the one
// registered alone.
void registerClassOnce(const char *name, PFNWP proc);

}  // namespace pm
