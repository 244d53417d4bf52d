#include "ctl/listbox_items.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace pm::ctl::listbox {

namespace {

// Most lines share blocks of this size; a line longer than a quarter of it
// gets a block of its own, so that little room is left unused at a
// block's end.
constexpr size_t kBlockSize = 256 * 1024;

}  // namespace

Items::Line Items::store(std::vector<Block> &blocks, std::string_view text, float width) {
    if (text.empty()) return Line{0, 0, 0, width};
    if (text.size() > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    if (blocks.empty() || blocks.back().capacity - blocks.back().used < text.size()) {
        if (blocks.size() >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
        size_t capacity = text.size() > kBlockSize / 4 ? text.size() : kBlockSize;
        Block b;
        b.bytes = std::make_unique_for_overwrite<char[]>(capacity);
        b.capacity = capacity;
        blocks.push_back(std::move(b));
    }
    Block &b = blocks.back();
    std::memcpy(b.bytes.get() + b.used, text.data(), text.size());
    const Line line{(uint32_t)(blocks.size() - 1), (uint32_t)b.used, (uint32_t)text.size(), width};
    b.used += text.size();
    return line;
}

void Items::insert(size_t i, std::string_view text, float width) {
    // Room is made first (doubling, as the vector itself would): when
    // storing the bytes fails, nothing has changed.
    if (lines_.size() == lines_.capacity()) lines_.reserve(std::max<size_t>(2 * lines_.capacity(), 16));
    const Line line = store(blocks_, text, width);
    if (i == lines_.size())
        lines_.push_back(line);
    else
        lines_.insert(lines_.begin() + (ptrdiff_t)i, line);
    liveBytes_ += text.size();
}

void Items::set(size_t i, std::string_view text, float width) {
    const Line line = store(blocks_, text, width);
    liveBytes_ += text.size();
    liveBytes_ -= lines_[i].length;
    deadBytes_ += lines_[i].length;
    lines_[i] = line;
    packIfWasteful();
}

void Items::erase(size_t i) {
    liveBytes_ -= lines_[i].length;
    deadBytes_ += lines_[i].length;
    lines_.erase(lines_.begin() + (ptrdiff_t)i);
    if (lines_.empty())
        clear();
    else
        packIfWasteful();
}

void Items::clear() {
    std::vector<Line>().swap(lines_);
    std::vector<Block>().swap(blocks_);
    liveBytes_ = deadBytes_ = 0;
}

void Items::packIfWasteful() {
    if (deadBytes_ < kBlockSize || deadBytes_ < liveBytes_) return;
    // Copied into fresh blocks; when memory runs out on the way the lines
    // stay where they are and only the waste remains.
    try {
        std::vector<Block> blocks;
        std::vector<Line> lines = lines_;
        for (Line &l : lines) l = store(blocks, text(&l - lines.data()), l.width);
        blocks_.swap(blocks);
        lines_.swap(lines);
        deadBytes_ = 0;
    } catch (const std::bad_alloc &) {}
}

}  // namespace pm::ctl::listbox
