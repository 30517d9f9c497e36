// Archives on libarchive: ZIP and RAR read from memory entry by entry, with
// every entry name confined, and ZIP written to memory.

#include "core/resources/resource_manager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include "core/app/logger.h"
#include "core/base/scope_guard.h"

namespace {

constexpr size_t kBlockSize = 8192;
// Downloaded archives come from servers: a small archive must not be able to
// expand into all of the machine's memory.
constexpr size_t kMaxArchiveEntrySize = 268'435'456;
// Room for four entries of the largest size. Both limits count bytes as they are unpacked, not the
// sizes the archive declares.
constexpr size_t kMaxArchiveTotalSize = 1'073'741'824;
constexpr std::string_view kMemoryArchiveLabel = "<memory>";

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;
using ArchiveEntryPtr = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

// libarchive converts entry names to the thread's character set, which is
// ASCII until someone sets a locale: UTF-8 names would come out unreadable.
// This thread reads names as UTF-8 until the returned guard goes.
auto readNamesAsUtf8()
{
    // Made once and kept for the life of the process. If the system lacks this locale the result
    // is null, the thread's locale stays as it was and the guard does nothing.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    const locale_t previous = utf8 ? uselocale(utf8) : locale_t(nullptr);
    // Callers hold the guard in a variable declared before their archive object, so that the
    // locale is restored only after the archive has been released.
    return ScopeGuard([previous] {
        if (previous)
            uselocale(previous);
    });
}

// Backslashes as "/" and leading "./" removed.
std::string cleanEntryName(std::string_view raw)
{
    std::string name(raw);
    // Comes first, so that ".\data\a.txt" also loses its prefix and becomes "data/a.txt". The
    // checks that follow look for "/" only and rely on this.
    std::replace(name.begin(), name.end(), '\\', '/');
    // What remains may begin with "/", as ".//a" gives "/a"; isUnsafeEntryName() then refuses it.
    while (name.size() > 1 && name.starts_with("./"))
        name.erase(0, 2);
    return name;
}

// Absolute, drive-rooted or climbing names are refused whatever the source
// folder and strip flag would make of them.
bool isUnsafeEntryName(const std::string& name)
{
    if (name.starts_with('/'))
        return true;
    const size_t firstEnd = name.find('/');
    const std::string_view first = std::string_view(name).substr(0, firstEnd);
    // Catches a drive as the first component, such as "C:" in "C:/a".
    if (first.size() == 2 && first[1] == ':')
        return true;
    size_t start = 0;
    // Compares whole components, so "a/../b" is refused while "a..b" passes. Without a further "/"
    // the end is capped at the size, and the next start lies beyond it and ends the loop.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (end - start == 2 && name.compare(start, 2, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Where a cleaned entry name lands under the destination, or empty when the
// entry is not taken.
std::string entryOutputPath(const std::string& name, std::string_view source, bool strip)
{
    std::string folder(source);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // A source of only slashes becomes empty and so means the whole archive.
    folder.erase(0, std::min(folder.find_first_not_of('/'), folder.size()));

    std::string candidate;
    if (folder.empty()) {
        candidate = name;
        // With no source folder, stripping drops the first component: "pack/data/a.txt" becomes
        // "data/a.txt". A name without a folder is kept.
        if (strip) {
            const size_t slash = candidate.find('/');
            if (slash != std::string::npos)
                candidate.erase(0, slash + 1);
        }
    } else {
        // A last component with an extension names one file; anything else a folder.
        if (!std::filesystem::path(folder).has_extension() && !folder.ends_with('/'))
            folder += '/';
        // The source may lie at any depth but must begin a component. For "data/" in
        // "mydata/x/data/a.txt" the hit inside "mydata" is passed over and the later one taken,
        // giving "a.txt" when stripped and "data/a.txt" otherwise.
        size_t at = name.find(folder);
        while (at != std::string::npos && at != 0 && name[at - 1] != '/')
            at = name.find(folder, at + 1);
        if (at == std::string::npos)
            return {};
        candidate = name.substr(strip ? at + folder.size() : at);
    }
    if (candidate.empty())
        return {};

    // Works on the text alone, without touching the disk: "data//./a.txt" becomes "data/a.txt".
    const std::string normal = std::filesystem::path(candidate).lexically_normal().generic_string();
    // Checked again although the full name has passed, because cutting can expose a new root:
    // "pack//a.txt" stripped of its first component is "/a.txt".
    if (normal.empty() || normal.starts_with('/') || normal == "." || normal == ".." || normal.starts_with("../") ||
        normal.ends_with('/'))
        return {};
    return normal;
}

// What the reader takes from an entry: its output path (empty: skipped).
using EntryPathFn = std::function<std::string(const std::string& cleanName)>;
// What is done with an entry's contents; false stops the walk as a failure.
using EntrySinkFn = std::function<bool(const std::string& path, std::string& contents)>;

// Reads a ZIP or RAR archive from memory entry by entry. Every failure is
// logged here; the result is false after one.
bool readArchive(std::string_view bytes, std::string_view label, bool downloaded, const EntryPathFn& outputPath,
                 const EntrySinkFn& sink)
{
    const auto utf8Names = readNamesAsUtf8();
    ArchivePtr reader(archive_read_new(), &archive_read_free);
    // The status codes grow more negative with severity, so the last test lets a mere warning
    // through and stops on real failures.
    if (!reader || archive_read_support_format_zip(reader.get()) != ARCHIVE_OK ||
        archive_read_support_format_rar(reader.get()) != ARCHIVE_OK ||
        archive_read_support_format_rar5(reader.get()) != ARCHIVE_OK ||
        archive_read_support_filter_all(reader.get()) < ARCHIVE_WARN) {
        g_logger.error("Unable to initialize archive reader for '{}'", label);
        return false;
    }
    // The reader works directly on the caller's bytes, which must stay alive and unchanged until
    // it is released.
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        const char* text = archive_error_string(reader.get());
        if (downloaded)
            g_logger.error("Unable to open downloaded archive '{}': {}", label, text ? text : "unknown error");
        else
            g_logger.error("Unable to open archive '{}': {}", label, text ? text : "unknown error");
        return false;
    }

    size_t total = 0;
    std::array<char, kBlockSize> block{};
    while (true) {
        archive_entry* entry = nullptr;
        // The entry belongs to the reader and is valid only until the next header is read. Moving
        // on also passes over any data left unread, so the branches below can simply continue.
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        // A warning still delivers a usable entry; anything worse ends the walk.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            const char* text = archive_error_string(reader.get());
            g_logger.error("Unable to read archive '{}': {}", label, text ? text : "unknown error");
            return false;
        }

        const char* utf8 = archive_entry_pathname_utf8(entry);
        // Falls back to the name in the thread's locale when there is no UTF-8 form.
        const char* stored = utf8 ? utf8 : archive_entry_pathname(entry);
        const std::string name = stored ? stored : "";
        if (name.empty()) {
            g_logger.warning("Skipping archive entry without a readable name in '{}'", label);
            continue;
        }
        // Some formats mark folders by type only, without a trailing slash.
        const auto type = archive_entry_filetype(entry);
        // Tested on the stored name, which may end in a backslash as well. Folders need no action
        // here, since only files are passed to the sink.
        if (name.ends_with('/') || name.ends_with('\\') || type == AE_IFDIR)
            continue;
        const std::string clean = cleanEntryName(name);
        if (isUnsafeEntryName(clean)) {
            g_logger.warning("Skipping unsafe archive entry '{}' in '{}'", name, label);
            continue;
        }
        // Links would otherwise become empty files, or point anywhere.
        if ((type != 0 && type != AE_IFREG) || archive_entry_hardlink(entry)) {
            g_logger.warning("Skipping archive entry '{}' in '{}': not a regular file", name, label);
            continue;
        }
        // Decided before any data is read, so an entry that is not wanted takes up no buffer and
        // does not count toward the total.
        const std::string path = outputPath(clean);
        if (path.empty())
            continue;

        // Gathered completely before the sink sees it, so a damaged or oversized entry is never
        // delivered in part. Entries delivered earlier are not taken back; that is left to the
        // caller.
        std::string contents;
        while (true) {
            const la_ssize_t read = archive_read_data(reader.get(), block.data(), block.size());
            if (read == 0)
                break;
            if (read < 0) {
                const char* text = archive_error_string(reader.get());
                g_logger.error("Unable to read archive entry '{}' from '{}': {}", name, label,
                               text ? text : "unknown error");
                return false;
            }
            const auto count = size_t(read);
            // Checked before appending, so the buffer never holds more than the limit; an entry of
            // exactly that size passes.
            if (contents.size() + count > kMaxArchiveEntrySize) {
                g_logger.error("Archive entry '{}' in '{}' exceeds the size limit ({} bytes)", name, label,
                               kMaxArchiveEntrySize);
                return false;
            }
            // The total runs over all the entries taken, which stops an archive of many entries
            // that are each within their own limit.
            if (total + count > kMaxArchiveTotalSize) {
                g_logger.error("Archive '{}' exceeds the total size limit ({} bytes)", label, kMaxArchiveTotalSize);
                return false;
            }
            total += count;
            contents.append(block.data(), count);
        }
        // The sink may move the contents away, since each entry starts with a new string.
        if (!sink(path, contents))
            return false;
    }
}

