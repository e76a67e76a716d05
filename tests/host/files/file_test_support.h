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

// Runs the folder's command handlers the way the registry does after its checks,
// waiting for asynchronous replies while serving posted UI work.
class FileCommandHarness {
public:
    explicit FileCommandHarness(std::filesystem::path const& app_data)
        : m_app_data(app_data)
        , m_commands(files::file_commands(files, fake.platform, [](std::string const& name) {
            // The settings' rule, reduced to what these tests need.
            return name == "grid" || name == "dots" ? name : std::string("paper");
        }))
    {
        fake.windows.open("main");
    }

    app::CommandResult call(std::string const& name, app::Json args)
    {
        for (auto const& command : m_commands) {
            if (command.name != name)
                continue;
            app::Call call { "main", std::move(args) };
            if (command.sync)
                return command.sync(call);
            std::optional<app::CommandResult> answer;
            std::mutex mutex;
            command.async(call, [&](app::CommandResult result) {
                {
                    std::lock_guard lock(mutex);
                    answer.emplace(std::move(result));
                }
                fake.executor.post_ui([] { }); // wakes run_ui_until
            });
            fake.executor.run_ui_until([&] {
                std::lock_guard lock(mutex);
                return answer.has_value();
            });
            std::lock_guard lock(mutex);
            if (!answer)
                return Error::from("no reply");
            return std::move(*answer);
        }
        return Error::from("no such command: " + name);
    }

    // Expects success and returns the value.
    app::Json ok(std::string const& name, app::Json args)
    {
        auto result = call(name, std::move(args));
        EXPECT_FALSE(result.is_error()) << name << ": " << (result.is_error() ? result.error().message : "");
        return result.is_error() ? app::Json() : result.value();
    }

    // Expects failure and returns the message.
    std::string error(std::string const& name, app::Json args)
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
    std::vector<files::FileCommand> m_commands;
};

} // namespace quillmark::testing
