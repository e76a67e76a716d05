/*
 * Passes the name to pthread_setname_np on Linux and compiles to nothing elsewhere.
 */
#include "thread_name.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace quillmark::support {

void name_current_thread([[maybe_unused]] char const* name)
{
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#endif
}

} // namespace quillmark::support
