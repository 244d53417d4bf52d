// Opaque, checked handles for the layer's objects.
//
// A handle is kind (4 bits) | generation (12 bits) | slot (16 bits). The
// kind keeps a window handle from passing for a queue handle; the
// generation changes each time a slot is reused, so a stale handle finds
// nothing instead of a newer object. Freed slots are reused oldest first,
// which makes a generation wrap take as long as possible. Kinds start at 1,
// so no handle collides with the small pseudo-handles (HWND_DESKTOP...).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "pm/base.h"

namespace pm {

enum class HandleKind : ULONG { Window = 1, Anchor = 2, Queue = 3, Pointer = 4, String = 5 };

template <typename T>
class HandleTable {
public:
    explicit HandleTable(HandleKind kind) : kind_(kind) {}
    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;

    // Stores obj and returns its new handle, or 0 when every slot is taken.
    ULONG insert(std::shared_ptr<T> obj) {
        std::unique_lock lock(mutex_);
        uint32_t index;
        if (!free_.empty()) {
            index = free_.front();
            free_.pop_front();
        } else if (slots_.size() < kMaxSlots) {
            index = (uint32_t)slots_.size();
            slots_.emplace_back();
        } else {
            return 0;
        }
        Slot &slot = slots_[index];
        slot.generation = slot.generation % kMaxGeneration + 1;
        slot.obj = std::move(obj);
        ++live_;
        return encode(index, slot.generation);
    }

    // The object a live handle names, or nullptr.
    std::shared_ptr<T> find(ULONG handle) const {
        std::shared_lock lock(mutex_);
        const Slot *slot = lookup(handle);
        return slot ? slot->obj : nullptr;
    }

    // Forgets a handle; returns the object it named, or nullptr.
    std::shared_ptr<T> remove(ULONG handle) {
        std::unique_lock lock(mutex_);
        Slot *slot = const_cast<Slot *>(lookup(handle));
        if (!slot) return nullptr;
        std::shared_ptr<T> obj = std::move(slot->obj);
        slot->obj.reset();
        free_.push_back(handle & kSlotMask);
        --live_;
        removals_.fetch_add(1, std::memory_order_release);
        return obj;
    }

    // Counts removals: a handle found alive is still alive while this has
    // not changed. Lets a thread keep what it looked up without asking the
    // table again.
    uint64_t removals() const { return removals_.load(std::memory_order_acquire); }

    // Calls f(object) for every live object, under the table's lock: f must
    // not create or remove handles of this table.
    template <typename F>
    void forEach(F f) const {
        std::shared_lock lock(mutex_);
        for (const Slot &slot : slots_)
            if (slot.obj) f(*slot.obj);
    }

    size_t size() const {
        std::shared_lock lock(mutex_);
        return live_;
    }

private:
    static constexpr uint32_t kSlotMask = 0xFFFF;
    static constexpr uint32_t kMaxSlots = 0x10000;
    static constexpr uint16_t kMaxGeneration = 0xFFF;

    struct Slot {
        uint16_t generation = 0;
        std::shared_ptr<T> obj;
    };

    ULONG encode(uint32_t index, uint16_t generation) const {
        return ((ULONG)kind_ << 28) | ((ULONG)generation << 16) | index;
    }

    const Slot *lookup(ULONG handle) const {
        if ((handle >> 28) != (ULONG)kind_) return nullptr;
        uint32_t index = handle & kSlotMask;
        if (index >= slots_.size()) return nullptr;
        const Slot &slot = slots_[index];
        if (!slot.obj || slot.generation != ((handle >> 16) & kMaxGeneration)) return nullptr;
        return &slot;
    }

    const HandleKind kind_;
    mutable std::shared_mutex mutex_;
    std::vector<Slot> slots_;
    std::deque<uint32_t> free_;
    size_t live_ = 0;
    std::atomic<uint64_t> removals_{0};
};

}  // namespace pm
