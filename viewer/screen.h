// The viewer's screen, keyboard and text routines: clear, park the cursor,
// save and restore the screen, fit and centre texts, read a key (Ctrl-C
// stops the program), tell the adapter, beep, show the title bar with a
// status message, and show a message and wait for a key.
#pragma once

#include <cstdint>

#include "pc/shortstr.h"

inline constexpr int VIDEOLEN = 4000;
using VIDEOBUFFER = uint8_t[VIDEOLEN];

// Key codes as CTRLKEY returns them (an extended key gives its scan code).
inline constexpr uint8_t ENTK = 0x0D;
inline constexpr uint8_t ESCK = 0x1B;
inline constexpr uint8_t FNK1 = 0x3B;
inline constexpr uint8_t FNK6 = 0x40;
inline constexpr uint8_t FNK9 = 0x43;
inline constexpr uint8_t HOME = 0x47;
inline constexpr uint8_t ARUP = 0x48;
inline constexpr uint8_t PGUP = 0x49;
inline constexpr uint8_t ENDF = 0x4F;
inline constexpr uint8_t ARDN = 0x50;
inline constexpr uint8_t PGDN = 0x51;
inline constexpr uint8_t CTRLC = 0x03;

extern uint16_t VIDEOSEG;      // 0xB000 on a monochrome adapter, else 0xB800
extern VIDEOBUFFER OLDSCREEN;  // the user's screen, saved at start-up
extern int ROW, COL;           // the user's cursor, saved with it (from 1)
extern uint8_t KBKEY;          // the last key code
extern int BREAKEXIT;          // the exit code of Ctrl-C at a key wait: 0,
                               // 7 while a failed update's message waits

// Whole screen cleared in attribute 7; the attribute stays 7.
void CLSALL();
// A black block (219 in 0x70) in the cell, cursor moved onto it.
void HIDECURSOR(int COL, int ROW);
void PUSHSCREEN();
void POPSCREEN();
// ARGSTR cut or filled with blanks on the right to exactly ARGNUM (0..80).
String255 PADRT(String255 ARGSTR, int ARGNUM);
// ARGSTR centred in ARGNUM (0..80), the smaller half on the left.
String255 CENTER(String255 ARGSTR, int ARGNUM);
// Waits for a key and returns its code; Ctrl-C restores the screen and
// stops the program with exit code BREAKEXIT.
uint8_t CTRLKEY();
bool MONOCHROME();
void BEEP();
// Title bar on row 1 and ARGSTR on row 25, both 79 columns in ACTATTR[5];
// the text attribute is ACTATTR[7] afterwards.
void DISPLAYSTATUS(String255 ARGSTR);
// DISPLAYSTATUS, then one key into KBKEY.
void DISPLAYERROR(String255 ERRMSG);
