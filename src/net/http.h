#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/resources/download_store.h"

// The record of one HTTP operation. The layers below the network service read
// only the received data of finished downloads.
struct HttpResult
{
    std::string url;
    int operationId = 0;
    std::string response;
};

using HttpResultPtr = std::shared_ptr<HttpResult>;

// The part of the HTTP service that exists so far: the store of finished
// downloads, keyed by the path the script chose. The service fills it when a
// download completes; entries stay until the service ends. It is the file
// layer's download store while it exists.
class Http final : public DownloadStore
{
public:
    Http();
    ~Http() override;
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // The download stored under the path (one leading "/" removed), or null.
    HttpResultPtr getFile(std::string_view path);
    // Stores a finished download; a later download to the same key replaces it.
    void storeDownload(std::string_view path, HttpResultPtr result);
    void clearDownloads();

    std::shared_ptr<const std::string> findDownload(std::string_view path) override;

private:
    std::unordered_map<std::string, HttpResultPtr> m_downloads;
    std::mutex m_mutex;
};

extern Http g_http;
