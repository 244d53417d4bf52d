/*
 * Keeps the area to repaint as a short list of rectangles and one bounding rectangle. A new
 * rectangle is dropped if one part already holds it; otherwise it replaces the parts inside it,
 * and pairs are joined while the list is too long. The parts may overlap and may cover more than
 * was added, but never less, and none lies inside another.
 */
#include "win/update_region.h"

#include <algorithm>

namespace pm::desk {

namespace {

bool contains(const RECTL &outer, const RECTL &inner) {
    return outer.xLeft <= inner.xLeft && outer.yBottom <= inner.yBottom && outer.xRight >= inner.xRight &&
           outer.yTop >= inner.yTop;
}

long long area(const RECTL &r) { return isEmpty(r) ? 0 : (long long)(r.xRight - r.xLeft) * (r.yTop - r.yBottom); }

}  // namespace

bool isEmpty(const RECTL &r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }

RECTL unite(const RECTL &a, const RECTL &b) {
    // An empty side is ignored, not measured: adding {50,50,60,60} to the initial {0,0,0,0} bounds
    // gives {50,50,60,60}, not {0,0,60,60}.
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return {std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
            std::max(a.yTop, b.yTop)};
}

RECTL intersect(const RECTL &a, const RECTL &b) {
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    // Rectangles that do not meet give crossed edges (xLeft 20, xRight 10); callers get zeros
    // instead.
    return isEmpty(r) ? RECTL{0, 0, 0, 0} : r;
}

void UpdateRegion::add(const RECTL &r) {
    if (isEmpty(r)) return;
    for (const RECTL &p : parts_)
        if (contains(p, r)) return;
    std::erase_if(parts_, [&](const RECTL &p) { return contains(r, p); });
    parts_.push_back(r);
    bounds_ = unite(bounds_, r);
    while (parts_.size() > kMaxParts) {
        size_t bestI = 0, bestJ = 1;
        long long bestGrowth = -1;
        for (size_t i = 0; i < parts_.size(); ++i)
            for (size_t j = i + 1; j < parts_.size(); ++j) {
                long long growth = area(unite(parts_[i], parts_[j])) - area(parts_[i]) - area(parts_[j]);
                if (bestGrowth < 0 || growth < bestGrowth) {
                    bestGrowth = growth;
                    bestI = i;
                    bestJ = j;
                }
            }
        RECTL joined = unite(parts_[bestI], parts_[bestJ]);
        // The joined rectangle contains both its sources, so at least two parts go for the one put
        // back and the loop ends. It stays within bounds_, which needs no update.
        std::erase_if(parts_, [&](const RECTL &p) { return contains(joined, p); });
        parts_.push_back(joined);
    }
}

void UpdateRegion::clear() {
    parts_.clear();
    bounds_ = {0, 0, 0, 0};
}

}  // namespace pm::desk
