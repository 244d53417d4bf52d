// A mutex that spins briefly before it sleeps. A queue's lock is held for
// a few instructions at a time while the other side of the queue often
// waits for it; a plain mutex would put that side to sleep in the kernel,
// and waking it costs far more than the wait itself. It spins only where
// spinning can pay (see core/spin.h): with one CPU the holder cannot let
// go while the waiter spins, so the waiter sleeps at once.
#pragma once

#include <pthread.h>

#include "core/spin.h"

namespace pm {

class AdaptiveMutex {
public:
    // Long enough for a holder on another CPU to finish a few instructions
    // and let go, short beside a sleep and wake-up in the kernel.
    static constexpr auto kSpin = std::chrono::microseconds(2);

    AdaptiveMutex() { pthread_mutex_init(&mutex_, nullptr); }
    ~AdaptiveMutex() { pthread_mutex_destroy(&mutex_); }
    AdaptiveMutex(const AdaptiveMutex &) = delete;
    AdaptiveMutex &operator=(const AdaptiveMutex &) = delete;

    void lock() {
        // One history for every such mutex of the thread.
        thread_local spin::History history;
        if (try_lock() || spin::until([this] { return try_lock(); }, kSpin, history)) return;
        pthread_mutex_lock(&mutex_);
    }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

}  // namespace pm
