// The invalid part of a window: a few rectangles (window coordinates), so
// that two small parts far apart (a record's cell and a scroll bar, the
// four sides of an outline) are repainted as themselves rather than as
// the large rectangle around both.
#pragma once

#include <vector>

#include "pm/base.h"

namespace pm::desk {

bool isEmpty(const RECTL &r);
RECTL unite(const RECTL &a, const RECTL &b);
RECTL intersect(const RECTL &a, const RECTL &b);

class UpdateRegion {
public:
    // Beyond this many parts the two whose joining adds the least area are
    // joined, so that a window invalidated bit by bit stays cheap to paint.
    static constexpr size_t kMaxParts = 8;

    void add(const RECTL &r);
    void clear();
    bool empty() const { return parts_.empty(); }
    // The rectangle around every part; empty when valid.
    const RECTL &bounds() const { return bounds_; }
    const std::vector<RECTL> &parts() const { return parts_; }

private:
    std::vector<RECTL> parts_;
    RECTL bounds_{0, 0, 0, 0};
};

}  // namespace pm::desk
