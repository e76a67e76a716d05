/*
 * Reads whole files through POSIX descriptors and answers questions about what lies at a path.
 * Both readers open the file with ReadFd and share read_from; they differ only in how they treat a
 * missing file. The yes-or-no checks turn a failed stat into false, so a path that cannot be
 * examined looks the same as an absent one.
 */
#include "file_io.h"

#include "support/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark::files {

namespace {

// Owns one descriptor and cannot be copied, so it is closed once. After a failed open get() is
// negative, and errno must be read before another call changes it.
class ReadFd {
public:
    explicit ReadFd(std::filesystem::path const& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) { }
    ~ReadFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadFd(ReadFd const&) = delete;
    ReadFd& operator=(ReadFd const&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

Result<std::string> read_from(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Error::from(support::system_error_text());
    // Opening a folder read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(info.st_mode))
        return Error::from(support::system_error_text(EISDIR));
    // The extra byte leaves room to see the end: a 100-byte file fills 100 of 101, and the next
    // read returns 0 without growing the buffer.
    std::string bytes;
    // The size is a hint only: the file may change while it is read.
    bytes.resize(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer must grow first, because a read of zero bytes would look like the end of
        // the file. A reported size of 0 grows from 1 to 4098.
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2 + 4096);
        ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Error::from(support::system_error_text());
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}

Result<std::string> read_whole_file(std::filesystem::path const& path)
{
    ReadFd file(path);
    if (file.get() < 0)
        return Error::from(support::system_error_text());
    return read_from(file.get());
}

Result<std::optional<std::string>> read_file_if_exists(std::filesystem::path const& path)
{
    ReadFd file(path);
    if (file.get() < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return Error::from(support::system_error_text());
    }
    return std::optional<std::string>(TRY(read_from(file.get())));
}

Result<std::uintmax_t> file_size_on_disk(std::filesystem::path const& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return Error::from(support::system_error_text());
    return static_cast<std::uintmax_t>(info.st_size);
}

bool is_existing_file(std::filesystem::path const& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_existing_folder(std::filesystem::path const& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool something_exists_at(std::filesystem::path const& path)
{
    struct stat info {};
    // lstat looks at a link itself, where stat would follow it.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace quillmark::files
