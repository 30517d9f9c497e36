#pragma once

#include <map>
#include <memory>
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
    void store(std::string_view path, std::string bytes)
    {
        m_downloads[std::string(keyOf(path))] = std::make_shared<const std::string>(std::move(bytes));
    }

    std::shared_ptr<const std::string> findDownload(std::string_view path) override
    {
        const auto it = m_downloads.find(std::string(keyOf(path)));
        return it != m_downloads.end() ? it->second : nullptr;
    }

private:
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> m_downloads;
};
