// Globals that hold strings and must cost the start no code: constant-
// initialised, and checked to be, where the compiler can build the
// standard library's strings at compile time (GCC); clang 14 cannot (it
// refuses libstdc++'s string in a constant initialiser), so there they are
// initialised at start-up as any global.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define PC_CONSTINIT_STRINGS constinit
#else
#define PC_CONSTINIT_STRINGS
#endif
