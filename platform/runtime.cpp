// Placeholder until the runtime lands.
#include "runtime.h"
namespace pc {
std::string program_path() { return {}; }
void split_path(std::string_view, std::string&, std::string&, std::string&) {}
}
