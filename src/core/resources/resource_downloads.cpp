// Downloaded files: the store's bytes, their .xz/.lzma decoding, and writing
// them out.

#include "core/resources/resource_manager.h"

#include <array>
#include <cstdint>
#include <memory>

#include <lzma.h>

#include "core/app/logger.h"
#include "core/resources/download_store.h"

namespace {

constexpr size_t kBlockSize = 8192;

} // namespace

std::shared_ptr<const std::string> findDownload(std::string_view key)
{
    return g_downloadStore ? g_downloadStore->findDownload(key) : nullptr;
}

std::shared_ptr<const std::string> findTrustedDownload(std::string_view key)
{
    return g_downloadStore ? g_downloadStore->findTrustedDownload(key) : nullptr;
}

// "/downloads/a.bin", "downloads\a.bin" and plain "a.bin" all look up the key "a.bin", because
// normalizing turns backslashes round and drops leading slashes before the prefix is compared.
std::shared_ptr<const std::string> getDownloadedFile(std::string_view path)
{
    constexpr std::string_view prefix = "downloads/";
    std::string key = normalizeVirtualPath(path);
    if (key.starts_with(prefix))
        key.erase(0, prefix.size());
    return findDownload(key);
}

bool decompressLzmaData(std::string_view input, std::string& output)
{
    output.clear();
    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_auto_decoder(&stream, UINT64_MAX, 0);
    if (init != LZMA_OK) {
        g_logger.error("Unable to initialize LZMA decoder: {}", int(init));
        return false;
    }
    // Hands the decoder's memory back on each return below, and also when append() throws.
    const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> release(&stream, &lzma_end);

    stream.next_in = reinterpret_cast<const uint8_t*>(input.data());
    stream.avail_in = input.size();
    std::array<uint8_t, kBlockSize> block{};
    while (true) {
        stream.next_out = block.data();
        stream.avail_out = block.size();
        // The whole input is there from the start, hence LZMA_FINISH: a truncated stream then ends
        // in an error status instead of waiting for more bytes.
        const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
        if (status != LZMA_OK && status != LZMA_STREAM_END) {
            g_logger.error("LZMA decompression failed: {}", int(status));
            std::string().swap(output);
            return false;
        }
        const size_t produced = block.size() - stream.avail_out;
        // The output stays within the limit after each append, so the subtraction cannot wrap;
        // landing exactly on the limit is allowed.
        if (produced > ResourceManager::kMaxLzmaOutput - output.size()) {
            g_logger.error("LZMA decompression output exceeded limit ({} bytes)", ResourceManager::kMaxLzmaOutput);
            // Swapping with an empty string frees the partial output, where clear() may keep its
            // memory.
            std::string().swap(output);
            return false;
        }
        // Append before testing for the end, since the last call can deliver bytes too: 20000
        // decoded bytes arrive as 8192, 8192 and 3616, the last together with LZMA_STREAM_END.
        output.append(reinterpret_cast<const char*>(block.data()), produced);
        if (status == LZMA_STREAM_END)
            return true;
    }
}

bool ResourceManager::writeDownloadedFile(const std::string& downloadPath, const std::string& destination, bool lzma)
{
    const auto download = getDownloadedFile(downloadPath);
    if (!download) {
        g_logger.error("Cannot find downloaded file '{}'", downloadPath);
        return false;
    }

    std::string decoded;
    if (lzma && !decompressLzmaData(*download, decoded))
        return false;
    // A reference, so plain downloads are not copied; the shared pointer above keeps their bytes
    // alive until the write is done.
    const std::string& data = lzma ? decoded : *download;
    // Cutting the file to what the write count holds would store a corrupt file.
    if (data.size() > UINT32_MAX) {
        g_logger.error("Downloaded file '{}' is too large to write", downloadPath);
        return false;
    }
    return writeFileBuffer(normalizeVirtualPath(destination), reinterpret_cast<const uint8_t*>(data.data()),
                           uint32_t(data.size()), true);
}

bool ResourceManager::writeDownloadedFileToWorkDir(const std::string& downloadPath, const std::string& destination,
                                                   bool lzma)
{
    // The redirect works because writeFileBuffer, at the end of this call, asks writeTargetDir for
    // its directory on this same thread.
    return writeInWorkDir([&] { return writeDownloadedFile(downloadPath, destination, lzma); });
}
