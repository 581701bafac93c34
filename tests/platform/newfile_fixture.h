// The fixture of the tests of the files a program creates for itself,
// shared by those that hold on every host and those that only hold on
// POSIX: the scratch directory with I/O checking off and new files given
// the usual default permissions.
#pragma once

#include <string>
#include <vector>

#include "dos/dos_result.h"
#include "dos/dosfile.h"
#include "dos_scratch.h"
#include "file_setup.h"
#include "test_files.h"

class NewFiles : public DosScratch {
protected:
    testfiles::DefaultFileMode default_mode;  // for the fixture's lifetime

    void SetUp() override {
        DosScratch::SetUp();
        dos::set_io_checks(false);
    }
    void TearDown() override {
        testfiles::set_mode(dir, 0755);
        DosScratch::TearDown();
    }
    void put(const std::string& name, const std::string& bytes) const {
        testfiles::write_file(testfiles::utf8_path(at(name)), bytes);
    }
    std::string get(const std::string& name) const { return testfiles::read_file(testfiles::utf8_path(at(name))); }
    std::vector<std::string> listing() const { return testfiles::names_in(dir); }
    // Creates a new file for the stem and writes `bytes` through it.
    std::string create_new(dos::DosFile& f, const std::string& stem, const std::string& bytes = "") {
        dos::rewrite_new(f, stem, 1);
        if (dos::io_result() != 0) return "";
        if (!bytes.empty()) dos::block_write(f, bytes.data(), static_cast<uint16_t>(bytes.size()));
        dos::close(f);
        EXPECT_EQ(dos::io_result(), 0);
        return f.name;
    }
};
