#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// The record of one HTTP operation. The layers below the network service read
// only the received data of finished downloads.
struct HttpResult
{
    std::string url;
    int operationId = 0;
    std::string response;
};

using HttpResultPtr = std::shared_ptr<HttpResult>;

// The part of the HTTP service that the file layer uses: the store of finished
// downloads, keyed by the path the script chose. The service fills it when a
// download completes; entries stay until the service ends.
class Http
{
public:
    // The download stored under the path (one leading "/" removed), or null.
    HttpResultPtr getFile(std::string_view path)
    {
        if (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        std::lock_guard lock(m_mutex);
        const auto it = m_downloads.find(std::string(path));
        return it != m_downloads.end() ? it->second : nullptr;
    }

    // Stores a finished download; a later download to the same key replaces it.
    void storeDownload(std::string_view path, HttpResultPtr result)
    {
        if (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        std::lock_guard lock(m_mutex);
        m_downloads[std::string(path)] = std::move(result);
    }

    void clearDownloads()
    {
        std::lock_guard lock(m_mutex);
        m_downloads.clear();
    }

private:
    std::unordered_map<std::string, HttpResultPtr> m_downloads;
    std::mutex m_mutex;
};

inline Http g_http;
