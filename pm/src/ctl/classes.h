// The standard controls' window classes, registered once per process when
// the first thread joins the window services.
#pragma once

namespace pm::ctl {

void registerSystemClasses();

// Each control registers its own class.
void registerFrameClass();
void registerTitleBarClass();
void registerMenuClass();
void registerContainerClass();
void registerListBoxClass();
void registerEntryFieldClass();
void registerMessageBoxClass();

}  // namespace pm::ctl
