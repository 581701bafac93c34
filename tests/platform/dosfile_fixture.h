// The fixtures of the DOS file tests, shared by those that hold on every host
// and those that only hold on POSIX: files put into and read back from the
// scratch directory, and a file of it taken for the program's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_result.h"
#include "dos/dosfile.h"
#include "dos/program_file.h"
#include "dos_scratch.h"
#include "file_setup.h"
#include "rt/runtime.h"
#include "test_files.h"

class DosFiles : public DosScratch {
protected:
    // Writes `bytes` to the file `name` with the permission bits `mode`
    // (without write bits: read-only on every host).
    void put(const std::string& name, const std::string& bytes, unsigned mode = 0644) const {
        testfiles::write_file(testfiles::utf8_path(at(name)), bytes);
        testfiles::set_mode(testfiles::utf8_path(at(name)), mode);
    }
    std::string get(const std::string& name) const { return testfiles::read_file(testfiles::utf8_path(at(name))); }
    // Whether an entry has the name, a dangling link included.
    bool exists(const std::string& name) const {
        return std::filesystem::exists(std::filesystem::symlink_status(testfiles::utf8_path(at(name))));
    }
    std::vector<std::string> listing() const { return testfiles::names_in(dir); }
};

// The program's own executable stood in for by a file of the scratch
// directory, with I/O checking off.
class ProgramsOwnFile : public DosFiles {
protected:
    void SetUp() override {
        DosFiles::SetUp();
        put("prog", "the program's bytes", 0755);
        ASSERT_TRUE(dos::identify_program(at("prog")));
        dos::set_io_checks(false);
    }
    void TearDown() override {
        dos::identify_program();  // the test program itself again
        DosFiles::TearDown();
    }
    // Tries each operation on `name`; returns the DOS results.
    std::vector<int> try_all(const std::string& name) {
        std::vector<int> results;
        dos::DosFile f;
        dos::assign(f, at(name));
        dos::erase(f);
        results.push_back(dos::io_result());
        dos::rename(f, at("renamed"));
        results.push_back(dos::io_result());
        dos::rewrite(f, 1);
        results.push_back(dos::io_result());
        dos::text_rewrite(f);
        results.push_back(dos::io_result());
        dos::DosFile other;
        put("other", "x");
        dos::assign(other, at("other"));
        dos::rename(other, at(name));
        results.push_back(dos::io_result());
        return results;
    }
};
