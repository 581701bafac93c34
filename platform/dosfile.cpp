// Placeholder until the DOS file layer lands.
#include "dosfile.h"
namespace pc {
namespace { int last = 0; bool checks = true; }
int io_result() { int r = last; last = 0; return r; }
void set_io_checks(bool on) { checks = on; }
bool io_checks() { return checks; }
void discard_shadow_copies() {}
void remove_stale_shadow(const std::string&) {}
}
