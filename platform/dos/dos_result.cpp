#include "dos_result.h"

#include <string>

#include "dos_errors.h"
#include "name_quote.h"
#include "runtime.h"

namespace pc {

namespace {
int last_result = DOS_OK;
bool checks_on = true;
}  // namespace

void record_result(int code, std::string_view op, std::string_view name) {
    if (code == DOS_OK) return;
    if (last_result == DOS_OK) last_result = code;
    if (checks_on) {
        std::string where(op);
        where += ' ';
        where += quote_dos_name(name);
        run_error(code, where);
    }
}

int io_result() {
    int r = last_result;
    last_result = DOS_OK;
    return r;
}

void set_io_checks(bool on) { checks_on = on; }
bool io_checks() { return checks_on; }

}  // namespace pc
