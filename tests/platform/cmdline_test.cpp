// The name a program reports itself under (--version, usage errors): the
// name it was started under, without directory or Windows's ".EXE"; and an
// argument the parser names in its error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rt/cmdline.h"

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
        EXPECT_EQ(rt::parse_command_line(1, argv.data(), {}).program, c.program) << c.argv0;
    }
    EXPECT_EQ(rt::parse_command_line(0, nullptr, {}).program, "");
}

// "/?" asks for the usage where the host's console programs take it so
// (Windows), before "--" only; elsewhere it is a name like any other.
TEST(CommandLineConventions, SlashQuestionIsTheUsageOnWindowsOnly) {
    std::string prog = "lumeda", ask = "/?", end = "--";
    std::vector<char*> argv{prog.data(), ask.data(), nullptr};
    rt::CommandLine line = rt::parse_command_line(2, argv.data(), {});
#ifdef _WIN32
    EXPECT_TRUE(line.has("help"));
    EXPECT_TRUE(line.operands.empty());
#else
    EXPECT_FALSE(line.has("help"));
    EXPECT_EQ(line.operands, std::vector<std::string>{"/?"});
#endif
    std::vector<char*> after_end{prog.data(), end.data(), ask.data(), nullptr};
    line = rt::parse_command_line(3, after_end.data(), {});
    EXPECT_FALSE(line.has("help"));
    EXPECT_EQ(line.operands, std::vector<std::string>{"/?"});
}

// The version line names the revision the tree told at configure time,
// and the release alone when it told none: never a placeholder word.
TEST(CommandLineVersion, NamesTheRevisionOrTheReleaseAlone) {
    EXPECT_EQ(rt::version_line("lumeda", "d8a2a528b3"), "lumeda 5.20 (build d8a2a528b3)\n");
    EXPECT_EQ(rt::version_line("carvolt", "d8a2a528b3-dirty"), "carvolt 5.20 (build d8a2a528b3-dirty)\n");
    EXPECT_EQ(rt::version_line("lumeda", ""), "lumeda 5.20\n");
}

TEST(CommandLineArgument, AnUnknownOptionIsNamedOnOneLine) {
    std::string prog = "lumeda", bad = "--x\ny";
    std::vector<char*> argv{prog.data(), bad.data(), nullptr};
    EXPECT_EQ(rt::parse_command_line(2, argv.data(), {}).error, "unknown option '--x'$'\\n''y'");
}

// An option given with an empty value has that value; one not given has
// none; the last occurrence counts. A line understood has no error.
TEST(CommandLineArgument, AnEmptyValueIsAValueAndAnAbsentOptionHasNone) {
    const rt::OptionSpec known[] = {{"exe", true}, {"export", true}, {"text", false}};
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> exe;
    } cases[] = {
        {{"lumeda"}, std::nullopt},
        {{"lumeda", "--text"}, std::nullopt},
        {{"lumeda", "--exe="}, ""},
        {{"lumeda", "--exe", ""}, ""},
        {{"lumeda", "--exe", "a", "--exe="}, ""},
        {{"lumeda", "--exe=", "--exe", "b"}, "b"},
        {{"lumeda", "--", "--exe=a"}, std::nullopt},
    };
    for (const Case& c : cases) {
        rt::CommandLine line = rt::parse_command_line(c.args, known);
        EXPECT_EQ(line.value("exe"), c.exe) << testing::PrintToString(c.args);
        EXPECT_EQ(line.error, std::nullopt) << testing::PrintToString(c.args);
    }
}

}  // namespace
