// The fixture of the DOS file tests: a PC powered on without a screen and an
// empty scratch directory, removed afterwards with I/O checking back on and
// the last result taken, so that no test leaves either to the next.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/dos_result.h"
#include "file_setup.h"
#include "pc/machine.h"
#include "rt/power_on.h"
#include "test_files.h"

class DosScratch : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        rt::power_on_headless();
        std::filesystem::path made = testfiles::make_temp_dir("dos_test");
        ASSERT_FALSE(made.empty());
        dir = made.string();
    }
    void TearDown() override {
        dos::set_io_checks(true);
        dos::io_result();
        testfiles::remove_tree(dir);
    }

    std::string at(const std::string& name) const { return dir + "/" + name; }
};
