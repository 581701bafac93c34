/*
 * Tag tests by which the scan accepts or rejects a fully read record.
 */
#include "menuconfig.h"

bool TAGOK50(const CONFIG50& C) {
    const ShortString<30>& T = C.LABELS[0].MENUTAG;
    return T.len == 30 && T.view().substr(0, 16) == TAG50.view();
}

bool TAGOK52(const CONFIG52& C) { return C.MENUTAG.len == TAG52.len && C.MENUTAG.view() == TAG52.view(); }
