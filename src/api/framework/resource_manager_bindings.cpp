// g_resources: the virtual file system, downloads, archives and self-update.
// Every name a script passes goes through the file system's own rules: reads
// through the search paths, writes confined to the write directory (or, for
// the "ToWorkDir" forms, the work directory).

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/resources/resource_manager.h"

namespace api {

namespace {

// Binds the names that set up and inspect where files are found: search paths, the write, work and
// user directories, and directory listings. They share one ResourceManager, so a script that
// changes the write directory or a search path changes how later file calls from other scripts
// resolve as well.
void bindDirectories(const std::string& table, ResourceManager* resources)
{
    bindSingleton(table, "addSearchPath", &ResourceManager::addSearchPath, resources);
    bindSingleton(table, "setupUserWriteDir", &ResourceManager::setupUserWriteDir, resources);
    bindSingleton(table, "setWriteDir", &ResourceManager::setWriteDir, resources);
    bindSingleton(table, "searchAndAddPackages", &ResourceManager::searchAndAddPackages, resources);
    bindSingleton(table, "removeSearchPath", &ResourceManager::removeSearchPath, resources);
    // g_platform has a fileExists too. The tables are separate, so the names do not clash, but
    // this one asks the virtual file system while the other asks about real files.
    bindSingleton(table, "fileExists", &ResourceManager::fileExists, resources);
    bindSingleton(table, "fileExistsInWorkDir", &ResourceManager::fileExistsInWorkDir, resources);
    bindSingleton(table, "directoryExists", &ResourceManager::directoryExists, resources);
    bindSingleton(table, "getRealDir", &ResourceManager::getRealDir, resources);
    bindSingleton(table, "getWorkDir", &ResourceManager::getWorkDir, resources);
    bindSingleton(table, "getUserDir", &ResourceManager::getUserDir, resources);
    bindSingleton(table, "getWriteDir", &ResourceManager::getWriteDir, resources);
    bindSingleton(table, "getSearchPaths", &ResourceManager::getSearchPaths, resources);
    bindSingleton(table, "getRealPath", &ResourceManager::getRealPath, resources);
    bindSingleton(table, "listDirectoryFiles", &ResourceManager::listDirectoryFiles, resources);
    bindSingleton(table, "getDirectoryFiles", &ResourceManager::getDirectoryFiles, resources);
}

// Binds reading, writing and deleting of files, along with name helpers and checksums. Entries
// whose names mention the work directory are separate members, not a flag on the plain ones, so a
// new operation meant for both places needs two lines.
void bindFiles(const std::string& table, ResourceManager* resources)
{
    bindSingleton(table, "readFileContents", &ResourceManager::readFileContents, resources);
    bindSingleton(table, "readFileContentsFromWorkDir", &ResourceManager::readFileContentsFromWorkDir, resources);
    bindSingleton(table, "writeFileContents", &ResourceManager::writeFileContents, resources);
    // These three are static members that work without a ResourceManager object, so they are bound
    // with no instance. If one of them came to need the object's state, its line would have to
    // change to bindSingleton.
    bindStatic(table, "guessFilePath", &ResourceManager::guessFilePath);
    bindStatic(table, "isFileType", &ResourceManager::isFileType);
    bindStatic(table, "getFileName", &ResourceManager::getFileName);
    bindSingleton(table, "getFileTime", &ResourceManager::getFileTime, resources);
    bindSingleton(table, "makeDir", &ResourceManager::makeDir, resources);
    bindSingleton(table, "deleteFile", &ResourceManager::deleteFile, resources);
    bindSingleton(table, "resolvePath", &ResourceManager::resolvePath, resources);
    bindSingleton(table, "fileChecksum", &ResourceManager::fileChecksum, resources);
    bindSingleton(table, "fileSha256", &ResourceManager::fileSha256, resources);
    bindSingleton(table, "fileSha256InWorkDir", &ResourceManager::fileSha256InWorkDir, resources);
}

// Binds what handles downloaded data, archives and the program's own update. Most entries name the
// member directly, while the two update calls go through small lambdas that return nothing.
// updateFiles takes a std::set, so a file name listed twice by a script is handled once, and the
// order of the script's list is not kept.
void bindDownloads(const std::string& table, ResourceManager* resources)
{
    bindSingleton(table, "writeDownloadedFile", &ResourceManager::writeDownloadedFile, resources);
    bindSingleton(table, "writeDownloadedFileToWorkDir", &ResourceManager::writeDownloadedFileToWorkDir, resources);
    bindSingleton(table, "extractDownloadedArchive", &ResourceManager::extractDownloadedArchive, resources);
    bindSingleton(table, "extractDownloadedArchiveToWorkDir", &ResourceManager::extractDownloadedArchiveToWorkDir,
                  resources);
    bindSingleton(table, "extractDownloadedZip", &ResourceManager::extractDownloadedZip, resources);
    bindSingleton(table, "writeFileContentsToWorkDir", &ResourceManager::writeFileContentsToWorkDir, resources);
    bindSingleton(table, "filesChecksums", &ResourceManager::filesChecksums, resources);
    bindSingleton(table, "selfChecksum", &ResourceManager::selfChecksum, resources);
    // Both report failures in the log; scripts get no result.
    bindStatic(table, "updateFiles", [](const std::set<std::string>& names) { g_resources.updateFiles(names); });
    bindStatic(table, "updateExecutable", [](const std::string& name) { g_resources.updateExecutable(name); });
    bindSingleton(table, "createArchive", &ResourceManager::createArchive, resources);
    bindSingleton(table, "decompressArchive", &ResourceManager::decompressArchive, resources);
}

} // namespace

// Registers g_resources once and has three helpers fill it, split by subject to keep each list
// readable. Registration comes first because the helpers are given just the table's name. All
// three write to one table, so a script name must be unique across them, not just within its own
// helper.
void bindResourceManager()
{
    const std::string table = "g_resources";
    registerSingleton(table);
    bindDirectories(table, &g_resources);
    bindFiles(table, &g_resources);
    bindDownloads(table, &g_resources);
}

} // namespace api
