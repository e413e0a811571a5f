// A fresh folder for one test in the temporary folder, removed with the
// object. Its name holds the id of the test's process and the test's name:
// two suites that run at once (two build trees, a release and a sanitizer
// build) never write to the same files.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

class scratchDir {
public:
    scratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _path = std::filesystem::temp_directory_path() /
                ("qm_test_" + std::to_string(owner()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~scratchDir() { std::filesystem::remove_all(_path); }
    const std::filesystem::path& path() const { return _path; }
    std::string str() const { return _path.string() + "/"; }

private:
    // The test process the directory is named after. A death test's child
    // (started anew, which runs the test's body again) ends with exit(),
    // which runs no destructor: it uses its parent's directory, which the
    // parent removes.
    static pid_t owner()
    {
        return GTEST_FLAG_GET(internal_run_death_test).empty() ? ::getpid() : ::getppid();
    }

    std::filesystem::path _path;
};
