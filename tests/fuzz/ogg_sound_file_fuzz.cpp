// Ogg Vorbis sound files: a stream that opens tells numbers that fit each
// other, every read stays within its request and hands out whole sample
// frames, the file position never leaves the file, and closing the decoder
// gives the file's memory back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/resources/file_stream.h"
#include "fuzz_check.h"
#include "sound/vorbis/ogg_sound_file.h"

namespace {

// Decoding stops after this much, so that a long stream cannot stall a run.
constexpr int64_t kDecodeBudget = int64_t(1) << 20;
constexpr size_t kGuard = 16;
constexpr char kUntouched = '\x5a';

void checkNumbers(const OggSoundFile& file)
{
    const int channels = file.getChannels();
    fuzz::check(channels >= 1 && channels <= 255, "channel count outside what Vorbis allows");
    fuzz::check(file.getRate() > 0, "rate not above 0");
    fuzz::check(file.getBitsPerSample() == 16, "samples are not 16 bits wide");
    fuzz::check(file.getSize() >= 0 && file.getSize() % (2 * channels) == 0, "size is not whole frames");
    const unsigned format = file.getSampleFormat();
    fuzz::check(channels > 2 ? format == SoundFile::kNoFormat : format == (channels == 1 ? 0x1101u : 0x1103u),
                "format does not follow the channels");
}

void decode(OggSoundFile& file, const FileStream& stream, size_t fileSize)
{
    const int frame = 2 * file.getChannels();
    int64_t decoded = 0;
    for (int request = 1; decoded < kDecodeBudget; request = request * 3 + 5) {
        const int length = std::min(request, 65536);
        std::vector<char> buffer(size_t(length) + kGuard, kUntouched);
        const int got = file.read(buffer.data(), length);
        fuzz::check(got >= 0 && got <= length, "read outside its request");
        fuzz::check(got % frame == 0, "read a part of a sample frame");
        fuzz::check(std::all_of(buffer.end() - kGuard, buffer.end(), [](char c) { return c == kUntouched; }),
                    "read wrote past its request");
        fuzz::check(stream.tell() <= fileSize, "the file position left the file");
        if (got == 0)
            break;
        decoded += got;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto stream = std::make_shared<FileStream>("fuzz.ogg", bytes);
    auto file = std::make_unique<OggSoundFile>(stream);
    if (!file->prepareOgg())
        return 0;
    checkNumbers(*file);
    decode(*file, *stream, size);
    file->reset();
    decode(*file, *stream, size);
    file.reset();
    fuzz::check(stream->size() == 0, "the decoder kept the file's memory");
    return 0;
}
