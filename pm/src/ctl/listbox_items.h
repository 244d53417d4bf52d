// The lines of a list box, kept compactly enough for a table of a million
// rows: the bytes of all lines one after another in one mapping that grows
// without being copied, and per group of kGroupLines lines only where the group starts
// and, while all its lines are equally long (the rows of a table mostly
// are), that one length; a group with lines of differing lengths keeps
// where each of them ends (4 bytes a line). A line of 40 characters in a
// table of such lines costs 40 bytes and a sixteenth of a byte.
//
// Nothing else is kept per line: what the list box derives from a line
// (its width) it works out from the bytes when it needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pm::ctl::listbox {

// Bytes in one private anonymous mapping, moved (not copied) by the kernel
// when it grows. The pages just ahead of the end are made present a few at
// a time, with one call, rather than each by a fault of its own as it is
// first written.
class ByteArena {
public:
    ByteArena() = default;
    ~ByteArena();
    ByteArena(ByteArena &&other) noexcept;
    ByteArena &operator=(ByteArena &&other) noexcept;
    ByteArena(const ByteArena &) = delete;
    ByteArena &operator=(const ByteArena &) = delete;

    char *data() const { return base_; }
    size_t size() const { return used_; }
    // Makes room for size() + more bytes; throws std::bad_alloc and then
    // leaves everything as it was. Moves data().
    void reserveMore(size_t more);
    // The size, after the caller has written into the room made.
    void resize(size_t used) { used_ = used; }
    // Gives the memory up: back to the kernel, or, when it is large, to
    // the next list that grows large (listbox_items.cpp, Spare).
    void release();

private:
    void populate(size_t end);

    char *base_ = nullptr;
    size_t used_ = 0, capacity_ = 0, populated_ = 0;
};

class Items {
public:
    static constexpr size_t kGroupLines = 256;

    size_t size() const { return index_.count; }
    bool empty() const { return index_.count == 0; }

    // The bytes of line i, valid until the next change.
    std::string_view text(size_t i) const {
        const Span s = index_.at(i);
        if (s.length == 0) return {};  // also before anything is mapped
        return {bytes_.data() + s.offset, s.length};
    }

    // Inserts a line before line i (i == size(): at the end, in amortised
    // constant time; elsewhere the lines behind move). Throws
    // std::bad_alloc and then leaves the lines as they were.
    void insert(size_t i, std::string_view text);
    // Replaces the text of line i; std::bad_alloc as insert.
    void set(size_t i, std::string_view text);
    // Removes line i; the store gets smaller by its bytes (memory is kept
    // for more lines; clear gives it back).
    void erase(size_t i);
    // Removes every line and gives the memory back.
    void clear();

private:
    struct Span {
        size_t offset, length;
    };
    struct Group {
        uint64_t start;   // where its first line begins
        uint32_t length;  // of each of its lines, while uniform
        uint32_t ends;    // kUniform, or where its lines' ends (from start) lie in Index::ends
    };
    static constexpr uint32_t kUniform = UINT32_MAX;

    // Where each line lies; built line by line, in order.
    struct Index {
        std::vector<Group> groups;
        std::vector<uint32_t> ends;
        size_t count = 0;
        uint64_t bytes = 0;  // of all lines

        Span at(size_t i) const {
            const Group &g = groups[i / kGroupLines];
            const size_t j = i % kGroupLines;
            if (g.ends == kUniform) return {(size_t)(g.start + (uint64_t)j * g.length), g.length};
            const uint32_t *e = ends.data() + g.ends;
            const uint32_t from = j ? e[j - 1] : 0;
            return {(size_t)(g.start + from), e[j] - from};
        }
        // Adds a line of length bytes behind the last one; std::bad_alloc
        // as Items::insert.
        void append(size_t length);
    };

    // Replaces the lines [i, i + removed) by text (none when !added).
    void splice(size_t i, size_t removed, bool added, std::string_view text);

    ByteArena bytes_;
    Index index_;
};

}  // namespace pm::ctl::listbox
