#pragma once

namespace quillmark::shell {

// The windowed run mode: single-instance GTK application with the main window.
int run_application(int argc, char** argv);

} // namespace quillmark::shell