la_ssize_t appendArchiveBytes(archive*, void* target, const void* data, size_t size)
{
    // The target is the string that createArchive() passes when opening the writer. Returning the
    // full size tells libarchive that everything was taken.
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
    return la_ssize_t(size);
}

} // namespace

bool ResourceManager::extractDownloadedArchive(const std::string& downloadPath, const std::string& destinationDir,
                                               const std::string& sourcePath, bool stripSourcePath)
{
    // Held until the function returns, because the reader uses these bytes in place.
    const auto download = getDownloadedFile(downloadPath);
    if (!download) {
        g_logger.error("Cannot find downloaded archive '{}'", downloadPath);
        return false;
    }
    if (download->empty()) {
        g_logger.error("Downloaded archive '{}' is empty", downloadPath);
        return false;
    }

    std::string destination = normalizeVirtualPath(destinationDir);
    // "mods" becomes "mods/", so "a.txt" lands at "mods/a.txt". An empty destination stays empty,
    // as a lone "/" would change the path.
    if (!destination.empty() && !destination.ends_with('/'))
        destination += '/';

    // An archive from which nothing was written is a failure too.
    bool wrote = false;
    const bool read = readArchive(
        *download, downloadPath, true,
        [&](const std::string& name) { return entryOutputPath(name, sourcePath, stripSourcePath); },
        [&](const std::string& path, std::string& contents) {
            // The size fits 32 bits because readArchive() caps an entry at 268,435,456 bytes. A
            // failed write returns false and ends the walk, leaving the files written before it in
            // place.
            wrote = writeFileBuffer(destination + path, reinterpret_cast<const uint8_t*>(contents.data()),
                                    uint32_t(contents.size()), true);
            return wrote;
        });
    // As the first failed write stops the walk, both being true means that at least one entry was
    // taken and every one taken was written.
    return read && wrote;
}

