// A value behind a named mutual-exclusion lock that breaks for good when a holder fails:
// an exception that escapes while the guard is held marks the lock broken, and every later
// `lock()` fails with Internal and the lock's fixed text. Not re-entrant; no time-outs.
// Safe from any thread.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "lib/result.hpp"

namespace qh {

template <typename T>
class NamedLock {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr)), m_exceptions(other.m_exceptions) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (!m_owner) return;
            if (std::uncaught_exceptions() > m_exceptions) m_owner->m_broken.store(true);
            m_owner->m_mutex.unlock();
        }
        T& operator*() const { return m_owner->m_value; }
        T* operator->() const { return &m_owner->m_value; }

    private:
        friend class NamedLock;
        explicit Guard(NamedLock* owner) : m_owner(owner), m_exceptions(std::uncaught_exceptions()) {}
        NamedLock* m_owner;
        int m_exceptions;
    };

    template <typename... Args>
    explicit NamedLock(std::string broken_message, Args&&... args)
        : m_value(std::forward<Args>(args)...), m_broken_message(std::move(broken_message)) {}

    // Waits for the lock. Fails with Internal `broken_message` when a holder failed earlier.
    Result<Guard> lock() {
        m_mutex.lock();
        if (m_broken.load()) {
            m_mutex.unlock();
            return AppError::internal(m_broken_message);
        }
        return Guard(this);
    }

    bool is_broken() const { return m_broken.load(); }
    // For tests and for code that must mark a failure it caught itself.
    void mark_broken() { m_broken.store(true); }

private:
    std::mutex m_mutex;
    T m_value;
    std::atomic<bool> m_broken {false};
    std::string m_broken_message;
};

}  // namespace qh
