// The name a program reports itself under (--version, usage errors): the
// name it was started under, without directory or Windows's ".EXE"; and an
// argument the parser names in its error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline.h"

namespace {

TEST(CommandLineProgram, IsTheStartedNameWithoutDirectoryOrExeExtension) {
    struct Case {
        const char* argv0;
        const char* program;
    } cases[] = {
        {"lumeda", "lumeda"},
        {"./build/viewer/lumeda", "lumeda"},
        {"/usr/bin/carvolt", "carvolt"},
        {"C:\\TOOLS\\LUMEDA.EXE", "LUMEDA"},
        {"Z:\\tmp\\rt\\lumeda.exe", "lumeda"},
        {"carvolt.Exe", "carvolt"},
        {"D:carvolt.exe", "carvolt"},
        {".exe", ".exe"},          // nothing would be left of the name
        {"notes.exe.txt", "notes.exe.txt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string arg0 = c.argv0;
        std::vector<char*> argv{arg0.data(), nullptr};
        EXPECT_EQ(pc::parse_command_line(1, argv.data(), {}).program, c.program) << c.argv0;
    }
    EXPECT_EQ(pc::parse_command_line(0, nullptr, {}).program, "");
}

TEST(CommandLineArgument, AnUnknownOptionIsNamedOnOneLine) {
    std::string prog = "lumeda", bad = "--x\ny";
    std::vector<char*> argv{prog.data(), bad.data(), nullptr};
    EXPECT_EQ(pc::parse_command_line(2, argv.data(), {}).error, "unknown option '--x'$'\\n''y'");
}

}  // namespace
