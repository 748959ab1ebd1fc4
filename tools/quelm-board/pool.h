// A fixed pool of worker threads with a bounded queue: a job is taken at once
// or refused at once, so a burst of submissions is told to come back later
// instead of piling up without end.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quelm::board {

class Pool {
public:
    // `workers` threads; at most `waiting` jobs wait for one.
    Pool(unsigned workers, unsigned waiting) : waiting_(waiting) {
        for (unsigned i = 0; i < workers; i++) threads_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // False, and the job not taken, when every worker is busy and the queue full.
    bool offer(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (busy_ + jobs_.size() >= threads_.size() + waiting_) return false;
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
        return true;
    }

    // Jobs running or waiting, and the most that may be.
    size_t load() {
        std::lock_guard lock(mutex_);
        return busy_ + jobs_.size();
    }
    size_t capacity() const { return threads_.size() + waiting_; }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                busy_++;
            }
            job();
            std::lock_guard lock(mutex_);
            busy_--;
        }
    }

    const size_t waiting_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
};

} // namespace quelm::board
