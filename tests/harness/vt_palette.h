// Colours as a user's terminal shows them, for reading a cell's colour back:
// the RGB of the 256-colour palette's entries 16-255 as xterm defines them
// (and nearly every terminal follows; libvterm's own cube has other levels),
// and the PC colour an RGB value stands for.
//
//   uint32_t rgb = vt::xterm_palette_rgb(130);   // 0xAF5F00
//   int pc = vt::pc_colour_near(rgb, 16);        // 6, brown (AA5500)
//   vt::basic_colour_codes(raw)                  // "" when no SGR names one of the 16
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The PC's own colours (the VGA text palette), in PC order.
inline constexpr uint32_t PC_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Entry `index` (16-255) of xterm's palette: the 6 x 6 x 6 cube with the
// levels 00 5F 87 AF D7 FF, then 24 greys from 08 in steps of 10.
inline uint32_t xterm_palette_rgb(int index) {
    if (index >= 232) {
        const uint32_t grey = static_cast<uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    static constexpr uint32_t LEVEL[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    const int cube = index - 16;
    return LEVEL[cube / 36] << 16 | LEVEL[cube / 6 % 6] << 8 | LEVEL[cube % 6];
}

// The largest difference of one channel between two RGB values.
inline int channel_gap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int shift : {16, 8, 0}) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        if (d > gap) gap = d;
    }
    return gap;
}

// The PC colour (0-15) whose RGB value is within `tolerance` of `rgb` in
// every channel; -1 when none is.
inline int pc_colour_near(uint32_t rgb, int tolerance) {
    for (int pc = 0; pc < 16; ++pc)
        if (channel_gap(rgb, PC_PALETTE[pc]) <= tolerance) return pc;
    return -1;
}

// The SGR sequences in terminal output `bytes` that name one of the 16 basic
// palette entries, which a theme redefines (30-37, 40-47, 90-97, 100-107,
// and 38;5;N or 48;5;N with N below 16), listed; empty when there is none.
inline std::string basic_colour_codes(std::string_view bytes) {
    std::string found;
    for (size_t at = bytes.find("\x1B["); at != std::string_view::npos; at = bytes.find("\x1B[", at + 1)) {
        size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' || bytes[end] == ':'))
            ++end;
        if (end >= bytes.size() || bytes[end] != 'm') continue;
        const std::string params(bytes.substr(at + 2, end - at - 2));
        std::vector<int> p;
        for (size_t i = 0; i <= params.size();) {
            size_t stop = params.find_first_of(";:", i);
            if (stop == std::string::npos) stop = params.size();
            p.push_back(stop > i ? std::atoi(params.substr(i, stop - i).c_str()) : 0);
            i = stop + 1;
        }
        for (size_t k = 0; k < p.size(); ++k) {
            const int v = p[k];
            const bool basic = (v >= 30 && v <= 37) || (v >= 40 && v <= 47) || (v >= 90 && v <= 97) || (v >= 100 && v <= 107);
            const bool low_entry = (v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5 && p[k + 2] < 16;
            if (basic || low_entry) {
                found += "SGR " + params + "; ";
                break;
            }
            if ((v == 38 || v == 48) && k + 1 < p.size()) k += p[k + 1] == 5 ? 2 : 4;  // 5;N or 2;R;G;B
        }
    }
    return found;
}

}  // namespace vt
