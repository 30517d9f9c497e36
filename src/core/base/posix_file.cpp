#include "core/base/posix_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/scope_guard.h"

namespace fs = std::filesystem;

namespace posix {

namespace {

constexpr std::string_view kTemporaryMarker = ".tmp-";
// Earlier versions named the settings' temporaries so.
constexpr std::string_view kOldPendingMarker = ".pending-";
constexpr std::string_view kRandomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLength = 6;
// As many names as mkstemp tries before it gives up.
constexpr int kCreateAttempts = 100;
// A directory entry holds 255 bytes: the target's name is cut so that the
// temporary's suffix always fits.
constexpr size_t kMaxKeptNameLength = 200;
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kExecuteBits = 0111;
constexpr mode_t kReadBits = 0444;
// A read bit shifted this far right is the execute bit of the same class.
constexpr int kReadToExecuteShift = 2;

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

bool allOf(std::string_view text, bool (*accept)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), accept);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isRandomCharacter(char c)
{
    return kRandomAlphabet.find(c) != std::string_view::npos;
}

// What the names of the target's temporaries start with.
std::string temporaryPrefix(const fs::path& target)
{
    return target.filename().string().substr(0, kMaxKeptNameLength) + std::string(kTemporaryMarker);
}

// The names the target's own temporaries have had: "<name>.tmp-XXXXXX" now;
// "<name>.tmp-<pid>-<count>" and "<name>.pending-<number>" before. Files of
// these names beside the target are the writers' own.
class TemporaryNames
{
public:
    explicit TemporaryNames(const fs::path& target) :
        m_prefix(temporaryPrefix(target)), m_oldPending(target.filename().string() + std::string(kOldPendingMarker))
    {
    }

    bool match(std::string_view entry) const
    {
        if (entry.starts_with(m_prefix)) {
            const std::string_view rest = entry.substr(m_prefix.size());
            if (rest.size() == kRandomLength && allOf(rest, isRandomCharacter))
                return true;
            const size_t dash = rest.find('-');
            return dash != std::string_view::npos && allOf(rest.substr(0, dash), isDigit) &&
                   allOf(rest.substr(dash + 1), isDigit);
        }
        return entry.starts_with(m_oldPending) && allOf(entry.substr(m_oldPending.size()), isDigit);
    }

private:
    std::string m_prefix;
    std::string m_oldPending;
};

bool isStale(const fs::path& path)
{
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::regular)
        return false;
    const auto changed = fs::last_write_time(path, error);
    // A time ahead of the clock counts as young.
    return !error && fs::file_time_type::clock::now() - changed > kStaleTemporaryAge;
}

// Removes what killed writers left of the target's temporaries. Only stale
// ones go: a younger temporary may be a live writer's, in this process (a
// worker thread saving the same file) or another, and taking it away would
// fail that writer's save. Should the clock misjudge a live one, its writer's
// rename fails with ENOENT and the target stays whole: nothing is corrupted.
// Best effort: a directory that cannot be read is the write's own problem.
void removeStaleTemporaries(const fs::path& target)
{
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    const TemporaryNames names(target);
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (names.match(path.filename().string()) && isStale(path))
            stale.push_back(path);
    }
    for (const auto& path : stale)
        fs::remove(path, error);
}

std::error_code randomName(std::string& name)
{
    std::array<unsigned char, kRandomLength> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        return lastError();
    name.clear();
    for (const unsigned char byte : bytes)
        name += kRandomAlphabet[byte % kRandomAlphabet.size()];
    return {};
}

struct Temporary
{
    FileDescriptor fd;
    std::string path;
};

// Like mkostemp, but created with the given mode, so that the umask applies
// as it does to any new file.
std::error_code createTemporary(const fs::path& target, mode_t mode, Temporary& temporary)
{
    const std::string base = (target.parent_path() / temporaryPrefix(target)).string();
    std::string random;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        if (const auto error = randomName(random))
            return error;
        temporary.path = base + random;
        temporary.fd.reset(::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (temporary.fd)
            return {};
        if (errno != EEXIST)
            return lastError();
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code setPermissions(int fd, const fs::path& target, const AtomicWriteOptions& options)
{
    if (options.ownerOnly)
        return ::fchmod(fd, kOwnerOnlyMode) == 0 ? std::error_code() : lastError();
    // A file the user made private stays private.
    struct stat existing
    {
    };
    // An executable gets its execute bits only once it is whole.
    const mode_t kept = options.executable ? kPermissionBits & ~kExecuteBits : kPermissionBits;
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & kept);
    return {};
}

// Lets whoever may read the file run it.
std::error_code makeExecutable(int fd)
{
    struct stat written
    {
    };
    if (::fstat(fd, &written) != 0)
        return lastError();
    const mode_t mode = written.st_mode & kPermissionBits;
    return ::fchmod(fd, mode | (mode & kReadBits) >> kReadToExecuteShift) == 0 ? std::error_code() : lastError();
}

// A hard link creates the target only where none is: link() never replaces.
std::error_code publish(const std::string& temporary, const fs::path& target, bool createOnly)
{
    const int result =
        createOnly ? ::link(temporary.c_str(), target.c_str()) : ::rename(temporary.c_str(), target.c_str());
    return result == 0 ? std::error_code() : lastError();
}

// Makes the new directory entry durable. The target is in place when this
// runs, so a directory that cannot be synced does not fail the write.
void syncDirectory(const fs::path& target)
{
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int FileDescriptor::release() noexcept
{
    return std::exchange(m_fd, -1);
}

void FileDescriptor::reset(int fd) noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

std::error_code FileDescriptor::close() noexcept
{
    if (m_fd < 0)
        return {};
    // Linux frees the descriptor even when close fails: it is never closed twice.
    return ::close(release()) == 0 ? std::error_code() : lastError();
}

std::error_code writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return lastError();
        // Nothing written and no error: going on would loop for ever.
        if (written == 0)
            return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(size_t(written));
    }
    return {};
}

std::error_code writeFileAtomically(const fs::path& target, std::string_view bytes, const AtomicWriteOptions& options,
                                    FileWriteStep* failedStep)
{
    FileWriteStep step = FileWriteStep::Create;
    const auto fail = [&](std::error_code error) {
        if (failedStep)
            *failedStep = step;
        return error;
    };

    removeStaleTemporaries(target);
    Temporary temporary;
    if (const auto error = createTemporary(target, options.ownerOnly ? kOwnerOnlyMode : kNewFileMode, temporary))
        return fail(error);
    // Whatever goes wrong, no temporary stays behind; after a link it goes too.
    ScopeGuard removeTemporary([&temporary] { ::unlink(temporary.path.c_str()); });

    step = FileWriteStep::Write;
    if (const auto error = setPermissions(temporary.fd.get(), target, options))
        return fail(error);
    if (const auto error = writeAll(temporary.fd.get(), bytes))
        return fail(error);
    if (options.executable) {
        if (const auto error = makeExecutable(temporary.fd.get()))
            return fail(error);
    }
    // The bytes must be on disk before the new name makes them the target.
    if (::fsync(temporary.fd.get()) != 0)
        return fail(lastError());
    step = FileWriteStep::Close;
    if (const auto error = temporary.fd.close())
        return fail(error);
    step = FileWriteStep::Publish;
    if (const auto error = publish(temporary.path, target, options.createOnly))
        return fail(error);
    if (!options.createOnly)
        removeTemporary.dismiss();
    syncDirectory(target);
    return {};
}

} // namespace posix