bool ResourceManager::extractDownloadedZip(const std::string& downloadPath, const std::string& destinationDir,
                                           const std::string& sourcePath, bool stripSourcePath)
{
    // Nothing here is limited to ZIP; RAR downloads are accepted the same way.
    return extractDownloadedArchive(downloadPath, destinationDir, sourcePath, stripSourcePath);
}

bool ResourceManager::extractDownloadedArchiveToWorkDir(const std::string& downloadPath,
                                                        const std::string& destinationDir,
                                                        const std::string& sourcePath, bool stripSourcePath)
{
    return writeInWorkDir(
        [&] { return extractDownloadedArchive(downloadPath, destinationDir, sourcePath, stripSourcePath); });
}

std::string ResourceManager::createArchive(const std::map<std::string, std::string>& files)
{
    // Declared first: the writer may still append while it is released.
    std::string bytes;
    const auto utf8Names = readNamesAsUtf8();
    ArchivePtr writer(archive_write_new(), &archive_write_free);
    // Names are stored as UTF-8 whatever the locale; no padding after the end.
    if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
        archive_write_set_options(writer.get(), "hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
        archive_write_open2(writer.get(), &bytes, nullptr, &appendArchiveBytes, nullptr, nullptr) != ARCHIVE_OK) {
        // Without a writer there is no object to ask for an error text.
        const char* text = writer ? archive_error_string(writer.get()) : nullptr;
        g_logger.error("Unable to create archive: {}", text ? text : "unknown error");
        return {};
    }

    // The map supplies unique names in sorted order, which is also the order of the entries in the
    // archive.
    for (const auto& [name, contents] : files) {
        ArchiveEntryPtr entry(archive_entry_new(), &archive_entry_free);
        if (!entry) {
            g_logger.error("Unable to create archive: out of memory");
            return {};
        }
        archive_entry_set_pathname_utf8(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The size belongs to the entry's header, so it is set before the header is written.
        archive_entry_set_size(entry.get(), la_int64_t(contents.size()));
        // The name is tested before the header goes out. c_str() ends at the first null character,
        // so a name containing one would be stored cut short. In that case libarchive has no error
        // to report and the fallback text is logged. A short write counts as a failure; empty
        // contents match at 0 bytes.
        if (name.empty() || name.find('\0') != std::string::npos ||
            archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(writer.get(), contents.data(), contents.size()) != la_ssize_t(contents.size())) {
            const char* text = archive_error_string(writer.get());
            g_logger.error("Unable to add '{}' to archive: {}", name, text ? text : "invalid file name");
            return {};
        }
    }
    // Closing writes the ZIP's central directory, so the bytes are not a complete archive before
    // this succeeds. It is called explicitly because the result of the release is not looked at.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        const char* text = archive_error_string(writer.get());
        g_logger.error("Unable to create archive: {}", text ? text : "unknown error");
        return {};
    }
    return bytes;
}

std::map<std::string, std::string> ResourceManager::decompressArchive(std::string_view archiveBytes)
{
    std::map<std::string, std::string> files;
    if (archiveBytes.empty()) {
        g_logger.error("Unable to open archive '{}': no data", kMemoryArchiveLabel);
        return files;
    }
    // With no source folder and no stripping, the entries keep their full cleaned paths.
    const bool read = readArchive(
        archiveBytes, kMemoryArchiveLabel, false,
        [](const std::string& name) { return entryOutputPath(name, {}, false); },
        [&](const std::string& path, std::string& contents) {
            // If two entries end up with the same path, such as "./a.txt" and "a.txt", the later
            // one replaces the earlier.
            files[path] = std::move(contents);
            return true;
        });
    // All or nothing: entries read before a failure are dropped. An empty result therefore means
    // either a failure, which has been logged, or an archive with no entry to take.
    if (!read)
        files.clear();
    return files;
}
