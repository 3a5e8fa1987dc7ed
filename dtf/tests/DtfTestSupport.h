#pragma once
// Runs library operations the way a public entry point does, and gives each test a
// folder of its own for the files it writes.

#include "DtfTestFile.h"
#include "dtf/file.h"
#include "dtf/io.h"
#include "dtf/utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The operation's result, or -1 after an error (its code in dtf_last_error).
template <class F>
int dtfCall(F&& operation)
{
    return dtf_entry(__FILE__, __LINE__, [&]() -> int {
        if constexpr (std::is_void_v<decltype(operation())>)
        {
            operation();
            return 0;
        }
        else
            return static_cast<int>(operation());
    });
}

class DtfFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dtf-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
    }

    void TearDown() override
    {
        dtf_set_disk_hook(nullptr);
        for (int fh = 0; fh < dtf_max_files(); ++fh)
            if (dtf_file_is_open(fh))
                dtfCall([&] { dtf_close_dtf_file(fh); });
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder);
    }

    std::string path(const std::string& name = "test.dtf") const { return folder + "/" + name; }

    int open(const DtfTestFile& file, const std::string& name = "test.dtf")
    {
        file.write(path(name));
        const std::string p = path(name);
        return dtfCall([&] { return dtf_open_dtf_file(p.c_str()); });
    }

    int reopen(const std::string& name = "test.dtf")
    {
        const std::string p = path(name);
        return dtfCall([&] { return dtf_open_dtf_file(p.c_str()); });
    }

    int close(int fh)
    {
        return dtfCall([&] { dtf_flush_and_close(fh); });
    }

    std::string folder;
};
