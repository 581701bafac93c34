// mkicon: draws a program's Windows icon in the PC's own look and writes it
// as an .ico file, at build time, so that no drawing is stored in the tree.
//
//   mkicon lumeda|carvolt OUT.ico
//
// Each icon is a small 80 x 25 text screen of the program seen from afar:
// its rows drawn as runs of the PC's colours (the VGA text palette) on PC
// black, on a 32 x 32 design grid scaled to 16, 32 and 48 pixels. The
// output depends on nothing but the program's name, so builds repeat it
// byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The PC's sixteen text colours as RGB, in PC colour order.
constexpr uint32_t PC_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
enum : uint8_t { BLACK = 0, BLUE = 1, LIGHTGREY = 7, DARKGREY = 8, LIGHTGREEN = 10, LIGHTCYAN = 11,
                 LIGHTMAGENTA = 13, YELLOW = 14, WHITE = 15 };

// A filled rectangle on the 32 x 32 design grid, in one PC colour.
struct Run {
    int x, y, w, h;
    uint8_t colour;
};

// The viewer: its title row, a page of text, the keys' row in light cyan
// on blue, as its colour attribute set shows them.
const std::vector<Run> LUMEDA = {
    {0, 0, 32, 32, DARKGREY}, {1, 1, 30, 30, BLACK},           // the screen and its edge
    {3, 3, 18, 2, LIGHTMAGENTA}, {23, 3, 6, 2, LIGHTMAGENTA},  // the title row
    {3, 8, 24, 2, LIGHTGREY},    {3, 11, 19, 2, LIGHTGREY},    // the page
    {3, 14, 26, 2, LIGHTGREY},   {3, 17, 14, 2, LIGHTGREY},
    {3, 20, 22, 2, LIGHTGREY},   {1, 25, 30, 6, BLUE},         // the keys' row
    {3, 27, 7, 2, LIGHTCYAN},    {12, 27, 9, 2, LIGHTCYAN},  {23, 27, 6, 2, LIGHTCYAN},
};

// The upgrade: the header banner's frame with the identity inside, the
// progress lines below it, the status row.
const std::vector<Run> CARVOLT = {
    {0, 0, 32, 32, DARKGREY}, {1, 1, 30, 30, BLACK},
    {3, 3, 26, 1, LIGHTGREY},  {3, 9, 26, 1, LIGHTGREY},       // the frame
    {3, 3, 1, 7, LIGHTGREY},   {28, 3, 1, 7, LIGHTGREY},
    {6, 5, 13, 2, LIGHTMAGENTA}, {21, 5, 5, 2, LIGHTGREEN},    // the identity
    {3, 13, 2, 2, WHITE}, {7, 13, 18, 2, WHITE},               // "* Rename : ..."
    {3, 17, 2, 2, WHITE}, {7, 17, 14, 2, WHITE},               // "* Copy   : ..."
    {3, 21, 2, 2, YELLOW}, {7, 21, 20, 2, YELLOW},             // "* Completed: ..."
    {1, 25, 30, 6, BLUE}, {3, 27, 16, 2, LIGHTCYAN},
};

// One square image of `size` pixels, top row first, as 0xRRGGBB.
std::vector<uint32_t> draw(const std::vector<Run>& runs, int size) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, PC_RGB[BLACK]);
    for (const Run& r : runs) {
        // Design units scale to whole pixels.
        int x0 = r.x * size / 32, x1 = (r.x + r.w) * size / 32;
        int y0 = r.y * size / 32, y1 = (r.y + r.h) * size / 32;
        if (x1 == x0) ++x1;  // a line stays visible at 16 pixels
        if (y1 == y0) ++y1;
        for (int y = y0; y < y1 && y < size; ++y)
            for (int x = x0; x < x1 && x < size; ++x) px[static_cast<size_t>(y) * size + x] = PC_RGB[r.colour];
    }
    return px;
}

void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One image as an icon resource holds it: a BITMAPINFOHEADER of twice the
// height, 32-bit BGRA rows bottom-up (opaque), then an empty AND mask.
std::string icon_image(const std::vector<uint32_t>& px, int size) {
    std::string out;
    size_t mask_row = ((static_cast<size_t>(size) + 31) / 32) * 4;
    put32(out, 40);
    put32(out, static_cast<uint32_t>(size));
    put32(out, static_cast<uint32_t>(size * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);  // BI_RGB
    put32(out, static_cast<uint32_t>(size * size * 4 + mask_row * size));
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) put32(out, 0xFF000000u | px[static_cast<size_t>(y) * size + x]);
    out.append(mask_row * size, '\0');
    return out;
}

std::string icon_file(const std::vector<Run>& runs) {
    const int sizes[] = {16, 32, 48};
    std::vector<std::string> images;
    for (int s : sizes) images.push_back(icon_image(draw(runs, s), s));
    std::string out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, static_cast<unsigned>(images.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out += static_cast<char>(sizes[i]);  // width and height
        out += static_cast<char>(sizes[i]);
        out += '\0';  // no palette
        out += '\0';
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::string& image : images) out += image;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "lumeda") != 0 && std::strcmp(argv[1], "carvolt") != 0)) {
        std::fprintf(stderr, "usage: mkicon lumeda|carvolt OUT.ico\n");
        return 2;
    }
    std::string ico = icon_file(std::strcmp(argv[1], "lumeda") == 0 ? LUMEDA : CARVOLT);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(ico.data(), 1, ico.size(), f) != ico.size() || std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
