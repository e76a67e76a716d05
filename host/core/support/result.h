/*
 * Carries either a value or an error message as a return value. Callers test is_error() first,
 * then take the value or the error; TRY does both steps and returns early from the enclosing
 * function on failure. Result<void> offers the same basic calls without a value, so TRY works on
 * it too.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quillmark {

// A user-facing error: the product's fixed text or the system's text, unchanged.
struct Error {
    std::string message;
    static Error from(std::string text) { return Error { std::move(text) }; }
};

// std::expected-like: a value or an Error. Errors are return values, never exceptions.
template<typename T>
class [[nodiscard]] Result {
public:
    // Both constructors are implicit, so a function can return a plain value or an Error directly.
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) { }
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) { }

    bool is_error() const { return m_state.index() == 1; }
    explicit operator bool() const { return !is_error(); }

    // Calling this on an error throws std::bad_variant_access.
    T& value() & { return std::get<0>(m_state); }
    T const& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    // Moves the value out but leaves the index, so is_error() still reports success.
    T release_value() { return std::get<0>(std::move(m_state)); }

    Error const& error() const { return std::get<1>(m_state); }
    Error release_error() { return std::get<1>(std::move(m_state)); }

    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    T& operator*() { return value(); }

private:
    std::variant<T, Error> m_state;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) { }

    bool is_error() const { return m_failed; }
    explicit operator bool() const { return !m_failed; }
    // On success this is an empty message rather than a throw, unlike the general template.
    Error const& error() const { return m_error; }
    Error release_error() { return std::move(m_error); }
    void release_value() { }

private:
    Error m_error;
    bool m_failed { false };
};

} // namespace quillmark

// Propagates the error of a Result-returning expression, yields its value otherwise.
#define TRY(expression)                                  \
    ({                                                   \
        auto _try_result = (expression);                 \
        if (_try_result.is_error())                      \
            return _try_result.release_error();          \
        _try_result.release_value();                     \
    })
