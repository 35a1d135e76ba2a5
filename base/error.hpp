// Errors of the core: expected failures travel as values (Result), broken
// invariants as an InternalError exception that the Python boundary turns into
// the module's private internal-error exception.
#pragma once

#include <expected>
#include <source_location>
#include <stdexcept>
#include <string>

namespace tessivor_core {

// Which Python exception an error value becomes at the boundary.
enum class ErrorKind { Value, Memory, Runtime, Internal };

struct Error {
    ErrorKind kind = ErrorKind::Value;
    std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Value) {
    return std::unexpected<Error>(Error{kind, std::move(message)});
}

// A broken invariant. Carries the source location for the stderr diagnostic.
class InternalError : public std::runtime_error {
public:
    InternalError(std::string message, std::source_location where)
        : std::runtime_error(std::move(message)), where_(where) {}
    const std::source_location& where() const noexcept { return where_; }

private:
    std::source_location where_;
};

[[noreturn]] void internal_error(std::string message,
                                 std::source_location where = std::source_location::current());

// Bounds-checked index: an out-of-range index is an internal error, never UB.
inline void check_index(size_t index, size_t size,
                        std::source_location where = std::source_location::current()) {
    if (index >= size) [[unlikely]] {
        internal_error("index out of bounds: the len is " + std::to_string(size) + " but the index is " +
                           std::to_string(index),
                       where);
    }
}

}  // namespace tessivor_core
