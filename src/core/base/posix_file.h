#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

// The few POSIX file operations the program's own writers share: an owner for
// descriptors, a write that finishes, and the replacing write every file the
// user owns goes through. Failures come back as std::error_code; callers turn
// them into their own messages.
namespace posix {

// An owned file descriptor, closed when its owner goes.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes the descriptor held, if any (ignoring errors), and takes fd.
    void reset(int fd = -1) noexcept;
    // Closes now and reports the result: some file systems report a failed
    // write only here.
    std::error_code close() noexcept;

private:
    int m_fd = -1;
};

// Writes all the bytes, going on after short writes and interrupted calls.
std::error_code writeAll(int fd, std::string_view bytes);

// The steps of an atomic write, for callers that report them apart.
enum class FileWriteStep {
    Create,  // the temporary file
    Write,   // its permissions, bytes and sync
    Close,   // closing it
    Publish, // putting it in the target's place
};

struct AtomicWriteOptions
{
    // Readable and writable by the owner only (0600) from its creation on,
    // whatever the umask or the file it replaces.
    bool ownerOnly = false;
    // Creates the target but never replaces it: an existing target fails the
    // write at the Publish step with EEXIST, and the first of two racing
    // writers wins.
    bool createOnly = false;
    // Runnable, but only once whole: execute permission is added wherever read
    // permission is given after the last byte is written, so neither the
    // target nor its temporary can be started half-written. A replaced file's
    // execute bits are not carried over before then.
    bool executable = false;
};

// A temporary of a target that has not changed for this long belongs to a
// writer that died; a younger one may belong to a writer at work.
constexpr std::chrono::minutes kStaleTemporaryAge{10};

// Writes the bytes to a new temporary file beside the target
// ("<target>.tmp-XXXXXX", a random part), syncs it, renames it over the target
// and syncs the directory, so the target is always either the old file or all
// of the new one. A replaced file's permission bits carry over. Stale
// temporaries of the same target are removed first. On failure nothing of the
// write is left and the target is as it was; failedStep, when given, says
// which step failed.
std::error_code writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                    const AtomicWriteOptions& options = {}, FileWriteStep* failedStep = nullptr);

} // namespace posix
