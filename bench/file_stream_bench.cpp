// Reading a 64 MiB file through FileStream beside raw PhysFS reads of the
// same file in the same block size.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <physfs.h>

#include "core/resources/file_stream.h"

namespace {

constexpr uint32_t kFileSize = 64u << 20;
constexpr uint32_t kBlockSize = 64u << 10;
const char* const kFileName = "bench.bin";

// Writes the file once into a temporary directory mounted at PhysFS's root;
// the directory goes when the program ends.
class BenchFile
{
public:
    BenchFile()
    {
        if (!PHYSFS_isInit())
            PHYSFS_init(nullptr);
        std::string pattern = (std::filesystem::temp_directory_path() / "file-stream-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_dir = pattern;
        std::vector<uint32_t> words(kFileSize / 4);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = uint32_t(i * 2654435761u);
        std::ofstream(m_dir / kFileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), std::streamsize(kFileSize));
        if (!PHYSFS_mount(m_dir.c_str(), nullptr, 0))
            std::abort();
    }

    ~BenchFile()
    {
        PHYSFS_unmount(m_dir.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    static void ensure() { static BenchFile file; }

private:
    std::filesystem::path m_dir;
};

FileStreamPtr openStream()
{
    return std::make_shared<FileStream>(kFileName, PHYSFS_openRead(kFileName), false);
}

void BM_FileStreamReadBlocks(benchmark::State& state)
{
    BenchFile::ensure();
    std::vector<uint8_t> block(kBlockSize);
    for (auto _ : state) {
        auto stream = openStream();
        while (stream->read(block.data(), kBlockSize, 1) == 1)
            benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileStreamReadBlocks)->Unit(benchmark::kMillisecond);

// Reference: PHYSFS_readBytes of the same blocks on a bare handle.
void BM_FileStreamReadBlocks_RawPhysFs(benchmark::State& state)
{
    BenchFile::ensure();
    std::vector<uint8_t> block(kBlockSize);
    for (auto _ : state) {
        PHYSFS_File* handle = PHYSFS_openRead(kFileName);
        while (PHYSFS_readBytes(handle, block.data(), kBlockSize) == kBlockSize)
            benchmark::DoNotOptimize(block.data());
        PHYSFS_close(handle);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileStreamReadBlocks_RawPhysFs)->Unit(benchmark::kMillisecond);

// The usual reader's first step: the whole file into memory with cache().
void BM_FileStreamCache(benchmark::State& state)
{
    BenchFile::ensure();
    for (auto _ : state) {
        auto stream = openStream();
        stream->cache();
        benchmark::DoNotOptimize(stream->size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileStreamCache)->Unit(benchmark::kMillisecond);

// Reference: one raw PhysFS read of the whole file into a buffer of its length.
void BM_FileStreamCache_RawPhysFs(benchmark::State& state)
{
    BenchFile::ensure();
    for (auto _ : state) {
        PHYSFS_File* handle = PHYSFS_openRead(kFileName);
        std::vector<uint8_t> bytes(size_t(PHYSFS_fileLength(handle)));
        PHYSFS_readBytes(handle, bytes.data(), bytes.size());
        PHYSFS_close(handle);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileStreamCache_RawPhysFs)->Unit(benchmark::kMillisecond);

// Then many small typed reads from the cached file.
void BM_FileStreamCachedGetU32(benchmark::State& state)
{
    BenchFile::ensure();
    auto stream = openStream();
    stream->cache();
    for (auto _ : state) {
        stream->seek(0);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kFileSize / 4; ++i)
            sum += stream->getU32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileStreamCachedGetU32)->Unit(benchmark::kMillisecond);

// Reference: the same words decoded straight from a buffer the raw read filled.
void BM_FileStreamCachedGetU32_RawPhysFs(benchmark::State& state)
{
    BenchFile::ensure();
    PHYSFS_File* handle = PHYSFS_openRead(kFileName);
    std::vector<uint8_t> bytes(kFileSize);
    PHYSFS_readBytes(handle, bytes.data(), kFileSize);
    PHYSFS_close(handle);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kFileSize; i += 4) {
            uint32_t word;
            std::memcpy(&word, bytes.data() + i, 4);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileStreamCachedGetU32_RawPhysFs)->Unit(benchmark::kMillisecond);

} // namespace
