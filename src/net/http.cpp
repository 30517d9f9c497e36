#include "net/http.h"

Http::Http()
{
    g_downloadStore = this;
}

Http::~Http()
{
    if (g_downloadStore == this)
        g_downloadStore = nullptr;
}

HttpResultPtr Http::getFile(std::string_view path)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_downloads.find(std::string(keyOf(path)));
    return it != m_downloads.end() ? it->second : nullptr;
}

void Http::storeDownload(std::string_view path, HttpResultPtr result)
{
    std::lock_guard lock(m_mutex);
    m_downloads[std::string(keyOf(path))] = std::move(result);
}

void Http::clearDownloads()
{
    std::lock_guard lock(m_mutex);
    m_downloads.clear();
}

std::shared_ptr<const std::string> Http::findDownload(std::string_view path)
{
    HttpResultPtr result = getFile(path);
    if (!result)
        return nullptr;
    // Shares the record's ownership; the bytes live as long as the caller holds them.
    return std::shared_ptr<const std::string>(result, &result->response);
}
