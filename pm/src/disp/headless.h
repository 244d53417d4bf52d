/*
 * Reports the fixed screen size given at construction and ignores window changes, presented pixels
 * and the bell, since the pixels stay in the windows' surfaces.
 */
#pragma once

#include "disp/backend.h"

namespace pm::disp {

class Headless : public Backend {
public:
    Headless(int width, int height);
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }
    void topLevelsChanged(const std::vector<TopLevel> &topmostFirst) override;
    void present(HWND hwnd, const std::shared_ptr<Surface> &surface, int x, int y, int cx, int cy) override;
    void bell() override;

private:
    const int width_, height_;
};

}  // namespace pm::disp
