// Win32 error codes as the host's faults.
#pragma once

#include <cstdint>

#include "host/host_files.h"

namespace host {

Fault fault_from_win32(uint32_t error);
// The fault of the calling thread's last Win32 error.
Fault last_fault();

}  // namespace host
