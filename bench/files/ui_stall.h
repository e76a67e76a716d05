#pragma once

namespace quillmark::bench {

// Prints the longest main-loop stall while saving and autosaving; see ui_stall.cpp.
int run_ui_stall_bench();

}
