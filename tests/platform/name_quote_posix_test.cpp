// The quoted form of a name is the name again when a shell reads it: every
// byte value, next to quotes and printable text, through bash.
#include "pc/name_quote.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What bash makes of each word: the words printed one after another, each
// ended by a NUL byte.
std::vector<std::string> read_by_bash(const std::vector<std::string>& words) {
    char path[] = "/tmp/name_quote_XXXXXX";
    int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string script;
    for (const std::string& w : words) script += "printf '%s\\0' " + w + "\n";
    FILE* f = ::fdopen(fd, "w");
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);
    std::string out;
    FILE* p = ::popen(("bash " + std::string(path)).c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0);
    ::unlink(path);
    std::vector<std::string> read;
    for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
        read.push_back(out.substr(at, end - at));
    return read;
}

TEST(NameQuotePosix, BashReadsTheQuotedFormBackAsTheName) {
    // Each name holds a control, so each is quoted; NUL cannot pass through
    // a shell word and is left out.
    std::vector<std::string> names;
    for (int b = 1; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        names.push_back("a" + byte + "\n'b'" + byte);
    }
    names.push_back("\x1B[2J");
    names.push_back("it's\r\n");
    names.push_back("''\x01''");
    names.push_back("\xC2\x9B" "caf\xC3\xA9\x7F" "x\xFF");
    for (const pc::NameCharset& cs : {pc::NameCharset::cp437(), pc::NameCharset::utf8()}) {
        std::vector<std::string> shown;
        for (const std::string& n : names) shown.push_back(pc::quote_name(n, cs));
        std::vector<std::string> read = read_by_bash(shown);
        ASSERT_EQ(read.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(read[i], names[i]) << "shown as " << shown[i];
    }
}

}  // namespace
