// The document record: the viewer's whole document, title bar and attribute
// sets, kept inside the executable as one statically initialised block.
//
// TABREC is 22225 bytes with no gaps. Its integers are stored as little-endian
// bytes (INTEGER, LONGINT), so every field has alignment 1 and the record's
// bytes in memory are exactly the bytes the file holds.
//
// The in-memory instance LUMEDAREC is reached through the names of its six
// parts: KEYTAG, TXTEQU, COLORS, ATTRIB, CONFIGOFFSET, MAXENT.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/shortstr.h"

// 16-bit signed integer, little-endian, alignment 1.
struct INTEGER {
    uint8_t b[2];
    constexpr INTEGER() : b{0, 0} {}
    constexpr INTEGER(int v) : b{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)} {}
    constexpr operator int() const { return static_cast<int16_t>(b[0] | (b[1] << 8)); }
};

// 32-bit signed integer, little-endian, alignment 1.
struct LONGINT {
    uint8_t b[4];
    constexpr LONGINT() : b{0, 0, 0, 0} {}
    constexpr LONGINT(int32_t v)
        : b{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)} {}
    constexpr operator int32_t() const {
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                    (static_cast<uint32_t>(b[2]) << 16) |
                                    (static_cast<uint32_t>(b[3]) << 24));
    }
};

// An attribute set: array [1..7] of INTEGER, slot k at byte 2 * (k - 1).
struct ATTRSET {
    INTEGER SLOT[7];
    constexpr INTEGER& operator[](int k) { return SLOT[k - 1]; }
    constexpr const INTEGER& operator[](int k) const { return SLOT[k - 1]; }
};

using TAGSTR = ShortString<30>;
using LINESTR = ShortString<79>;

inline constexpr int LASTLINE = 276;   // lines 0..276: the title and 276 document lines
inline constexpr int PAGELINES = 23;   // document lines on one page
inline constexpr uint16_t RECLEN = 22225;

// Every field type has alignment 1, so the record has no gaps; the asserts
// below hold the layout (a packed attribute would add nothing here).
struct TABREC {
    TAGSTR KEYIDREC;                   // the tag
    LINESTR TXTSTRREC[LASTLINE + 1];   // 0: title bar; 1..MAXENTREC: the document
    ATTRSET EGAATTR;                   // colour attribute set
    ATTRSET MONATTR;                   // monochrome attribute set
    LONGINT OFFCNFG;                   // file offset of this record minus 1
    INTEGER MAXENTREC;                 // number of the last document line
};

static_assert(sizeof(TABREC) == RECLEN);
static_assert(alignof(TABREC) == 1);
static_assert(offsetof(TABREC, KEYIDREC) == 0);
static_assert(offsetof(TABREC, TXTSTRREC) == 31);
static_assert(offsetof(TABREC, EGAATTR) == 22191);
static_assert(offsetof(TABREC, MONATTR) == 22205);
static_assert(offsetof(TABREC, OFFCNFG) == 22219);
static_assert(offsetof(TABREC, MAXENTREC) == 22223);

// The tag text, UTF-8 as written; the record holds it in code page 437.
#define LUMEDATAGTEXT u8"Lumeda «» V1.20 «» 11 Nov 1988"

// The record's offsets as the build's stamping tool needs them.
inline constexpr size_t OFFCNFGPOS = offsetof(TABREC, OFFCNFG);

// The in-memory instance, in the program's initialised data.
extern TABREC LUMEDAREC;

inline TAGSTR& KEYTAG = LUMEDAREC.KEYIDREC;
inline LINESTR (&TXTEQU)[LASTLINE + 1] = LUMEDAREC.TXTSTRREC;
inline ATTRSET& COLORS = LUMEDAREC.EGAATTR;
inline ATTRSET& ATTRIB = LUMEDAREC.MONATTR;
inline LONGINT& CONFIGOFFSET = LUMEDAREC.OFFCNFG;
inline INTEGER& MAXENT = LUMEDAREC.MAXENTREC;

// Companions, not part of the record.
//
// KEYID, the tag the self-update expects, is filled by INITKEYID at start-up
// from the tag text held without a length byte, so that the record is the
// only place in the executable file where the tag stands length-prefixed.
extern TAGSTR KEYID;
extern ATTRSET ACTATTR;     // the active attribute set, filled at start-up
extern uint8_t TAGLEN[2];   // the record's first two bytes in the file

void INITKEYID();
