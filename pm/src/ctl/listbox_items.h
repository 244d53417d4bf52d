// The lines of a list box, kept compactly enough for a table of a million
// rows: the bytes of all lines packed one after another into large blocks,
// and per line only where its bytes lie and how wide it is drawn (16
// bytes). A line of 40 characters costs 56 bytes, where a string and a
// width of its own would cost about 100 (the string's header, its heap
// block and the block's bookkeeping).
//
// Lines that are deleted or replaced leave their bytes behind; once these
// outweigh the live bytes, the blocks are packed anew.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace pm::ctl::listbox {

class Items {
public:
    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }

    // The bytes of line i, valid until the next change.
    std::string_view text(size_t i) const {
        const Line &l = lines_[i];
        if (l.length == 0) return {};
        return {blocks_[l.block].bytes.get() + l.offset, l.length};
    }
    float width(size_t i) const { return lines_[i].width; }

    // Inserts a line before line i (i == size(): at the end). Throws
    // std::bad_alloc and then leaves the lines as they were.
    void insert(size_t i, std::string_view text, float width);
    // Replaces the text and width of line i; std::bad_alloc as insert.
    void set(size_t i, std::string_view text, float width);
    void erase(size_t i);
    // Removes every line and gives the memory back.
    void clear();

private:
    struct Line {
        uint32_t block, offset, length;
        float width;
    };
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t capacity = 0, used = 0;
    };

    // Copies text into the last of blocks, or a new one, and returns its
    // line. The line comes back whole, as a value: filled in field by field
    // through a reference and then copied into the list at once, it had
    // the processor wait at every line for the separate writes to land
    // before the one read of all of them (a twentieth of filling a long
    // list).
    static Line store(std::vector<Block> &blocks, std::string_view text, float width);
    void packIfWasteful();

    std::vector<Line> lines_;
    std::vector<Block> blocks_;
    size_t liveBytes_ = 0, deadBytes_ = 0;
};

}  // namespace pm::ctl::listbox
