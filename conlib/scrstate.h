// Screen state utilities: where the screen image lies, full-screen clear,
// the cursor marker, window-state slots, a three-level screen stack and the
// status line on row 25. Also the library's colour constants.
#pragma once

#include <cstdint>

#include "pc/shortstr.h"

// --- Colour constants (text attributes in the low byte), writable ---
extern int16_t IDCOLOR;       // 13: identity texts of the banner and the about box
extern int16_t CONTACTCOLOR;  // 10: the about box's contact row
extern int16_t FRAMECOLOR;    // 6: frames of the banner and the about box
extern int16_t STATUSCOLOR;   // 0x1B: status line; the abort screen's program row
extern int16_t ABORTCOLOR;    // 12: the abort box's frame; with bit 7, its title
extern int16_t BODYCOLOR;     // 15: messages and the maker rows
extern int16_t BASECOLOR;     // 7: a full-screen clear

// --- Screen state ---
inline constexpr int16_t SCREENSIZE = 4000;  // bytes moved by a screen save or restore

extern uint16_t VIDEOSEG;     // 0 until detected, then 0xB000 (mode 7) or 0xB800
extern int16_t SCREENDEPTH;   // images held on the screen stack, 0..3
extern bool STACKSLOT;        // set only while a push or pop saves or restores its slot

// One window-state slot: cursor (window-relative, from 1), attribute, and
// the window's corners (screen coordinates, from 1).
struct WINSTATE {
    int16_t CURX, CURY;
    int16_t ATTR;
    int16_t RIGHT, BOTTOM, LEFT, TOP;
};
// Slot 0: free-standing saves; slot k (1..3): the state of stack level k.
extern WINSTATE WINSLOT[4];
// The image of stack level k lives in SCREENSTACK[k - 1].
extern uint8_t SCREENSTACK[3][SCREENSIZE];

// True on a monochrome adapter (video mode 7); sets VIDEOSEG.
bool ISMONO();
// Whole-screen window, cleared in BASECOLOR, cursor at (1, 1).
void CLEARALL();
// Writes the marker (0xDB in attribute 0x70) straight into the image at
// (X, Y) and moves the cursor there; the screen never scrolls.
void PARKCURSOR(int16_t X, int16_t Y);
// Records window, cursor and attribute (slot SCREENDEPTH while STACKSLOT is
// set, else slot 0), then opens the whole-screen window.
void SAVEWINSTATE();
// Brings back what the same slot recorded.
void RESTWINSTATE();
// Pushes the screen image and window state; ignored with three held.
void SAVESCREEN();
// Pops the top image and its window state; ignored with none held.
void RESTSCREEN();
// Shows MSG on row 25, columns 1 to 79, in STATUSCOLOR; the caller's
// window, cursor and attribute are unchanged.
void STATUSLINE(String255 MSG);
