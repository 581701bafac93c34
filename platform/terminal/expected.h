// What a step of the terminal's set-up gives: a value (or, for
// Expected<void>, that it is done), or the reason why not, a message for
// the user. The shape of std::expected with a text for its error, for a
// standard without it.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace term {

// The reason a step failed, as the user is told it.
struct Unexpected {
    std::string why;
};

template <class T>
class Expected {
public:
    Expected(T value) : value_(std::move(value)) {}
    Expected(Unexpected failure) : why_(std::move(failure.why)) {}

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return has_value(); }
    // The value; only when there is one.
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    // Why there is no value; only when there is none.
    const std::string& error() const { return why_; }

private:
    std::optional<T> value_;
    std::string why_;
};

template <>
class Expected<void> {
public:
    Expected() = default;  // done
    Expected(Unexpected failure) : failed_(true), why_(std::move(failure.why)) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const std::string& error() const { return why_; }

private:
    bool failed_ = false;
    std::string why_;
};

}  // namespace term
