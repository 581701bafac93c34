// The runtime, as it is on every host: path splitting and the clean-ups a
// stop runs. The program's own path and the DOS numbers of Linux errors are
// in runtime_posix_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "rt/runtime.h"

using namespace pc;

namespace {

TEST(Runtime, SplitPathGivesDirectoryUpperCaseNameAndExtension) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/home/u/lumeda", "/home/u/", "LUMEDA", ""},
        {"C:\\MENU\\zk.exe", "C:\\MENU\\", "ZK", ".EXE"},
        {"/opt/a.b/verylongname.text", "/opt/a.b/", "VERYLONG", ".TEX"},
        {"archive.tar.gz", "", "ARCHIVE.", ".GZ"},
        {"dir/.hidden", "dir/", "", ".HID"},
        {"/trailing/", "/trailing/", "", ""},
        {"mixed/dir\\Name.Ext", "mixed/dir\\", "NAME", ".EXT"},
        {"", "", "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string dir = "junk", name = "junk", ext = "junk";
        rt::split_path(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
    }
}

// A stop runs what was registered, each once however often it was
// registered, in the order of registration.
TEST(Runtime, StopCleanupsRunOnceEachInRegistrationOrder) {
    static std::string ran;
    ran.clear();
    at_stop([] { ran += 'a'; });
    at_stop([] { ran += 'b'; });
    StopCleanup c = [] { ran += 'c'; };
    at_stop(c);
    at_stop(c);
    run_stop_cleanups();
    EXPECT_EQ(ran, "abc");
}

}  // namespace
