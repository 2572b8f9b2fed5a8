#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

/** A fresh HOME for one test process, made before JUCE starts and removed
    when the process ends. The preferences live under HOME, and tests write
    them: processes run side by side must not share them, nor touch the
    user's own. The programs the tests start inherit it. */
class TestHome
{
public:
    TestHome()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "quillane-test-home-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot make a HOME for the tests under " + pattern);
        path = pattern;
        // Readable like any home: some tests run a tool as another user.
        std::filesystem::permissions (path, std::filesystem::perms::group_read | std::filesystem::perms::group_exec
                                                | std::filesystem::perms::others_read
                                                | std::filesystem::perms::others_exec,
                                      std::filesystem::perm_options::add);
        setenv ("HOME", path.c_str(), 1);
    }

    ~TestHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    TestHome (const TestHome&) = delete;
    TestHome& operator= (const TestHome&) = delete;

private:
    std::filesystem::path path;
};
