// Result<T>: a value or an AppError. Every fallible back-end function returns one;
// exceptions never cross a module boundary. QH_TRY propagates a failure to the caller.
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "lib/error.hpp"

namespace qh {

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(AppError error) : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(m_value); }
    const T& value() const& { assert(ok()); return std::get<0>(m_value); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(m_value)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const AppError& error() const& { assert(!ok()); return std::get<1>(m_value); }
    AppError&& error() && { assert(!ok()); return std::get<1>(std::move(m_value)); }

    // Used by QH_TRY: the value out of a successful result.
    T release_value() { return std::get<0>(std::move(m_value)); }
    AppError release_error() { return std::get<1>(std::move(m_value)); }

private:
    std::variant<T, AppError> m_value;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(AppError error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const AppError& error() const& { assert(!ok()); return *m_error; }
    AppError&& error() && { assert(!ok()); return std::move(*m_error); }

    void release_value() {}
    AppError release_error() { return std::move(*m_error); }

private:
    std::optional<AppError> m_error;
};

using VoidResult = Result<void>;

}  // namespace qh

// Evaluates a Result; on failure returns its AppError from the enclosing function,
// otherwise yields the value (GNU statement expression; g++ and clang both accept it).
#define QH_TRY(expr)                                          \
    ({                                                        \
        auto _qh_try_result = (expr);                         \
        if (!_qh_try_result.ok()) [[unlikely]]                \
            return _qh_try_result.release_error();            \
        _qh_try_result.release_value();                       \
    })
