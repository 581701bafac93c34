// The locale's codeset as the POSIX host reads it from the environment: the
// variables in the C library's order, installed and missing locales, the
// process's own locale left as it was, and $LOCPATH's files looked at
// before the C library may wait on one.
#include "host/host_locale.h"

#include "host/host_syscalls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

// -------------------------------------------------------------- locale ---

// The environment's locale variables, put back after each case.
class LocaleEnv : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : VARS) {
            const char* value = std::getenv(v);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        saved_locale_ = std::setlocale(LC_CTYPE, nullptr);
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i)
            saved_[i] ? setenv(VARS[i], saved_[i]->c_str(), 1) : unsetenv(VARS[i]);
        std::setlocale(LC_CTYPE, saved_locale_.c_str());
    }
    static void set(const char* lc_all, const char* lc_ctype, const char* lang) {
        const char* values[] = {lc_all, lc_ctype, lang};
        for (int i = 0; i < 3; ++i) *values[i] ? setenv(VARS[i], values[i], 1) : unsetenv(VARS[i]);
    }
    static constexpr const char* VARS[] = {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"};
    std::vector<std::optional<std::string>> saved_;
    std::string saved_locale_;
};

TEST_F(LocaleEnv, CodesetFollowsLcAllLcCtypeAndLangAndLeavesTheProcessLocale) {
    struct Case {
        const char *lc_all, *lc_ctype, *lang, *codeset;
    } cases[] = {
        {"C", "", "C.UTF-8", "ANSI_X3.4-1968"},
        {"POSIX", "", "", "ANSI_X3.4-1968"},
        {"C.UTF-8", "C", "C", "UTF-8"},
        {"", "C.UTF-8", "C", "UTF-8"},
        {"", "C", "C.UTF-8", "ANSI_X3.4-1968"},
        {"", "", "C.UTF-8", "UTF-8"},
        {"", "", "", "ANSI_X3.4-1968"},
        // Not installed: the name tells what the terminal was set up for.
        {"", "", "xx_YY.ISO-8859-15", "ISO-8859-15"},
        {"xx_YY.utf8@euro", "", "", "utf8"},
        {"", "", "xx_YY", "ANSI_X3.4-1968"},
    };
    for (const char* process_locale : {"C", "C.UTF-8"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.lc_all) + "|" + c.lc_ctype + "|" + c.lang + " in " + process_locale);
            ASSERT_NE(std::setlocale(LC_CTYPE, process_locale), nullptr);
            set(c.lc_all, c.lc_ctype, c.lang);
            EXPECT_EQ(host::locale_codeset(), c.codeset);
            EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), process_locale) << "the process's locale changed";
        }
}

TEST_F(LocaleEnv, AnInstalledLatin1LocaleGivesItsCodeset) {
    if (!std::setlocale(LC_CTYPE, "en_US.ISO-8859-1"))
        GTEST_SKIP() << "locale en_US.ISO-8859-1 not generated (test.sh generates it as root)";
    std::setlocale(LC_CTYPE, "C");
    set("", "en_US.ISO-8859-1", "C.UTF-8");
    EXPECT_EQ(host::locale_codeset(), "ISO-8859-1");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

// A locale of $LOCPATH is looked up while its files are regular ones; a
// FIFO as a locale's LC_CTYPE there, on which the C library's open would
// wait, makes it count as not installed, at once.
TEST_F(LocaleEnv, LocpathIsLookedUpOnlyWhileItsFilesAreRegular) {
    struct Scratch {
        std::filesystem::path dir;
        ~Scratch() { std::filesystem::remove_all(dir); }
    } scratch;
    char tmpl[] = "/tmp/locpath_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch.dir = tmpl;
    const std::string dir = tmpl;
    const std::string build = "localedef -i en_US -f ISO-8859-15 '" + dir + "/xx_YY' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build a locale here";
    setenv("LOCPATH", dir.c_str(), 1);
    set("xx_YY", "", "");
    EXPECT_EQ(host::locale_codeset(), "ISO-8859-15");  // a name without a codeset: only its file tells

    const std::string fifo = dir + "/xx_ZZ/LC_CTYPE";
    ASSERT_EQ(mkdir((dir + "/xx_ZZ").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    set("xx_ZZ", "", "");
    auto codeset = std::async(std::launch::async, [] { return host::locale_codeset(); });
    if (codeset.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the look-up waits on the FIFO";
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets it go on
        if (fd >= 0) close(fd);
    }
    EXPECT_EQ(codeset.get(), "ANSI_X3.4-1968");
}

// The look into $LOCPATH is the host's own, through its table of system
// calls; a UTF-8 locale is taken by its name without any.
TEST_F(LocaleEnv, TheLookIntoLocpathGoesThroughTheHostsCallsAndOnlyOutsideUtf8) {
    struct Scratch {
        std::filesystem::path dir;
        ~Scratch() {
            host::syscalls::restore();
            std::filesystem::remove_all(dir);
        }
    } scratch;
    char tmpl[] = "/tmp/locpath_calls.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch.dir = tmpl;
    std::filesystem::create_directory(scratch.dir / "xx_YY");
    { std::ofstream(scratch.dir / "xx_YY" / "LC_CTYPE") << "not a locale"; }
    setenv("LOCPATH", tmpl, 1);

    set("", "", "xx_YY.UTF-8");
    host::syscalls::count_calls();
    EXPECT_EQ(host::locale_codeset(), "UTF-8");
    for (const char* call : {"opendir", "readdir", "stat", "closedir"})
        EXPECT_EQ(host::syscalls::calls(call), 0) << call;

    set("xx_YY", "", "");
    host::syscalls::count_calls();
    EXPECT_EQ(host::locale_codeset(), "ANSI_X3.4-1968");  // no locale in that file: the name gives none
    EXPECT_EQ(host::syscalls::calls("opendir"), 1);
    EXPECT_EQ(host::syscalls::calls("stat"), 1);
    EXPECT_EQ(host::syscalls::calls("closedir"), 1);
}

}  // namespace
