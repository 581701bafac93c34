#include "docrecord.h"

#include "doctext.h"  // generated from lumeda.txt: DOCTEXT, DOCLASTLINE
#include "pc/cp437.h"

namespace {
constexpr LINESTR DOCLINE(const char* bytes, size_t n) {
    LINESTR s;
    s.assign(std::string_view(bytes, n));
    return s;
}

// The tag in code page 437 (copied byte by byte: the conversion must run at
// compile time).
constexpr TAGSTR MAKETAG() {
    String255 text = cp437(LUMEDATAGTEXT);
    TAGSTR tag;
    for (int i = 0; i < text.len && i < 30; ++i) tag.ch[i] = text.ch[i];
    tag.len = text.len < 30 ? text.len : 30;
    return tag;
}
}  // namespace

// The record must stand byte for byte in the file: initialised, writable
// data (never .bss or merged constants), kept even if nothing referred to it.
__attribute__((used)) constinit TABREC LUMEDAREC = {
    MAKETAG(),
    {DOCTEXT},
    {{13, 10, 7, 12, 27, 14, 15}},
    {{15, 15, 7, 15, 112, 15, 15}},
    LONGINT(0),   // stamped by the build with the record's file offset minus 1
    INTEGER(DOCLASTLINE),
};

TAGSTR KEYID;
ATTRSET ACTATTR;
uint8_t TAGLEN[2] = {30, 'L'};

// The tag in its source spelling (UTF-8, so « and » are two bytes each and
// the code page 437 tag does not appear here). Writable, so the compiler
// cannot fold the conversion into a length-prefixed constant.
char8_t KEYIDSOURCE[] = LUMEDATAGTEXT;

static_assert(cp437_at_run_time(LUMEDATAGTEXT).has_value(), "the tag is code page 437 text");

// The source is the tag checked above, so its conversion always has a form.
void INITKEYID() { KEYID.assign(*cp437_at_run_time(std::u8string_view(KEYIDSOURCE, sizeof KEYIDSOURCE - 1))); }
