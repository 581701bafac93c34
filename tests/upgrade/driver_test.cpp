// The driver's NAME from what the user typed: upper case, and the
// extension cut from the last part of a path only.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"

namespace {

TEST(Menuname, UpperCaseWithoutTheExtensionOfItsLastPart) {
    struct Case {
        const char* typed;
        const char* name;
    } cases[] = {
        {"sales", "SALES"},
        {"Sales.exe", "SALES"},
        {"a.b.c", "A"},
        {" sales .exe", " SALES "},  // spaces stay
        {"./sales", "./SALES"},
        {"../sales", "../SALES"},
        {"..\\x", "..\\X"},
        {"sub.d/sales", "SUB.D/SALES"},
        {"MY.DIR\\SALES", "MY.DIR\\SALES"},
        {"a.b/c.d\\menu.exe", "A.B/C.D\\MENU"},
        {"dir/.hidden", "DIR/"},  // a last part that starts with a dot is cut to nothing
        {".hidden", ""},
        {"..", ""},
        {"menus/", "MENUS/"},
    };
    for (const Case& c : cases) {
        MENUNAME = c.typed;
        SHAPEMENUNAME();
        EXPECT_EQ(MENUNAME.str(), c.name) << c.typed;
    }
}

}  // namespace
