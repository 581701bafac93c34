// The result of the last DOS file operation, and I/O checking.
//
// Every operation records its result as a DOS error number (dos_errors.h),
// which io_result() reads and clears. With I/O checking on (the default) a
// failing operation is a fatal file error instead: the "Runtime error" report
// and the error number as exit code, which the program's runtime installs
// as the failure check (rt/runtime.h). Programs turn checking off around the
// operations they handle themselves.
#pragma once

#include <string_view>

namespace dos {

// Reads and clears the result of the last operation (0: success). A failure
// stays recorded until it is read: a later operation that succeeds does not
// hide it.
int io_result();
// I/O checking: on, a failure is fatal at once; off, it is only recorded.
void set_io_checks(bool on);
bool io_checks();

// Records the result `code` of the operation `op` on the file `name`
// ("open LUMEDA.TXT"; the name shown as quote_dos_name shows it, a name
// inside `op` quoted by the caller); with checks on a failure is fatal at
// once. Callers leave the file in a consistent state first: on the
// headless PC this throws.
void record_result(int code, std::string_view op, std::string_view name);

// What a failure does while checking is on, given the error number and what
// failed ("open LUMEDA.TXT"): the program's runtime sets its fatal report
// at power-on. Until one is set a failure is only recorded.
using FailureCheck = void (*)(int code, std::string_view where);
void set_failure_check(FailureCheck check);

}  // namespace dos
