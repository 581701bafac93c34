// Placeholder until the terminal backend lands.
#include "terminal.h"
#include <cstdio>
namespace pc {
Backend* open_terminal_backend(uint8_t&) { std::fprintf(stderr, "no terminal backend yet\n"); return nullptr; }
}
