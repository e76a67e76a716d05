#pragma once

namespace quillmark::support {

// Names the calling thread as profilers and /proc show it (at most 15 bytes are
// kept); does nothing where the platform has no such name.
void name_current_thread(char const* name);

} // namespace quillmark::support
