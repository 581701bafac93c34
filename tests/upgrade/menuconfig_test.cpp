// The records against the byte offsets of the formats, and the tag tests.
#include <gtest/gtest.h>

#include <cstring>

#include "identity.h"
#include "menuconfig.h"
#include "menufixture.h"

using namespace menufix;

namespace {

// Copies records built by raw offset into the structs and compares fields with the bytes, so a
// field of the wrong size or place shows up. The offset helpers count menus from 0 but options,
// bytes and attributes from 1: OPTLABEL[2] of LABELS[4] is label50(4, 3), byte 31 + 1364 + 62 =
// 1457.
TEST(MenuConfig, RecordsReadFromRawBytesShowTheirFieldsAtTheFormatsOffsets) {
    Bytes raw50 = record50();
    CONFIG50 c50;
    std::memcpy(&c50, raw50.data(), sizeof c50);
    EXPECT_EQ(c50.LABELS[0].MENUTAG.str(), TAG50_TEXT);
    EXPECT_EQ(c50.LABELS[4].OPTLABEL[2].str(), get_str(raw50, label50(4, 3)));
    EXPECT_EQ(c50.COMMANDS[10].MENUTITLE.str(), get_str(raw50, title50(10)));
    EXPECT_EQ(c50.COMMANDS[7].OPTCMD[9].str(), get_str(raw50, cmd50(7, 10)));
    EXPECT_EQ(c50.BYTEARR[9], raw50[bytearr50(10)]);
    EXPECT_EQ(c50.COLORATTR[3][6], get16(raw50, color50(3, 7)));
    EXPECT_EQ(c50.MONOATTR[10][0], get16(raw50, mono50(10, 1)));

    Bytes raw52 = record52();
    // SCANSTART is the record's last four bytes, 13197 to 13200, low byte first; four different
    // values expose a swapped order.
    raw52[13197] = 0x78;
    raw52[13198] = 0x56;
    raw52[13199] = 0x34;
    raw52[13200] = 0x12;
    CONFIG52 c52;
    std::memcpy(&c52, raw52.data(), sizeof c52);
    const int32_t scanstart = c52.SCANSTART;  // a packed field: read by value
    EXPECT_EQ(scanstart, 0x12345678);
    EXPECT_EQ(c52.MENUTITLE[10].str(), "Menu");
    // A record written back unchanged is the same bytes.
    Bytes back(sizeof c52);
    std::memcpy(back.data(), &c52, sizeof c52);
    EXPECT_TRUE(back == raw52);
}

TEST(MenuConfig, TagTests) {
    struct Case {
        std::string tag;
        int length;  // length byte; the text is padded or cut to 30 bytes
        bool ok50, ok52;
    } cases[] = {
        {TAG50_TEXT, 30, true, false},
        {"Quilmarn \xAE V5.00 anything at all", 30, true, false},  // only 16 characters count
        {"Quilmarn \xAE V5.00 \xAF 12 Jan 1988", 29, false, false},
        {"Quilmarn \xAE V5.01 \xAF 12 Jan 1988", 30, false, false},
        {TAG52_TEXT, 30, false, true},
        {"Quilmarn \xAE V5.20 \xAF 08 May 1989", 30, false, false},  // another build date
        {"quilmarn \xAE V5.20 \xAF 07 May 1989", 30, false, false},
        {TAG52_TEXT, 29, false, false},
    };
    for (const Case& c : cases) {
        CONFIG50 c50{};
        CONFIG52 c52{};
        std::string t = c.tag;
        t.resize(30, ' ');
        c50.LABELS[0].MENUTAG = t;
        // The length is written after the text, so the 29 cases still carry all 30 characters and
        // test the length byte itself.
        c50.LABELS[0].MENUTAG.len = static_cast<uint8_t>(c.length);
        c52.MENUTAG = t;
        c52.MENUTAG.len = static_cast<uint8_t>(c.length);
        // The same text goes into both records, so a tag accepted for one format is also shown to
        // be refused for the other.
        EXPECT_EQ(TAGOK50(c50), c.ok50) << c.tag << " / " << c.length;
        EXPECT_EQ(TAGOK52(c52), c.ok52) << c.tag << " / " << c.length;
    }
}

TEST(MenuConfig, SystemTitleEndsWithTheMakersNameLine) {
    EXPECT_EQ(TITLE52.str(), TITLE52_START + MAKERLINES[0].str());
    // TITLE52_START takes 50 characters and the title field holds 76, which leaves 26 for the
    // maker's line.
    EXPECT_LE(MAKERLINES[0].length(), 26);
}

}  // namespace
