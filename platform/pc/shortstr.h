// Length-prefixed strings of fixed capacity, as the PC programs store them.
//
// A ShortString<N> is N+1 bytes: byte 0 the length (0..N), then N character
// bytes of which only the first `len` carry meaning. The type is trivially
// copyable and has no padding, so it can stand inside packed records that are
// read from and written to files byte for byte.
//
// Storing a longer text keeps the leading characters that fit. A store never
// touches the bytes behind the new length (they keep whatever they held), so
// a record read from a file and written back after a store differs from the
// file only in the stored text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

template <int N>
struct ShortString {
    static_assert(N >= 1 && N <= 255, "capacity is 1..255");
    static constexpr int capacity = N;

    uint8_t len;
    uint8_t ch[N];

    // A default-constructed string is empty; its character bytes are zero.
    constexpr ShortString() : len(0), ch{} {}

    // From text: the leading characters that fit.
    constexpr ShortString(std::string_view text) : len(0), ch{} { assign(text); }
    constexpr ShortString(const char* text) : ShortString(std::string_view(text)) {}

    // From a string of another capacity: the leading characters that fit.
    template <int M>
        requires(M != N)
    constexpr ShortString(const ShortString<M>& other) : len(0), ch{} {
        assign(other.view());
    }

    template <int M>
        requires(M != N)
    constexpr ShortString& operator=(const ShortString<M>& other) {
        assign(other.view());
        return *this;
    }
    constexpr ShortString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    constexpr ShortString& operator=(const char* text) { return *this = std::string_view(text); }

    // Stores text: sets the length byte and the characters it covers only.
    constexpr void assign(std::string_view text) {
        int n = static_cast<int>(text.size()) < N ? static_cast<int>(text.size()) : N;
        for (int i = 0; i < n; ++i) ch[i] = static_cast<uint8_t>(text[i]);
        len = static_cast<uint8_t>(n);
    }
    // Stores a string of any capacity the same way (also of capacity N).
    template <int M>
    constexpr void assign(const ShortString<M>& other) {
        assign(other.view());
    }

    constexpr int length() const { return len <= N ? len : N; }
    constexpr bool empty() const { return length() == 0; }

    // The meaningful characters.
    constexpr std::string_view view() const {
        return std::string_view(reinterpret_cast<const char*>(ch), static_cast<size_t>(length()));
    }
    std::string str() const { return std::string(view()); }

    // Character i, counted from 1 as the programs count (1..length()).
    constexpr uint8_t at(int i) const { return ch[i - 1]; }
    constexpr uint8_t& at(int i) { return ch[i - 1]; }

    // Appends as many characters as fit.
    constexpr ShortString& append(std::string_view text) {
        int n = length();
        for (size_t i = 0; i < text.size() && n < N; ++i) ch[n++] = static_cast<uint8_t>(text[i]);
        len = static_cast<uint8_t>(n);
        return *this;
    }

    template <int M>
    constexpr bool operator==(const ShortString<M>& other) const {
        return view() == other.view();
    }
    constexpr bool operator==(std::string_view text) const { return view() == text; }
};

// Strings built by concatenation hold at most 255 characters.
using String255 = ShortString<255>;

namespace shortstr_detail {
template <typename T>
constexpr std::string_view as_view(const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return std::string_view(v);
    else
        return v.view();
}
template <typename T>
struct is_short : std::false_type {};
template <int N>
struct is_short<ShortString<N>> : std::true_type {};
}  // namespace shortstr_detail

// Concatenation: a ShortString with a ShortString or text gives a
// String255 that keeps the first 255 characters.
template <typename A, typename B>
    requires(shortstr_detail::is_short<A>::value || shortstr_detail::is_short<B>::value)
constexpr String255 operator+(const A& a, const B& b) {
    String255 r(shortstr_detail::as_view(a));
    r.append(shortstr_detail::as_view(b));
    return r;
}

static_assert(sizeof(ShortString<30>) == 31);
static_assert(sizeof(ShortString<79>) == 80);
static_assert(std::is_trivially_copyable_v<ShortString<79>>);
static_assert(alignof(ShortString<79>) == 1);
