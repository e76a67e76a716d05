#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace quillmark::support {

// The system's own text for an errno value, passed to the user unchanged.
inline std::string system_error_text(int error_number = errno)
{
    return std::strerror(error_number);
}

} // namespace quillmark::support
