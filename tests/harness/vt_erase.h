// A terminal without back_color_erase, on libvterm (which always erases in
// the pen's background): the bytes for the emulator are rewritten so that
// every operation that fills cells with blanks is done in the default
// background, and the pen's background is set again after it. Those
// operations: erases (ED, EL, ECH), scrolls (SU, SD, IND, RI, NEL, and a
// line feed, which scrolls at a region's bottom), insertions and deletions
// of lines and characters (IL, DL, ICH, DCH).
//
//   vt::DefaultColourErase no_bce;
//   std::string fed;
//   no_bce.filter(bytes, fed);
//   vterm_input_write(vt, fed.data(), fed.size());
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

class DefaultColourErase {
public:
    // Appends `in`, rewritten, to `out`. Sequences split between calls are
    // held until they are complete.
    void filter(std::string_view in, std::string& out) {
        for (char ch : in) byte(static_cast<unsigned char>(ch), out);
    }

private:
    enum class State { Ground, Esc, Csi };

    void byte(unsigned char b, std::string& out) {
        if (state_ != State::Ground && (b == 0x18 || b == 0x1A || b == 0x1B)) {
            // CAN and SUB cancel a sequence, ESC starts another: what came
            // of it goes to the emulator unchanged, to do the same there.
            out += seq_;
            state_ = State::Ground;
        }
        switch (state_) {
        case State::Ground:
            if (b == 0x1B) {
                seq_.assign(1, '\x1B');
                state_ = State::Esc;
            } else if (b == '\n' || b == '\v' || b == '\f') {
                blank_filling(std::string(1, static_cast<char>(b)), out);
            } else {
                out += static_cast<char>(b);
            }
            return;
        case State::Esc:
            seq_ += static_cast<char>(b);
            if (b == '[') {
                state_ = State::Csi;
            } else if (b >= 0x20 && b <= 0x2F) {
                // An intermediate byte ("ESC ( B"): the final one follows.
            } else {
                state_ = State::Ground;
                if (seq_.size() == 2 && (b == 'D' || b == 'E' || b == 'M')) blank_filling(seq_, out);
                else out += seq_;
                if (seq_.size() == 2 && b == 'c') bg_.clear();
            }
            return;
        case State::Csi:
            seq_ += static_cast<char>(b);
            if (b < 0x40 || b > 0x7E) return;
            state_ = State::Ground;
            if (b == 'm') {
                sgr(std::string_view(seq_).substr(2, seq_.size() - 3));
                out += seq_;
            } else if (std::string_view("JKXLMST@P").find(static_cast<char>(b)) != std::string_view::npos) {
                blank_filling(seq_, out);
            } else {
                out += seq_;
            }
            return;
        }
    }

    // An operation that may fill cells with blanks, done in the default
    // background.
    void blank_filling(const std::string& op, std::string& out) const {
        if (bg_.empty()) {
            out += op;
            return;
        }
        out += "\x1B[49m";
        out += op;
        out += "\x1B[" + bg_ + "m";
    }

    // Follows the background through an SGR's parameters.
    void sgr(std::string_view params) {
        if (!params.empty() && (params[0] < '0' || params[0] > ';')) return;  // private (CSI > ... m)
        std::string_view list[32];
        size_t n = 0;
        while (n < 32) {
            size_t semi = params.find_first_of(";:");
            list[n++] = params.substr(0, semi);
            if (semi == std::string_view::npos) break;
            params.remove_prefix(semi + 1);
        }
        for (size_t i = 0; i < n; ++i) {
            int p = number(list[i]);
            if (p == 0 || p == 49) {
                bg_.clear();
            } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
                bg_ = std::string(list[i]);
            } else if (p == 38 || p == 48) {
                // An extended colour: 5;N or 2;R;G;B.
                size_t args = i + 1 < n && number(list[i + 1]) == 2 ? 4 : 2;
                if (p == 48) {
                    bg_ = "48";
                    for (size_t k = i + 1; k <= i + args && k < n; ++k) bg_ += ";" + std::string(list[k]);
                }
                i += args;
            }
        }
    }

    static int number(std::string_view s) {
        int v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    }

    State state_ = State::Ground;
    std::string seq_;
    std::string bg_;  // the SGR parameters of the background now set; empty: the default
};

}  // namespace vt
