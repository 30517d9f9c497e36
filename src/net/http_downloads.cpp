// The service's download store: finished downloads by key, the oldest dropped
// when the store would pass its cap.

#include <algorithm>
#include <vector>

#include "core/app/logger.h"
#include "net/http.h"
#include "net/http_url.h"

namespace {

// Bytes that may replace the program's own files came over https; plain
// http is taken only from this machine, where the tests serve it.
bool isTrustedSource(const std::string& url)
{
    // An address that does not parse is rejected. The loopback condition applies to http alone;
    // https is accepted from any host.
    const auto parsed = parseHttpUrl(url);
    return parsed && (parsed->scheme == "https" || (parsed->scheme == "http" && parsed->isLoopback()));
}

} // namespace

HttpResultPtr Http::getFile(std::string_view path)
{
    std::lock_guard lock(m_mutex);
    // Lookups go through keyOf just as storing does, so "/a/b" and "a/b" name the same entry.
    const auto it = m_downloads.find(std::string(keyOf(path)));
    return it != m_downloads.end() ? it->second : nullptr;
}

// Keeps m_downloads, m_downloadOrder and m_downloadBytes in step under one lock. Sizes are
// subtracted later from response.size(), so a stored record's response must not change.
bool Http::storeDownload(std::string_view path, HttpResultPtr result)
{
    const std::string key(keyOf(path));
    const size_t bytes = result->response.size();
    std::vector<std::pair<std::string, size_t>> dropped;
    {
        std::lock_guard lock(m_mutex);
        // Tested before anything is removed, so an oversized download leaves the older entry under
        // its key intact.
        if (bytes > m_downloadCap) {
            g_logger.error("Download '{}' of {} bytes is larger than the download store ({} bytes)", key, bytes,
                           m_downloadCap);
            return false;
        }
        // The replaced entry goes first, so its bytes do not push out others, and the key rejoins
        // the queue as the newest.
        if (const auto it = m_downloads.find(key); it != m_downloads.end()) {
            m_downloadBytes -= it->second->response.size();
            m_downloads.erase(it);
            std::erase(m_downloadOrder, key);
        }
        // With a cap of 100, entries of 40 and 50 and a new one of 30, the total of 120 drops the
        // 40 and stops at 80.
        while (m_downloadBytes + bytes > m_downloadCap && !m_downloadOrder.empty()) {
            const std::string oldest = std::move(m_downloadOrder.front());
            m_downloadOrder.pop_front();
            const auto it = m_downloads.find(oldest);
            // Dereferenced without a check because each queued key has its entry in the map.
            dropped.emplace_back(oldest, it->second->response.size());
            m_downloadBytes -= it->second->response.size();
            m_downloads.erase(it);
        }
        m_downloads[key] = std::move(result);
        m_downloadOrder.push_back(key);
        m_downloadBytes += bytes;
    }
    // Logged after the lock is released, so other threads need not wait for the logger.
    for (const auto& [name, size] : dropped)
        g_logger.info("Download store full: dropped '{}' ({} bytes)", name, size);
    return true;
}

bool Http::removeDownload(std::string_view path)
{
    const std::string key(keyOf(path));
    std::lock_guard lock(m_mutex);
    const auto it = m_downloads.find(key);
    if (it == m_downloads.end())
        return false;
    // The size has to be read before the erase, which invalidates the iterator.
    m_downloadBytes -= it->second->response.size();
    m_downloads.erase(it);
    std::erase(m_downloadOrder, key);
    return true;
}

void Http::clearDownloads()
{
    std::lock_guard lock(m_mutex);
    // A caller still holding a pointer from findDownload keeps its bytes; only the store lets go
    // of them.
    m_downloads.clear();
    m_downloadOrder.clear();
    m_downloadBytes = 0;
}

std::shared_ptr<const std::string> Http::findDownload(std::string_view path)
{
    HttpResultPtr result = getFile(path);
    if (!result)
        return nullptr;
    // Shares the record's ownership; the bytes live as long as the caller holds them.
    return std::shared_ptr<const std::string>(result, &result->response);
}

std::shared_ptr<const std::string> Http::findTrustedDownload(std::string_view path)
{
    HttpResultPtr result = getFile(path);
    // Judged by the final address, not the requested one, so an https download redirected to plain
    // http on another host yields null, just like a missing entry.
    if (!result || !isTrustedSource(result->finalUrl))
        return nullptr;
    return std::shared_ptr<const std::string>(result, &result->response);
}
