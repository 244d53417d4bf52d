#include "core/spin.h"

#include <sched.h>

namespace pm::spin {

namespace {

// How long one look at the affinity mask holds.
constexpr auto kRecheck = std::chrono::milliseconds(50);

bool moreThanOneCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // EINVAL: the machine has more CPUs than a cpu_set_t holds, so surely
    // more than one.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return true;
    return CPU_COUNT(&set) > 1;
}

struct Answer {
    bool otherCpus = true;
    Clock::time_point until{};  // the epoch: not looked at yet
};

}  // namespace

bool hasOtherCpus(Clock::time_point now) {
    thread_local Answer answer;
    if (now >= answer.until) {
        answer.otherCpus = moreThanOneCpu();
        answer.until = now + kRecheck;
    }
    return answer.otherCpus;
}

}  // namespace pm::spin
