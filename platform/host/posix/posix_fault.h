// The host's faults from POSIX error numbers.
#pragma once

#include "host/host_files.h"

namespace host {

// The Fault for an errno value (0 is Fault::None).
Fault fault_from_errno(int err);
// The Fault for the errno value of the call that just failed.
Fault last_fault();

}  // namespace host
