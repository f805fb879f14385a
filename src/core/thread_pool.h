#pragma once
// A fixed set of worker threads running submitted tasks, each to its end.
// Tasks overlap freely; nothing waits for or cancels a task once submitted.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

class ThreadPool {
public:
    explicit ThreadPool(size_t threads);
    ~ThreadPool();  // finishes the queued tasks, then joins
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::function<void()> task);

private:
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace orvane
