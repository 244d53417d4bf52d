// The images of a drag: a stack of icons that follows the pointer above
// every window, with a refusal sign where the window under the pointer
// does not admit a drop. Drawn once per shape; a move only moves them.
#pragma once

#include <memory>
#include <vector>

#include "disp/backend.h"
#include "pm/drg.h"

namespace pm::drg {

class DragImages {
public:
    // Draws the images (copied); they show from the first moveTo on.
    explicit DragImages(const std::vector<DRAGIMAGE> &images);
    ~DragImages();  // takes them off the screen
    DragImages(const DragImages &) = delete;
    DragImages &operator=(const DragImages &) = delete;

    // The pointer's hot spot is at (x, y), PM screen coordinates; refused:
    // the window there does not admit the drop.
    void moveTo(LONG x, LONG y, bool refused);
    // Takes them off the screen until the next moveTo.
    void hide();

    // How far the stack reaches from the hot spot at most, either way:
    // offsets beyond it are cut off, so that no offset makes a huge image.
    static constexpr int kReach = 512;
    // The size of an icon image unless DRG_STRETCH asks for another.
    static constexpr int kIconSize = 32;
    // The refusal sign: a circle of this radius around the hot spot.
    static constexpr int kSignRadius = 9;

private:
    std::shared_ptr<disp::Surface> draw(const std::vector<DRAGIMAGE> &images, bool refused) const;

    // The stack's box around the hot spot, top-left coordinates relative
    // to it.
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    std::shared_ptr<disp::Surface> admitted_, refused_;
    bool shown_ = false;
};

}  // namespace pm::drg
