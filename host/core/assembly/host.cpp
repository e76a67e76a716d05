#include "host.h"

#include "app/app_commands.h"
#include "app/menu.h"
#include "present/present_commands.h"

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
    return host;
}

void Host::setup(std::vector<std::string> const& arguments, std::string const& working_folder)
{
    (void)arguments;
    (void)working_folder;
}

void Host::on_second_launch(std::vector<std::string> const& arguments, std::string const& working_folder)
{
    (void)arguments;
    (void)working_folder;
}

void Host::on_window_destroyed(std::string const& label)
{
    if (label == "audience")
        m_platform.windows.emit("main", "audience-closed", nullptr);
}

void Host::on_files_dropped(std::vector<std::string> const& paths, double x, double y)
{
    (void)paths;
    (void)x;
    (void)y;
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
