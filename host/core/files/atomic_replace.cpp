/*
 * Replaces a file by filling a temporary file beside it and renaming that over the target, so
 * readers find either the old content or the new. Between prepare() and commit() the
 * PreparedReplace object owns the temporary file, and a non-empty m_temporary is what tells the
 * destructor to remove it.
 */
#include "atomic_replace.h"

#include "support/crypto.h"
#include "support/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quillmark::files {

namespace {

// Closes its descriptor on scope exit; a negative value means there is none to close.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) { }
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd const&) = delete;
    UniqueFd& operator=(UniqueFd const&) = delete;
    int get() const { return m_fd; }
    // Unlike reset(), this returns the result of close, which can report a late write error. The
    // descriptor is dropped even on failure, so the destructor does not close it again.
    int close_now()
    {
        int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd { -1 };
};

Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A write may take only part of the bytes, so the loop drops what was taken and continues;
        // a call interrupted by a signal is repeated.
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Error::from(support::system_error_text());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> write_temporary(int fd, std::filesystem::path const& target, std::string_view bytes)
{
    struct stat existing {};
    // When stat fails, as for a new file, the mode given by open stays. The mask drops the file
    // type bits from st_mode.
    if (::stat(target.c_str(), &existing) == 0) {
        if (::fchmod(fd, existing.st_mode & 07777) != 0)
            return Error::from(support::system_error_text());
    }
    TRY(write_all(fd, bytes));
    // The content must reach the disk before the rename, or a power cut could leave the target's
    // name on incomplete data.
    if (::fsync(fd) != 0)
        return Error::from(support::system_error_text());
    return {};
}

}

Result<PreparedReplace> PreparedReplace::prepare(std::filesystem::path const& target, std::string_view bytes)
{
    auto folder = target.parent_path();
    // A bare "a.json" is refused too, as it names no folder for the temporary file.
    if (target.empty() || !target.has_filename() || folder.empty())
        return Error::from("文件位置无效");

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder / (".tmp" + support::random_alphanumeric(6));
        // O_EXCL makes open fail on an existing name, so no other file is overwritten; only that
        // failure leads to another random name.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Error::from(support::system_error_text());
    }
    if (fd < 0)
        return Error::from(support::system_error_text(EEXIST));
    UniqueFd file(fd);

    auto written = write_temporary(file.get(), target, bytes);
    if (written.is_error()) {
        file.reset();
        ::unlink(temporary.c_str());
        return written.release_error();
    }
    if (file.close_now() != 0) {
        // The text is taken before unlink, which may change errno.
        auto text = support::system_error_text();
        ::unlink(temporary.c_str());
        return Error::from(text);
    }
    return PreparedReplace(target, std::move(temporary));
}

Result<void> PreparedReplace::commit()
{
    // Emptying the member first leaves the destructor nothing to remove; from here this function
    // cleans up itself.
    auto temporary = std::exchange(m_temporary, {});
    if (::rename(temporary.c_str(), m_target.c_str()) != 0) {
        auto text = support::system_error_text();
        ::unlink(temporary.c_str());
        return Error::from("failed to persist temporary file: " + text);
    }
    // The rename itself must survive a power cut too.
    UniqueFd directory(::open(m_target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The target is already replaced at this point, so a failed folder flush does not turn the
    // result into an error.
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return {};
}

// A moved-from path need not be empty, so exchange clears it; otherwise the source's destructor
// could delete the file that the new object owns.
PreparedReplace::PreparedReplace(PreparedReplace&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporary(std::exchange(other.m_temporary, {}))
{
}

PreparedReplace::~PreparedReplace()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

Result<void> atomic_replace(std::filesystem::path const& target, std::string_view bytes)
{
    auto prepared = TRY(PreparedReplace::prepare(target, bytes));
    return prepared.commit();
}

} // namespace quillmark::files
