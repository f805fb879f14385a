#pragma once
// A timed lock that lets its waiters in strictly in order of arrival.
//
// std::timed_mutex lets whoever asks at the right moment overtake those
// already waiting, so under load one waiter can lose its place again and
// again until its time-out runs out while the others go ahead. Here only the
// oldest waiter may take the lock (and only it is woken), so a wait lasts
// only as long as the turns of those who came first.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace orvane {

class TurnLock {
public:
    // Takes the lock in this caller's turn; false (and out of the queue)
    // when `timeout` passes first.
    bool try_lock_for(std::chrono::milliseconds timeout);
    void unlock();
    // Callers waiting for their turn (not counting the holder).
    size_t waiting() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::condition_variable*> queue_;  // the waiting callers, oldest first
    bool held_ = false;
};

}  // namespace orvane
