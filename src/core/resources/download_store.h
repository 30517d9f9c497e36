#pragma once

#include <memory>
#include <string>
#include <string_view>

// Where the file layer finds finished downloads. The network service keeps
// the downloads a script asked for and registers its store here while it
// exists; without one, "/downloads/..." names are looked up on disk only.
class DownloadStore
{
public:
    virtual ~DownloadStore() = default;

    // The received bytes of the download stored under the path (one leading
    // "/" removed, the rest compared exactly), or null.
    virtual std::shared_ptr<const std::string> findDownload(std::string_view path) = 0;
    // As findDownload, but only a download that may replace the program's
    // own files: one that came over https (plain http only from this machine,
    // for tests). A store that cannot tell trusts nothing.
    virtual std::shared_ptr<const std::string> findTrustedDownload(std::string_view) { return nullptr; }

    // The key a path is stored and found under: the path less one leading "/".
    static std::string_view keyOf(std::string_view path)
    {
        if (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        return path;
    }
};

extern DownloadStore* g_downloadStore;
