// The pure path rules of the virtual file system: no file is touched here.

#include "core/resources/resource_manager.h"

#include <algorithm>

#include "core/app/seams/pre_drawing.h"
#include "core/app/seams/script_context.h"
#include "core/stdext/string.h"

// Only leading slashes go: a ".." or a doubled slash further in is kept, so the result may still
// climb. A path of nothing but slashes becomes empty.
std::string normalizeVirtualPath(std::string_view path)
{
    std::string normalized(path);
    stdext::replace_all(normalized, "\\", "/");
    const size_t first = normalized.find_first_not_of('/');
    normalized.erase(0, first == std::string::npos ? normalized.size() : first);
    return normalized;
}

std::filesystem::path safeRelativePath(std::string_view path)
{
    const std::string normalized = normalizeVirtualPath(path);
    if (normalized.find('\0') != std::string::npos)
        return {};
    // Folding leaves a ".." only at the front, so checking the start of the text is enough:
    // "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and is refused.
    const std::filesystem::path folded = std::filesystem::path(normalized).lexically_normal();
    const std::string text = folded.generic_string();
    if (text.empty() || folded.has_root_name() || folded.has_root_directory() || text == "." || text == ".." ||
        text.starts_with("../"))
        return {};
    // A drive-style first component ("C:") would name another root elsewhere.
    const std::string first = text.substr(0, text.find('/'));
    if (first.size() == 2 && first[1] == ':')
        return {};
    return folded;
}

// Nothing is folded first, so "a/../b" is refused though it would end inside, while "..a" passes.
// A leading slash or a backslash is not looked for here; isUpdateName adds both checks.
bool isConfinedWriteName(std::string_view name)
{
    if (name.empty() || name.back() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::filesystem::path confinedRealPath(std::string_view path, const std::filesystem::path& directory)
{
    // The explicit length 2 keeps the NUL in the searched set; a plain literal would end at it.
    if (directory.empty() || path.empty() || path.find_first_of(std::string_view("\0\\", 2)) != std::string_view::npos)
        return {};
    std::filesystem::path target(path);
    if (target.is_relative()) {
        const std::filesystem::path relative = safeRelativePath(path);
        if (relative.empty())
            return {};
        target = directory / relative;
    }
    std::error_code targetError;
    std::error_code directoryError;
    const std::filesystem::path real = std::filesystem::weakly_canonical(target, targetError);
    const std::filesystem::path realDirectory = std::filesystem::weakly_canonical(directory, directoryError);
    if (targetError || directoryError)
        return {};
    // Comparing whole components, not a text prefix, matters: against "/work", "/work/a" gives
    // "a", but "/work2/a" gives "../work2/a" and is refused.
    const std::string inside = real.lexically_relative(realDirectory).generic_string();
    if (inside.empty() || inside == "." || inside == ".." || inside.starts_with("../"))
        return {};
    return real;
}

std::string ResourceManager::resolvePath(std::string_view path)
{
    if (path.starts_with('/'))
        return std::string(path);

    std::string resolved;
    if (isPreDrawingThread()) {
        resolved = "/" + std::string(path);
    } else {
        const std::string scriptDir = g_scriptContext ? g_scriptContext->getCurrentSourcePath(0) : std::string();
        resolved = "/" + scriptDir + "/" + std::string(path);
    }
    // An empty script directory, or one with its own leading slash, doubles the separator: "/" +
    // "" + "/" + "a" is "//a" and becomes "/a".
    stdext::replace_all(resolved, "//", "/");
    return resolved;
}

std::string ResourceManager::getFileName(std::string_view path)
{
    const size_t separator = path.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

bool ResourceManager::isFileType(std::string_view filename, std::string_view type)
{
    // The type comes without its dot, and case counts. For "x.png" and "png" the dot must stand at
    // 5 - 3 - 1 = 1; the size test keeps that index from wrapping.
    return filename.size() > type.size() && filename.ends_with(type) &&
           filename[filename.size() - type.size() - 1] == '.';
}

std::string ResourceManager::guessFilePath(const std::string& filename, const std::string& type)
{
    return isFileType(filename, type) ? filename : filename + "." + type;
}
