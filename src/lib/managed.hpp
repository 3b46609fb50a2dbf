// The managed state: one shared object per type, put in at start (AppState by the setup hook,
// SignInControl and PendingUpdate by start-up, HostServices by the host) and looked up by
// command wrappers. A type that was never managed reads as null, which the wrappers answer
// with the "state not managed" refusal. Safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace qh {

class ManagedState {
public:
    // Replaces any earlier object of type T.
    template <typename T>
    void manage(std::shared_ptr<T> value) {
        std::lock_guard lock(m_mutex);
        m_items[std::type_index(typeid(T))] = std::move(value);
    }

    template <typename T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(std::type_index(typeid(T)));
        if (it == m_items.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_items;
};

}  // namespace qh
