// Menu executables for the upgrade's tests, built and read by raw byte
// offsets (independently of the program's record structures), and the
// check of an upgraded record against the 5.0 record it came from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace menufix {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t SIZE50 = 13390, SIZE52 = 13201;

// The tags as code page 437 bytes (« is 0xAE, » is 0xAF).
inline const std::string TAG50_TEXT = "Quilmarn \xAE V5.00 \xAF 12 Jan 1988";
inline const std::string TAG52_TEXT = "Quilmarn \xAE V5.20 \xAF 07 May 1989";
inline const std::string TITLE52_START = "The Quilmarn System \xAE\xAF Ver 5.20 \xAE\xAF 07 May 1989 \xAE\xAF ";

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_file(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Filler without any byte pair 30, 'Q'.
inline Bytes filler(size_t n, uint32_t seed = 7) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = static_cast<uint8_t>(seed >> 24);
        if (b[i] == 30) b[i] = 31;
    }
    return b;
}

// A short string of capacity `cap` at `off`; the bytes behind the length
// get `junk`.
inline void put_str(Bytes& b, size_t off, int cap, std::string_view text, uint8_t junk = 0xB1) {
    text = text.substr(0, size_t(cap));
    b[off] = static_cast<uint8_t>(text.size());
    for (int i = 0; i < cap; ++i)
        b[off + 1 + static_cast<size_t>(i)] = static_cast<size_t>(i) < text.size() ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : junk;
}
inline std::string get_str(const Bytes& b, size_t off) {
    return std::string(reinterpret_cast<const char*>(&b[off + 1]), b[off]);
}
inline int get16(const Bytes& b, size_t off) { return static_cast<int16_t>(b[off] | (b[off + 1] << 8)); }
inline long get32(const Bytes& b, size_t off) {
    return static_cast<int32_t>(b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (uint32_t(b[off + 3]) << 24));
}

// Field offsets of the two formats.
inline size_t label50(int i, int j) { return 31 + 341 * size_t(i) + 31 * size_t(j - 1); }
inline size_t title50(int i) { return 3751 + 847 * size_t(i); }
inline size_t cmd50(int i, int j) { return 3828 + 847 * size_t(i) + 77 * size_t(j - 1); }
inline size_t bytearr50(int k) { return 13068 + size_t(k - 1); }
inline size_t color50(int i, int k) { return 13078 + 14 * size_t(i) + 2 * size_t(k - 1); }
inline size_t mono50(int i, int k) { return 13232 + 14 * size_t(i) + 2 * size_t(k - 1); }
inline size_t title52(int i) { return 108 + 77 * size_t(i); }
inline size_t bytearr52(int k) { return 955 + size_t(k - 1); }
inline size_t label52(int i, int j) { return 965 + 310 * size_t(i) + 31 * size_t(j - 1); }
inline size_t cmd52(int i, int j) { return 4375 + 770 * size_t(i) + 77 * size_t(j - 1); }
inline size_t color52(int i, int k) { return 12845 + 16 * size_t(i) + 2 * size_t(k - 1); }
inline size_t mono52(int i, int k) { return 13021 + 16 * size_t(i) + 2 * size_t(k - 1); }

// A 5.0 record with a varied content: texts with surrounding spaces, empty
// slots, attributes that differ per menu.
inline Bytes record50(const std::string& tag = TAG50_TEXT) {
    Bytes r = filler(SIZE50, 50);
    put_str(r, 0, 30, tag);
    for (int i = 0; i <= 10; ++i) {
        put_str(r, title50(i), 76, i % 3 == 2 ? "" : "  Menu " + std::to_string(i) + " Title ");
        for (int j = 1; j <= 10; ++j) {
            std::string label = j % 4 == 0 ? "" : std::string(size_t(j % 3), ' ') + "Opt" + std::to_string(i * 10 + j) + " ";
            std::string cmd = j % 5 == 0 ? "" : "  RUN " + std::to_string(i) + "." + std::to_string(j) + std::string(size_t(j % 3), ' ');
            put_str(r, label50(i, j), 30, label);
            put_str(r, cmd50(i, j), 76, cmd);
        }
        for (int k = 1; k <= 7; ++k) {
            r[color50(i, k)] = uint8_t(0x10 * k + i);
            r[color50(i, k) + 1] = uint8_t(k);
            r[mono50(i, k)] = uint8_t(0x70 + k + i);
            r[mono50(i, k) + 1] = 0;
        }
    }
    for (int k = 1; k <= 10; ++k) r[bytearr50(k)] = uint8_t(200 + k);
    return r;
}

