// The display in use.
#include "backend.h"

namespace pc {

namespace {
Backend* current = nullptr;
}  // namespace

Backend* backend() { return current; }
void set_backend(Backend* b) { current = b; }

void screen_settle() {
    if (Backend* b = backend()) b->settle();
}

}  // namespace pc
