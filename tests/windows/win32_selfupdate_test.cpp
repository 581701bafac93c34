// The self-update on the Win32 host of an executable that runs: Windows
// neither writes nor replaces a running image, so the new copy takes its
// name with the image moved aside, and a later clean-up removes that.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/program_file.h"
#include "host/host_replacement.h"
#include "selfupdate_fixture.h"

using namespace viewertest;

namespace {

// A program started from `exe` and held suspended, so that its image stays
// mapped; ended when the holder goes.
class RunningImage {
public:
    explicit RunningImage(const std::string& exe) {
        std::wstring line = L"\"" + std::filesystem::path(exe).wstring() + L"\" --gtest_list_tests";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                  nullptr, nullptr, &si, &pi_);
    }
    ~RunningImage() { end(); }
    RunningImage(const RunningImage&) = delete;
    RunningImage& operator=(const RunningImage&) = delete;
    bool started() const { return started_; }
    void end() {
        if (!started_) return;
        TerminateProcess(pi_.hProcess, 0);
        WaitForSingleObject(pi_.hProcess, 10000);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
        started_ = false;
    }

private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

TEST_F(SelfUpdateOfTheProgram, ARunningImageIsUpdatedThroughACopyThatTakesItsName) {
    // This test program's own image with a record behind it.
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::string image = read_file(self);
    ASSERT_GT(image.size(), 0u);
    size_t at = image.size() + 1000;
    std::string bytes = fixture(at, at + RECLEN + 3000);
    put(bytes, 0, image);
    exe = (dir / "BUSY.EXE").string();
    start_from(bytes);
    CONFIGOFFSET = static_cast<int32_t>(at) - 1;
    RunningImage running(exe);
    ASSERT_TRUE(running.started());

    EXPECT_EQ(update(), -1);
    expect_updated(at);
    // Besides the updated file, at most the old image moved aside, whole.
    std::vector<std::string> left;
    for (const std::string& n : listing())
        if (n != "BUSY.EXE") left.push_back(n);
    ASSERT_LE(left.size(), 1u);
    if (!left.empty()) {
        EXPECT_EQ(left[0].rfind(".BUSY.EXE.old.", 0), 0u) << left[0];
        EXPECT_EQ(read_file(dir / left[0]), original);
    }

    // The next start's clean-up, once neither the started program nor this
    // run (which held the file it started from) holds the old image.
    running.end();
    ASSERT_TRUE(dos::identify_program());
    host::Handle d = host::kNoHandle;
    ASSERT_EQ(host::open_directory(dir.string(), d), host::Fault::None);
    host::remove_left_replacements(d, "BUSY.EXE");
    (void)host::close_file(d);
    EXPECT_EQ(listing(), std::vector<std::string>{"BUSY.EXE"});
}

}  // namespace