// A 5.2 record as the menu program ships it: its bytes behind the string
// lengths hold 0xB2, which an upgrade must leave alone.
inline Bytes record52(const std::string& tag = TAG52_TEXT) {
    Bytes r(SIZE52, 0);
    put_str(r, 0, 30, tag, 0xB2);
    put_str(r, 31, 76, "Quilmarn Menu System", 0xB2);
    for (int i = 0; i <= 10; ++i) {
        put_str(r, title52(i), 76, "Menu", 0xB2);
        for (int j = 1; j <= 10; ++j) {
            put_str(r, label52(i, j), 30, "", 0xB2);
            put_str(r, cmd52(i, j), 76, "", 0xB2);
        }
    }
    for (size_t k = 12845; k < 13197; ++k) r[k] = 0x5A;
    return r;
}

// A file of `size` filler bytes with `record` placed at `at`.
inline Bytes file_with(size_t size, const Bytes& record, size_t at, uint32_t seed = 7) {
    Bytes b = filler(size, seed);
    if (b.size() < at + record.size()) b.resize(at + record.size());
    std::copy(record.begin(), record.end(), b.begin() + static_cast<long>(at));
    return b;
}

// The text trimmed of spaces at both ends and centred in `width`, the odd
// space going to the right (texts here never exceed the width).
inline std::string centred(const std::string& s, size_t width) {
    size_t a = s.find_first_not_of(' ');
    std::string t = a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
    size_t pad = (width - t.size()) / 2;
    return std::string(pad, ' ') + t + std::string(width - pad - t.size(), ' ');
}
inline std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Checks the 5.2 record `now` (at byte `at` of the upgraded file) field by
// field against the 5.0 record `old` and the 5.2 record `before` that the
// new file held there, and that the bytes behind every string's new length
// are the ones `before` held.
inline void expect_upgraded(const Bytes& old, const Bytes& before, const Bytes& now, long at,
                            const std::string& maker) {
    ASSERT_EQ(now.size(), SIZE52);
    EXPECT_EQ(get_str(now, 0), TAG52_TEXT);
    EXPECT_EQ(get_str(now, 31), TITLE52_START + maker);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(now[bytearr52(k)], old[bytearr50(k)]) << "BYTEARR " << k;
    // Each stored string: its text, and behind it the new file's own bytes.
    auto expect_str = [&](size_t off, int cap, const std::string& want, const std::string& what) {
        EXPECT_EQ(get_str(now, off), want) << what;
        for (size_t i = 1 + want.size(); i <= size_t(cap); ++i)
            if (now[off + i] != before[off + i]) {
                ADD_FAILURE() << what << ": byte " << i << " behind the length changed";
                break;
            }
    };
    for (int i = 0; i <= 10; ++i) {
        std::string m = "menu " + std::to_string(i);
        expect_str(title52(i), 76, centred(get_str(old, title50(i)), 76), m + " title");
        for (int j = 1; j <= 10; ++j) {
            std::string o = m + " option " + std::to_string(j);
            expect_str(label52(i, j), 30, centred(get_str(old, label50(i, j)), 30), o + " label");
            expect_str(cmd52(i, j), 76, trimmed(get_str(old, cmd50(i, j))), o + " command");
        }
        for (int k = 1; k <= 7; ++k) {
            EXPECT_EQ(get16(now, color52(i, k)), get16(old, color50(i, k))) << m << " colour " << k;
            EXPECT_EQ(get16(now, mono52(i, k)), get16(old, mono50(i, k))) << m << " mono " << k;
        }
        EXPECT_EQ(get16(now, color52(i, 8)), 7) << m;
        EXPECT_EQ(get16(now, mono52(i, 8)), 7) << m;
    }
    EXPECT_EQ(get32(now, 13197), at - 1);
}

}  // namespace menufix
