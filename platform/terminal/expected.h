// What a step of the terminal's set-up gives: a value, or the reason (a
// message for the user) why there is none. The shape of std::expected with
// a text for its error, for a standard without it.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace term {

// The reason a step failed, as the user is told it.
struct Unexpected {
    std::string why;
};

template <class T>
class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected failure) : state_(std::in_place_index<1>, std::move(failure.why)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    // Why there is no value; only when there is none.
    const std::string& error() const { return std::get<1>(state_); }

private:
    std::variant<T, std::string> state_;
};

}  // namespace term
