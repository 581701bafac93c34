// The test interface of the host's table of system calls, over the list
// of entries that each host defines with its table (syscall_table.h).
#include "host/host_syscalls.h"

#include "host/syscall_table.h"

namespace host::syscalls {

namespace detail {

// Matches the exact name in table order. Null means no such entry, which fail_call and calls check
// before they touch a slot.
inline syscall_table::Entry* find(std::string_view name) {
    for (const syscall_table::Entry& e : syscall_table::entries())
        if (e.name == name) return const_cast<syscall_table::Entry*>(&e);
    return nullptr;
}

}  // namespace detail

std::vector<std::string_view> names() {
    std::vector<std::string_view> all;
    for (const syscall_table::Entry& e : syscall_table::entries()) all.push_back(e.name);
    return all;
}

void count_calls() {
    // Clearing the whole slot also drops a failure that an earlier fail_call had set.
    for (const syscall_table::Entry& e : syscall_table::entries()) {
        *e.slot = syscall_table::Slot{};
        e.hook();
    }
}

bool fail_call(std::string_view name, int nth, uint32_t error) {
    // This runs before the arguments are checked, so a false return still leaves the counting
    // hooks in place with the counts at zero.
    count_calls();
    syscall_table::Entry* e = detail::find(name);
    if (!e || nth < 1) return false;
    e->slot->fail_at = nth;
    e->slot->error = error;
    return true;
}

int calls(std::string_view name) {
    syscall_table::Entry* e = detail::find(name);
    // An unknown name gives 0, the same answer as an entry that was not called.
    return e ? e->slot->count : 0;
}

bool failure_made() {
    for (const syscall_table::Entry& e : syscall_table::entries())
        if (e.slot->made) return true;
    return false;
}

void restore() {
    for (const syscall_table::Entry& e : syscall_table::entries()) {
        e.real();
        *e.slot = syscall_table::Slot{};
    }
}

}  // namespace host::syscalls
