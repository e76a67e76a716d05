#include "host.h"

#include "app/app_commands.h"
#include "app/menu.h"
#include "present/present_commands.h"
#include "app/settings.h"
#include "files/file_commands.h"

namespace quillmark {

Host::Host(app::Platform& platform)
    : m_platform(platform)
    , m_presentation(std::make_unique<present::Presentation>(platform))
{
}

Host::~Host() = default;

std::unique_ptr<Host> Host::create(app::Platform& platform)
{
    auto host = std::unique_ptr<Host>(new Host(platform));
    app::register_app_commands(host->m_registry, platform);
    present::register_presentation_commands(host->m_registry, *host->m_presentation);
    for (auto& command : files::file_commands(host->m_files, platform, app::paper_name_rule)) {
        if (command.sync)
            host->m_registry.add(command.name, std::move(command.sync));
        else
            host->m_registry.add_async(command.name, std::move(command.async));
    }
    return host;
}

void Host::setup(std::vector<std::string> const& arguments, std::string const& working_folder)
{
    // The first launch's relative arguments resolve against this process's own folder.
    (void)working_folder;
    files::queue_launch_drawings(m_files, m_platform.windows, arguments);
}

void Host::on_second_launch(std::vector<std::string> const& arguments, std::string const& working_folder)
{
    files::queue_second_launch_drawings(m_files, m_platform.windows, arguments, working_folder);
}

void Host::on_window_destroyed(std::string const& label)
{
    if (label == "audience")
        m_platform.windows.emit("main", "audience-closed", nullptr);
}

void Host::on_files_dropped(std::vector<std::string> const& paths, double x, double y)
{
    files::deliver_dropped_files(m_files, m_platform.windows, paths, x, y);
}

void Host::on_menu_item(std::string const& id)
{
    app::handle_menu_item(id, m_platform);
}

void Host::set_viewer_assets(present::ViewerAssets assets)
{
    m_presentation->set_viewer_assets(std::move(assets));
}

void Host::on_exit()
{
}

} // namespace quillmark
