#include "core/turn_lock.h"

#include <algorithm>

namespace orvane {

bool TurnLock::try_lock_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::condition_variable my_turn;
    queue_.push_back(&my_turn);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto first = [&] { return !held_ && queue_.front() == &my_turn; };
    if (!my_turn.wait_until(lock, deadline, first)) {
        // Out of the queue; when this caller was its head, the next one is.
        const bool was_head = queue_.front() == &my_turn;
        queue_.erase(std::find(queue_.begin(), queue_.end(), &my_turn));
        if (was_head && !held_ && !queue_.empty()) queue_.front()->notify_one();
        return false;
    }
    queue_.pop_front();
    held_ = true;
    return true;
}

void TurnLock::unlock() {
    std::lock_guard lock(mutex_);
    held_ = false;
    // Notified under the mutex: a waiter's condition variable is its own,
    // gone once it stops waiting.
    if (!queue_.empty()) queue_.front()->notify_one();
}

size_t TurnLock::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace orvane
