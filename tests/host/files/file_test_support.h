#pragma once

#include "fake_platform.h"
#include "file_bytes.h"

#include "files/file_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace quillmark::testing {

inline std::string canonical_text(std::filesystem::path const& path)
{
    return std::filesystem::canonical(path).string();
}

// The folder's commands behind a real registry, called from "main", each call waiting
// for its reply while serving posted UI work.
class FileCommandHarness {
public:
    explicit FileCommandHarness(std::filesystem::path const& app_data)
        : m_app_data(app_data)
    {
        files::register_file_commands(m_registry, files, fake.platform, [](std::string const& name) {
            // The settings' rule, reduced to what these tests need.
            return name == "grid" || name == "dots" ? name : std::string("paper");
        });
        fake.windows.open("main");
    }

    commands::CommandResult call(std::string const& name, commands::Json args)
    {
        return fake.dispatch(m_registry, name, std::move(args));
    }

    // Expects success and returns the value.
    commands::Json ok(std::string const& name, commands::Json args)
    {
        auto result = call(name, std::move(args));
        EXPECT_FALSE(result.is_error()) << name << ": " << (result.is_error() ? result.error().message : "");
        return result.is_error() ? commands::Json() : result.value();
    }

    // Expects failure and returns the message.
    std::string error(std::string const& name, commands::Json args)
    {
        auto result = call(name, std::move(args));
        EXPECT_TRUE(result.is_error()) << name << " succeeded with " << (result.is_error() ? "" : result.value().dump());
        return result.is_error() ? result.error().message : std::string();
    }

private:
    ScopedAppData m_app_data;

public:
    FakePlatform fake;
    files::Files files;

private:
    commands::CommandRegistry m_registry;
};

} // namespace quillmark::testing
