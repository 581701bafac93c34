// The menu configuration records of releases 5.0 and 5.2, laid out byte for
// byte as they stand inside a menu executable, their tags and scan starts.
//
// Both records are read and written as single raw blocks; no field is
// converted on the way. Integers are little-endian, as on the PC.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "pc/cp437.h"
#include "pc/shortstr.h"

static_assert(std::endian::native == std::endian::little, "records hold little-endian integers");

#pragma pack(push, 1)

// One menu's label group of release 5.0: slot 0, then options 1 to 10.
struct LABELS50 {
    ShortString<30> MENUTAG;       // the record's tag in group 0; not read in groups 1..10
    ShortString<30> OPTLABEL[10];  // option j at [j - 1]
};

// One menu's command group of release 5.0: the title, then options 1 to 10.
struct COMMANDS50 {
    ShortString<76> MENUTITLE;
    ShortString<76> OPTCMD[10];  // option j at [j - 1]
};

// Release 5.0: 13390 bytes. The tag is LABELS[0].MENUTAG.
struct CONFIG50 {
    LABELS50 LABELS[11];        //     0: one group per menu i = 0..10
    COMMANDS50 COMMANDS[11];    //  3751
    uint8_t BYTEARR[10];        // 13068: k at [k - 1]
    int16_t COLORATTR[11][7];   // 13078: [i][k - 1]
    int16_t MONOATTR[11][7];    // 13232
    uint8_t SPARE[4];           // 13386: not read
};

// Release 5.2: 13201 bytes; every byte belongs to a field.
struct CONFIG52 {
    ShortString<30> MENUTAG;           //     0: exactly TAG52
    ShortString<76> SYSTITLE;          //    31
    ShortString<76> MENUTITLE[11];     //   108
    uint8_t BYTEARR[10];               //   955
    ShortString<30> OPTLABEL[11][10];  //   965: [i][j - 1]
    ShortString<76> OPTCMD[11][10];    //  4375
    int16_t COLORATTR[11][8];          // 12845: [i][k - 1]
    int16_t MONOATTR[11][8];           // 13021
    int32_t SCANSTART;                 // 13197: the record's file position minus 1
};

#pragma pack(pop)

// --- Layout, checked against the offsets of both formats ---
static_assert(sizeof(CONFIG50) == 13390);
static_assert(offsetof(CONFIG50, LABELS[0].MENUTAG) == 0);
static_assert(offsetof(CONFIG50, LABELS[0].OPTLABEL[0]) == 31);
static_assert(offsetof(CONFIG50, LABELS[1].MENUTAG) == 341);
static_assert(offsetof(CONFIG50, LABELS[10].OPTLABEL[9]) == 31 + 341 * 10 + 31 * 9);
static_assert(offsetof(CONFIG50, COMMANDS[0].MENUTITLE) == 3751);
static_assert(offsetof(CONFIG50, COMMANDS[0].OPTCMD[0]) == 3828);
static_assert(offsetof(CONFIG50, COMMANDS[10].MENUTITLE) == 3751 + 847 * 10);
static_assert(offsetof(CONFIG50, COMMANDS[10].OPTCMD[9]) == 3828 + 847 * 10 + 77 * 9);
static_assert(offsetof(CONFIG50, BYTEARR) == 13068);
static_assert(offsetof(CONFIG50, COLORATTR) == 13078);
static_assert(offsetof(CONFIG50, COLORATTR[10][6]) == 13078 + 14 * 10 + 2 * 6);
static_assert(offsetof(CONFIG50, MONOATTR) == 13232);
static_assert(offsetof(CONFIG50, MONOATTR[10][6]) == 13232 + 14 * 10 + 2 * 6);
static_assert(offsetof(CONFIG50, SPARE) == 13386);

static_assert(sizeof(CONFIG52) == 13201);
static_assert(offsetof(CONFIG52, MENUTAG) == 0);
static_assert(offsetof(CONFIG52, SYSTITLE) == 31);
static_assert(offsetof(CONFIG52, MENUTITLE) == 108);
static_assert(offsetof(CONFIG52, MENUTITLE[10]) == 108 + 77 * 10);
static_assert(offsetof(CONFIG52, BYTEARR) == 955);
static_assert(offsetof(CONFIG52, OPTLABEL) == 965);
static_assert(offsetof(CONFIG52, OPTLABEL[10][9]) == 965 + 310 * 10 + 31 * 9);
static_assert(offsetof(CONFIG52, OPTCMD) == 4375);
static_assert(offsetof(CONFIG52, OPTCMD[10][9]) == 4375 + 770 * 10 + 77 * 9);
static_assert(offsetof(CONFIG52, COLORATTR) == 12845);
static_assert(offsetof(CONFIG52, COLORATTR[10][7]) == 12845 + 16 * 10 + 2 * 7);
static_assert(offsetof(CONFIG52, MONOATTR) == 13021);
static_assert(offsetof(CONFIG52, MONOATTR[10][7]) == 13021 + 16 * 10 + 2 * 7);
static_assert(offsetof(CONFIG52, SCANSTART) == 13197);

// --- Constants of the two formats ---
// The texts of the tags and the system title, checked for length here.
inline constexpr char8_t TAG52TEXT[] = u8"Quilmarn « V5.20 » 07 May 1989";
inline constexpr char8_t TITLE52TEXT[] =
    u8"The Quilmarn System «» Ver 5.20 «» 07 May 1989 «» Tarnwick Software Guild";
inline constexpr char8_t TAG50TEXT[] = u8"Quilmarn « V5.00";
static_assert(cp437(TAG52TEXT).len == 30 && cp437(TAG50TEXT).len == 16 && cp437(TITLE52TEXT).len <= 76);

// The only tag accepted for CONFIG52.
inline const ShortString<30> TAG52 = cp437(TAG52TEXT);
// The value written into SYSTITLE; ends with the maker's name line.
inline const ShortString<76> TITLE52 = cp437(TITLE52TEXT);
// The first 16 characters of every accepted 5.0 tag.
inline const ShortString<16> TAG50 = cp437(TAG50TEXT);
// Scan starts: the first position examined is one past them.
inline constexpr int32_t SCAN50 = 20860;
inline constexpr int32_t SCAN52 = 28520;
// The tag's length byte and first character, probed before a full read.
inline constexpr uint8_t PREFIX50[2] = {30, 'Q'};
inline constexpr uint8_t PREFIX52[2] = {30, 'Q'};

// The tag tests: a 5.0 tag of length 30 whose first 16 characters are TAG50;
// a 5.2 tag equal to TAG52 in length and all characters.
bool TAGOK50(const CONFIG50& C);
bool TAGOK52(const CONFIG52& C);
