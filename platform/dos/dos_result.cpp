// The last result of DOS's file operations and the check of each failure.
#include "dos_result.h"

#include <string>

#include "dos_errors.h"
#include "pc/name_quote.h"

namespace dos {

namespace {
int last_result = DOS_OK;
bool checks_on = true;
FailureCheck failure_check = nullptr;
}  // namespace

void record_result(int code, std::string_view op, std::string_view name) {
    if (code == DOS_OK) return;
    if (last_result == DOS_OK) last_result = code;
    if (checks_on && failure_check) {
        std::string where(op);
        where += ' ';
        where += pc::quote_dos_name(name);
        failure_check(code, where);
    }
}

int io_result() {
    int r = last_result;
    last_result = DOS_OK;
    return r;
}

void set_io_checks(bool on) { checks_on = on; }
bool io_checks() { return checks_on; }

void set_failure_check(FailureCheck check) { failure_check = check; }

}  // namespace dos
