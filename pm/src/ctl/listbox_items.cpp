#include "ctl/listbox_items.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

namespace pm::ctl::listbox {

namespace {

// The first mapping of a list box: small lists cost a page or two of it.
constexpr size_t kFirstMapping = 64 * 1024;
constexpr size_t kPage = 4096;
// Pages made present at once ahead of the end, once a list has grown past
// that much (a small one takes only the pages it writes).
constexpr size_t kPopulateStep = 128 * 1024;

// A mapping at least this large is kept for the next list when its own
// goes (see Spare).
constexpr size_t kSpareFrom = 1024 * 1024;

// The mapping of the last long list that went, kept for the next one to
// grow into: a viewer opened after another one closed writes into pages
// that are there already instead of taking them from the kernel anew
// (zeroed, one by one). One mapping at most, so what stays after the
// viewers close is what one list held. Its pages are not offered back
// with MADV_FREE: writing such pages again costs more than fresh ones.
// A second 1,000,000-row viewer opens in 48 ms with it, 58 ms without.
class Spare {
public:
    // Keeps base (capacity bytes) as the spare; the one it replaces goes.
    void keep(char *base, size_t capacity) {
        std::pair<char *, size_t> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(spare_, {base, capacity});
        }
        if (old.first) munmap(old.first, old.second);
    }
    // The spare when it holds at least capacity bytes, else {null, 0}.
    std::pair<char *, size_t> take(size_t capacity) {
        std::lock_guard lock(mutex_);
        if (spare_.second < capacity) return {nullptr, 0};
        return std::exchange(spare_, {nullptr, 0});
    }

private:
    std::mutex mutex_;
    std::pair<char *, size_t> spare_{nullptr, 0};
};

Spare &spare() {
    static Spare *s = new Spare;  // list boxes may go at any time until the end
    return *s;
}

}  // namespace

ByteArena::~ByteArena() { release(); }

ByteArena::ByteArena(ByteArena &&other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      populated_(std::exchange(other.populated_, 0)) {}

ByteArena &ByteArena::operator=(ByteArena &&other) noexcept {
    if (this != &other) {
        release();
        base_ = std::exchange(other.base_, nullptr);
        used_ = std::exchange(other.used_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        populated_ = std::exchange(other.populated_, 0);
    }
    return *this;
}

void ByteArena::reserveMore(size_t more) {
    if (more <= capacity_ - used_) {
        if (used_ + more > populated_) populate(used_ + more);
        return;
    }
    if (more > std::numeric_limits<size_t>::max() / 4 - used_) throw std::bad_alloc();
    size_t capacity = std::max({used_ + more, 2 * capacity_, kFirstMapping});
    capacity = (capacity + kPage - 1) / kPage * kPage;
    if (capacity >= kSpareFrom) {
        if (auto [base, room] = spare().take(capacity); base) {
            if (used_) std::memcpy(base, base_, used_);
            if (base_) munmap(base_, capacity_);
            base_ = base;
            capacity_ = room;
            // Its pages are there, or fault in as the kernel took them.
            populated_ = room;
            return;
        }
    }
    void *p = base_ ? mremap(base_, capacity_, capacity, MREMAP_MAYMOVE)
                    : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = (char *)p;
    capacity_ = capacity;
    populate(used_ + more);
}

void ByteArena::populate(size_t end) {
    if (end <= kPopulateStep) return;
    // Only advice: where it is not taken, the pages fault in as written.
    size_t to = std::min(capacity_, (end + kPopulateStep - 1) / kPopulateStep * kPopulateStep);
    if (to <= populated_) return;
    (void)madvise(base_ + populated_, to - populated_, MADV_POPULATE_WRITE);
    populated_ = to;
}

void ByteArena::release() {
    if (base_ && capacity_ >= kSpareFrom)
        spare().keep(base_, capacity_);
    else if (base_)
        munmap(base_, capacity_);
    base_ = nullptr;
    used_ = capacity_ = populated_ = 0;
}

void Items::Index::append(size_t length) {
    if (length > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    const size_t j = count % kGroupLines;
    if (j == 0) {
        groups.push_back({bytes, (uint32_t)length, kUniform});
    } else {
        Group &g = groups.back();
        const uint64_t end = bytes + length - g.start;
        if (g.ends == kUniform && length != g.length) {
            // The first line of another length: from here on the group
            // keeps where each line ends.
            if (end > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
            const size_t slot = ends.size();
            if (slot > std::numeric_limits<uint32_t>::max() - kGroupLines) throw std::bad_alloc();
            ends.resize(slot + kGroupLines);
            for (size_t k = 0; k < j; ++k) ends[slot + k] = (uint32_t)((k + 1) * g.length);
            g.ends = (uint32_t)slot;
        }
        if (g.ends != kUniform) {
            if (end > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
            ends[g.ends + j] = (uint32_t)end;
        }
    }
    ++count;
    bytes += length;
}

void Items::insert(size_t i, std::string_view text) {
    if (i != index_.count) return splice(i, 0, true, text);
    bytes_.reserveMore(text.size());
    index_.append(text.size());
    if (!text.empty()) std::memcpy(bytes_.data() + bytes_.size(), text.data(), text.size());
    bytes_.resize(bytes_.size() + text.size());
}

void Items::set(size_t i, std::string_view text) { splice(i, 1, true, text); }

void Items::erase(size_t i) {
    if (index_.count == 1) return clear();
    splice(i, 1, false, {});
}

void Items::clear() {
    bytes_.release();
    index_ = Index();
}

void Items::splice(size_t i, size_t removed, bool added, std::string_view text) {
    const Index &old = index_;
    const size_t g = i / kGroupLines;
    // The whole groups before line i stay as they are, and with them the
    // ends their lines keep (which lie before those of any later group).
    Index rebuilt;
    rebuilt.groups.reserve((old.count - removed + added + kGroupLines - 1) / kGroupLines);
    rebuilt.groups.assign(old.groups.begin(), old.groups.begin() + (ptrdiff_t)g);
    size_t keptEnds = old.ends.size();
    for (size_t k = g; k < old.groups.size(); ++k)
        if (old.groups[k].ends != kUniform) {
            keptEnds = old.groups[k].ends;
            break;
        }
    rebuilt.ends.assign(old.ends.begin(), old.ends.begin() + (ptrdiff_t)keptEnds);
    rebuilt.count = g * kGroupLines;
    rebuilt.bytes = g < old.groups.size() ? old.groups[g].start : old.bytes;
    for (size_t k = rebuilt.count; k < i; ++k) rebuilt.append(old.at(k).length);
    const size_t at = (size_t)rebuilt.bytes;
    size_t removedBytes = 0;
    for (size_t k = i; k < i + removed; ++k) removedBytes += old.at(k).length;
    if (added) rebuilt.append(text.size());
    for (size_t k = i + removed; k < old.count; ++k) rebuilt.append(old.at(k).length);
    if (text.size() > removedBytes) bytes_.reserveMore(text.size() - removedBytes);
    // Nothing fails from here on.
    char *b = bytes_.data();
    const size_t behind = bytes_.size() - at - removedBytes;
    if (behind && text.size() != removedBytes) std::memmove(b + at + text.size(), b + at + removedBytes, behind);
    if (!text.empty()) std::memcpy(b + at, text.data(), text.size());
    bytes_.resize(bytes_.size() - removedBytes + text.size());
    index_ = std::move(rebuilt);
}

}  // namespace pm::ctl::listbox
