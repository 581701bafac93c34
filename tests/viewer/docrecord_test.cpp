// The document record as the program carries it.
#include <gtest/gtest.h>

#include <cstring>

#include "docrecord.h"
#include "pc/cp437.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// Pins the byte layout of the document record: a 31-byte tag, text lines of 80 bytes each, two
// sets of seven attributes, then CONFIGOFFSET and MAXENT. The tests compare the shipped record
// with known values, measure where the global names lie inside LUMEDAREC, and check the integer
// types' byte order and the filling of KEYID.
TEST(DocRecord, ShippedValuesAndShape) {
    const TABREC& r = shipped_record();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(bytes[0], 30);
    EXPECT_EQ(r.KEYIDREC.str(), cp437(u8"Lumeda «» V1.20 «» 11 Nov 1988").str());
    EXPECT_EQ(r.TXTSTRREC[0].length(), 77);
    EXPECT_EQ(static_cast<int>(r.MAXENTREC), 161);
    for (int i = 1; i <= 161; ++i) ASSERT_LE(r.TXTSTRREC[i].len, 79) << i;
    for (int i = 162; i <= LASTLINE; ++i) ASSERT_EQ(r.TXTSTRREC[i].len, 0) << i;
    const int colors[] = {13, 10, 7, 12, 27, 14, 15}, mono[] = {15, 15, 7, 15, 112, 15, 15};
    // The attributes count from 1 and the lists from 0: k = 5 reads bytes 22199 and 22200 and
    // expects 27 and 0.
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(static_cast<int>(r.EGAATTR[k]), colors[k - 1]);
        EXPECT_EQ(static_cast<int>(r.MONATTR[k]), mono[k - 1]);
        // Little-endian in the record's bytes, high byte 0.
        EXPECT_EQ(bytes[22191 + 2 * (k - 1)], colors[k - 1]);
        EXPECT_EQ(bytes[22192 + 2 * (k - 1)], 0);
        EXPECT_EQ(bytes[22205 + 2 * (k - 1)], mono[k - 1]);
    }
    EXPECT_EQ(bytes[22223], 161);
    EXPECT_EQ(bytes[22224], 0);
}

TEST(DocRecord, NamesReachTheRecordsFields) {
    EXPECT_EQ(static_cast<void*>(&KEYTAG), static_cast<void*>(&LUMEDAREC));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&TXTEQU[1]) - reinterpret_cast<uint8_t*>(&LUMEDAREC), 31 + 80);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&CONFIGOFFSET) - reinterpret_cast<uint8_t*>(&LUMEDAREC), 22219);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&MAXENT) - reinterpret_cast<uint8_t*>(&LUMEDAREC), 22223);
}

TEST(DocRecord, IntegersAreLittleEndianAndSigned) {
    struct {
        int32_t value;
        uint8_t b[4];
    } longs[] = {{0, {0, 0, 0, 0}}, {9247, {0x1F, 0x24, 0, 0}}, {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
                 {0x12345678, {0x78, 0x56, 0x34, 0x12}}};
    for (auto& c : longs) {
        LONGINT v(c.value);
        EXPECT_EQ(std::memcmp(v.b, c.b, 4), 0) << c.value;
        EXPECT_EQ(static_cast<int32_t>(v), c.value);
    }
    // As a 16-bit value -22 is 0xFFEA, stored low byte first.
    INTEGER minus(-22);
    EXPECT_EQ(minus.b[0], 0xEA);
    EXPECT_EQ(minus.b[1], 0xFF);
    EXPECT_EQ(static_cast<int>(minus), -22);
}

TEST(DocRecord, KeyIdIsFilledAtStartUpWithTheTag) {
    // Emptied first, so that the tag found below must come from INITKEYID().
    KEYID = "";
    INITKEYID();
    EXPECT_EQ(KEYID.len, 30);
    // 31 bytes are the length byte and the 30 characters.
    EXPECT_EQ(std::memcmp(&KEYID, &shipped_record().KEYIDREC, 31), 0);
    EXPECT_EQ(TAGLEN[0], 30);
    EXPECT_EQ(TAGLEN[1], 'L');
}

}  // namespace
