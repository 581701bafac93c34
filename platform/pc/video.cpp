/*
 * Keeps one text screen in memory with its mode and cursor, plus a counter that moves whenever
 * they may have changed. Access by segment and offset is checked against the current mode's
 * segment and the image size. Block transfers that fit are copied in one go; others fall back to
 * single bytes, so the part that lies on the screen still gets through.
 */
#include "video.h"

#include <cstring>

namespace pc {

namespace {
VideoState video;
uint32_t changes = 0;

// True when [offset, offset + count) lies in the memory of `segment`.
bool backed(uint16_t segment, size_t offset, size_t count) {
    // The sum is a size_t and does not wrap at 16 bits: offset 3998 with count 4 gives 4002 and is
    // refused.
    return segment == video_segment() && offset + count <= SCREEN_BYTES;
}
}  // namespace

void video_reset(uint8_t mode) {
    ++changes;
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        video.image[i] = ' ';
        video.image[i + 1] = 0x07;
    }
    video.mode = mode;
    video.cursor_row = 0;
    video.cursor_col = 0;
    video.cursor_start = 6;
    video.cursor_end = 7;
}

const VideoState& video_state() { return video; }
uint8_t* video_memory() {
    // Counted when the pointer is handed out; later writes through a kept pointer do not move the
    // counter.
    ++changes;
    return video.image;
}
uint32_t video_changes() { return changes; }

uint8_t bios_video_mode() { return video.mode; }

void bios_read_cursor(uint8_t& row, uint8_t& col, uint8_t& start, uint8_t& end) {
    row = video.cursor_row;
    col = video.cursor_col;
    start = video.cursor_start;
    end = video.cursor_end;
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
    ++changes;
    video.cursor_start = start;
    video.cursor_end = end;
}

void bios_set_cursor_pos(uint8_t row, uint8_t col) {
    ++changes;
    video.cursor_row = row;
    video.cursor_col = col;
}

uint16_t video_segment() { return video.mode == 7 ? MONO_SEGMENT : COLOR_SEGMENT; }

void screen_read(uint16_t segment, uint16_t offset, void* dst, size_t count) {
    if (backed(segment, offset, count)) {
        std::memcpy(dst, video.image + offset, count);
        return;
    }
    auto* out = static_cast<uint8_t*>(dst);
    // The cast wraps the offset at 64 KB: two bytes from 0xFFFF are 0xFF, then the byte at offset
    // 0.
    for (size_t i = 0; i < count; ++i) out[i] = screen_peek(segment, static_cast<uint16_t>(offset + i));
}

void screen_write(uint16_t segment, uint16_t offset, const void* src, size_t count) {
    if (backed(segment, offset, count)) {
        ++changes;
        std::memcpy(video.image + offset, src, count);
        return;
    }
    const auto* in = static_cast<const uint8_t*>(src);
    // Four bytes at 3998 store two, drop two and bump the counter twice.
    for (size_t i = 0; i < count; ++i) screen_poke(segment, static_cast<uint16_t>(offset + i), in[i]);
}

void screen_poke(uint16_t segment, uint16_t offset, uint8_t value) {
    if (backed(segment, offset, 1)) {
        ++changes;
        video.image[offset] = value;
    }
}

uint8_t screen_peek(uint16_t segment, uint16_t offset) {
    return backed(segment, offset, 1) ? video.image[offset] : 0xFF;
}

}  // namespace pc
