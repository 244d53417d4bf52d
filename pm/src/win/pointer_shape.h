// The pointer's shape, from what each part of the layer wants, told to the
// back end when it changes:
//
//  1. a drag's shape, over everything;
//  2. busy where the window under the pointer belongs to a thread that has
//     left its input untaken for kBusyAfter, or to a frame with long work
//     under way (desk::setProgress);
//  3. else what the window under the pointer chose while it handled its
//     last WM_MOUSEMOVE (setMovePointer; the arrow unless it says).
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "disp/backend.h"

namespace pm {
class MessageQueue;
}

namespace pm::desk {

using PointerShape = disp::Backend::PointerShape;

inline constexpr auto kBusyAfter = std::chrono::milliseconds(250);

// A drag's shape; nullopt: no drag runs.
void setDragPointer(std::optional<PointerShape> shape);

// Called by a window procedure while it handles WM_MOUSEMOVE: the shape
// over it (a frame's sizing border).
void setMovePointer(PointerShape shape);
// Around the dispatch of a WM_MOUSEMOVE on the calling thread.
void moveDispatching();
void moveDispatched();

// The display's pointer is at (x, y), PM screen coordinates.
void pointerAt(LONG x, LONG y);
// Input was posted to queue / the queue's thread took input.
void inputPosted(const std::shared_ptr<MessageQueue> &queue);
void inputTaken(const MessageQueue *queue);
// Long work of a frame began (by 1), changed (0) or ended (-1).
void progressChanged(int by);

}  // namespace pm::desk
