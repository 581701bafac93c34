#include "strutil.h"

#include "dos/dosfile.h"
#include "pc/name_quote.h"

bool FILEEXISTS(String255 NAME) {
    if (NAME.empty()) return false;
    dos::DosFile F;
    dos::assign(F, NAME.view());
    dos::set_io_checks(false);
    dos::reset(F);
    int RESULT = dos::io_result();
    dos::set_io_checks(true);
    if (RESULT != 0) return false;
    dos::close(F);  // checked: a failing close is a fatal file error
    return true;
}

String255 UPPERSTR(String255 S) {
    for (int I = 1; I <= S.length(); ++I)
        if (S.at(I) >= 'a' && S.at(I) <= 'z') S.at(I) = static_cast<uint8_t>(S.at(I) - 0x20);
    return S;
}

String255 LTRIM(String255 S) {
    int FIRST = 1;
    while (FIRST <= S.length() && S.at(FIRST) == ' ') ++FIRST;
    // For a text of spaces alone FIRST ends at length + 1, and the substring is empty.
    return String255(S.view().substr(static_cast<size_t>(FIRST - 1)));
}

String255 RTRIM(String255 S) {
    int LAST = S.length();
    while (LAST > 0 && S.at(LAST) == ' ') --LAST;
    return String255(S.view().substr(0, static_cast<size_t>(LAST)));
}

String255 REPLICATE(String255 PATTERN, int16_t COUNT) {
    if (COUNT <= 0 || PATTERN.empty()) return String255();
    // Without this cap a COUNT above 255 would loop forever, as T cannot grow past 255. "ab" with
    // COUNT 5 doubles to 4, then 8 characters, and is cut to "ababa".
    int LIMIT = COUNT < 256 ? COUNT : 255;
    String255 T = PATTERN;
    while (T.length() < LIMIT) T = T + T;  // doubles, keeping the first 255
    return String255(T.view().substr(0, static_cast<size_t>(LIMIT)));
}

String255 RJUST(String255 S, int16_t WIDTH) {
    if (WIDTH <= 0) return String255();
    if (S.length() < WIDTH) return REPLICATE(" ", static_cast<int16_t>(WIDTH - S.length())) + S;
    return String255(S.view().substr(static_cast<size_t>(S.length() - WIDTH)));
}

String255 LJUST(String255 S, int16_t WIDTH) {
    if (WIDTH <= 0) return String255();
    String255 T = S + REPLICATE(" ", WIDTH);
    return String255(T.view().substr(0, static_cast<size_t>(WIDTH < T.length() ? WIDTH : T.length())));
}

String255 CENTERSTR(String255 S, int16_t WIDTH) {
    String255 T = LTRIM(RTRIM(S));
    // "Abort" in 10 gives PAD 2: two spaces before, three after. "abcdefgh" in 4 gives PAD -2:
    // RJUST keeps "cdefgh" and LJUST cuts it to "cdef".
    int PAD = (WIDTH - T.length()) / 2;  // truncates toward zero
    String255 R = RJUST(T, static_cast<int16_t>(T.length() + PAD));
    return LJUST(R, WIDTH);
}

String255 SHOWNAME(String255 NAME) { return String255(pc::quote_dos_name(NAME.view())); }
