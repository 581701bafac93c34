// The machinery behind host_syscalls.h that both hosts share: a table is a
// struct of function pointers (one per system call the host makes), a
// list of its entries by name, and a hook per entry that counts the call
// and fails it when a test asked for that one.
//
// A host gives, for its table type T, a Traits<T> with
//   static T& live();                  the table every call goes through
//   static const T& real();            the real calls
//   static void set_error(uint32_t);   the host's error, as the call would set it
//   template <auto Member, typename R> static R failure();
//                                      what a failing call returns
//   template <auto Member> static constexpr bool releases;
//                                      whether the call gives its handle up
//                                      even when it fails (close): the hook
//                                      makes the real call, then fails
// and lists its entries, entry<&T::name>("name") each, in entries();
// host_syscalls.cpp gives the test interface over that list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace host::syscall_table {

template <typename T>
struct Traits;

// Whether two entries (members of a table, of any types) are the same.
template <auto A, auto B>
inline constexpr bool same_entry = false;
template <auto A>
inline constexpr bool same_entry<A, A> = true;

// What a test asked of one entry: its calls counted, and the one that fails.
struct Slot {
    int count = 0;
    int fail_at = 0;  // 0: none fails
    uint32_t error = 0;
    bool made = false;
};

template <auto Member>
struct Hook;

template <typename T, typename R, typename... A, R (*T::*Member)(A...)>
struct Hook<Member> {
    using Table = T;
    static inline Slot slot;
    static R call(A... args) {
        if (++slot.count == slot.fail_at) {
            slot.made = true;
            if constexpr (Traits<T>::template releases<Member>) (Traits<T>::real().*Member)(args...);
            Traits<T>::set_error(slot.error);
            return Traits<T>::template failure<Member, R>();
        }
        return (Traits<T>::real().*Member)(args...);
    }
};

// One named entry: its hook put in the live table or its real call back,
// and the hook's slot.
struct Entry {
    std::string_view name;
    void (*hook)();
    void (*real)();
    Slot* slot;
};

template <auto Member>
Entry entry(std::string_view name) {
    using T = typename Hook<Member>::Table;
    return Entry{name, [] { Traits<T>::live().*Member = &Hook<Member>::call; },
                 [] { Traits<T>::live().*Member = Traits<T>::real().*Member; }, &Hook<Member>::slot};
}

// The host's entries, defined with its table.
const std::vector<Entry>& entries();

}  // namespace host::syscall_table
