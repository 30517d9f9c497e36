#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "core/resources/download_store.h"

// A download store of the tests' own, standing in for the network service's:
// registered while it lives, the one it replaced put back afterwards.
class RegisteredDownloadStore : public DownloadStore
{
public:
    RegisteredDownloadStore() : m_previous(g_downloadStore) { g_downloadStore = this; }
    ~RegisteredDownloadStore() override { g_downloadStore = m_previous; }
    RegisteredDownloadStore(const RegisteredDownloadStore&) = delete;
    RegisteredDownloadStore& operator=(const RegisteredDownloadStore&) = delete;

private:
    DownloadStore* m_previous;
};

// Downloads kept in memory.
class MemoryDownloadStore final : public RegisteredDownloadStore
{
public:
    // `trusted`: as if it came over https.
    void store(std::string_view path, std::string bytes, bool trusted = true)
    {
        const std::string key(keyOf(path));
        m_downloads[key] = std::make_shared<const std::string>(std::move(bytes));
        if (trusted)
            m_trusted.insert(key);
        else
            m_trusted.erase(key);
    }

    std::shared_ptr<const std::string> findDownload(std::string_view path) override
    {
        const auto it = m_downloads.find(std::string(keyOf(path)));
        return it != m_downloads.end() ? it->second : nullptr;
    }

    std::shared_ptr<const std::string> findTrustedDownload(std::string_view path) override
    {
        return m_trusted.contains(std::string(keyOf(path))) ? findDownload(path) : nullptr;
    }

private:
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> m_downloads;
    std::set<std::string, std::less<>> m_trusted;
};
