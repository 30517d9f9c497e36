/*
 * Checks that bytes stored in g_http come back through both the file layer's getDownloadedFile and
 * findDownload, and stay valid once their entry is gone. The tests share that one global store, so
 * teardown empties it after each.
 */
#include "net/http.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/resources/resource_manager.h"

namespace {

std::shared_ptr<HttpResult> download(std::string bytes)
{
    auto result = std::make_shared<HttpResult>();
    result->response = std::move(bytes);
    return result;
}

class HttpDownloadStoreTest : public ::testing::Test
{
protected:
    void TearDown() override { g_http.clearDownloads(); }
};

TEST_F(HttpDownloadStoreTest, ServesTheFileLayerWhileItExists)
{
    EXPECT_EQ(g_downloadStore, &g_http);
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after four bytes.
    const std::string bytes("\x89PNG\0rest", 9);
    g_http.storeDownload("/maps/a.png", download(bytes));

    // The file layer asks by the name under "/downloads/".
    const auto found = getDownloadedFile("/downloads/maps/a.png");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, bytes);
    EXPECT_EQ(getDownloadedFile("/downloads/maps/b.png"), nullptr);
}

TEST_F(HttpDownloadStoreTest, KeysLoseOneLeadingSlashAndAreOtherwiseExact)
{
    // Only the first slash goes, so this is kept as "/a.txt" and does not collide with "a.txt"
    // below.
    g_http.storeDownload("//a.txt", download("two slashes"));
    g_http.storeDownload("a.txt", download("plain"));

    EXPECT_EQ(*g_http.findDownload("/a.txt"), "plain");
    EXPECT_EQ(*g_http.findDownload("a.txt"), "plain");
    EXPECT_EQ(*g_http.findDownload("//a.txt"), "two slashes");
    EXPECT_EQ(g_http.findDownload("A.txt"), nullptr);
}

TEST_F(HttpDownloadStoreTest, BytesOutliveTheStoreEntry)
{
    g_http.storeDownload("x", download("kept"));
    const auto held = g_http.findDownload("x");
    // Neither replacing the entry nor clearing the store may touch the bytes that held refers to.
    g_http.storeDownload("x", download("replaced"));
    g_http.clearDownloads();
    EXPECT_EQ(*held, "kept");
}

} // namespace
