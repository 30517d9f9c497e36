/*
 * Turns the chunk structure of a PNG or animated PNG into what the decoder needs, without touching
 * a pixel. The decoder first calls findOverlongChunk, then readLayout for everything before the
 * first IDAT, then findFrames for the chunks from there on, and finally framePng for one frame at
 * a time. The Layout links these steps: its nextSequence carries the count of fcTL and fdAT
 * numbers from readLayout into findFrames, and its paletteChunks must be filled by the caller
 * before framePng. Contradictions in the animation chunks are thrown as PngError, while
 * findOverlongChunk returns its message.
 */
#include "graphics/png_chunks.h"

#include <fmt/format.h>
#include <zlib.h>

#include "graphics/png_codec.h"

namespace pngcodec {

namespace {

// APNG chunk layouts.
constexpr uint32_t kAcTLBytes = 8;
constexpr uint32_t kFcTLBytes = 26;
constexpr uint32_t kMaxUint31 = 0x7fffffff;

uint16_t readBigEndian16(const uint8_t* bytes)
{
    // The bytes 0x01 0x2C give 1 * 256 + 44 = 300.
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

void appendBigEndian32(std::string& out, uint32_t value)
{
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

// Each fcTL and fdAT carries the next number of one sequence starting at 0.
void takeSequenceNumber(const Chunk& chunk, uint32_t& expected)
{
    if (chunk.length < kSequenceBytes)
        throw PngError(
            fmt::format("{} chunk at byte {} is too short for its sequence number", chunk.name(), chunk.offset));
    // The length check above must come first, since an empty chunk has no four bytes here to read.
    const uint32_t number = readBigEndian32(chunk.data);
    if (number != expected)
        throw PngError(fmt::format("APNG sequence number {} where {} was expected ({} chunk at byte {})", number,
                                   expected, chunk.name(), chunk.offset));
    // Moves on only after a match, so a missing, repeated or reordered chunk fails at the first
    // number out of line.
    ++expected;
}

// The fcTL of output frame `frame` (counted from 0, the default image being
// frame 0), checked against the canvas. The sequence number is taken before.
FrameControl readFrameControl(const Chunk& chunk, uint32_t frame, uint32_t canvasWidth, uint32_t canvasHeight)
{
    if (chunk.length != kFcTLBytes)
        throw PngError(
            fmt::format("fcTL chunk at byte {} has {} bytes instead of {}", chunk.offset, chunk.length, kFcTLBytes));
    // The offsets below count from behind the sequence number: the last field, at 21, is byte 25
    // of the chunk, which the exact length check has shown to exist.
    const uint8_t* fields = chunk.data + kSequenceBytes;
    FrameControl control;
    control.width = readBigEndian32(fields);
    control.height = readBigEndian32(fields + 4);
    control.x = readBigEndian32(fields + 8);
    control.y = readBigEndian32(fields + 12);
    control.delayNum = readBigEndian16(fields + 16);
    control.delayDen = readBigEndian16(fields + 18);
    control.dispose = fields[20];
    control.blend = fields[21];

    if (control.width == 0 || control.height == 0)
        throw PngError(
            fmt::format("invalid frame dimensions: frame {} is {}x{}", frame, control.width, control.height));
    // The sums are made in 64 bits because 32 would wrap: x = 4294967295 with width 2 would come
    // out as 1 and pass. Later code writes the frame's rows onto the canvas relying on this check.
    if (uint64_t(control.x) + control.width > canvasWidth || uint64_t(control.y) + control.height > canvasHeight)
        throw PngError(fmt::format("invalid frame dimensions: frame {} of {}x{} at ({}, {}) leaves the {}x{} canvas",
                                   frame, control.width, control.height, control.x, control.y, canvasWidth,
                                   canvasHeight));
    if (control.dispose > kDisposePrevious)
        throw PngError(fmt::format("invalid dispose op {} for frame {}", unsigned(control.dispose), frame));
    if (control.blend > kBlendOver)
        throw PngError(fmt::format("invalid blend op {} for frame {}", unsigned(control.blend), frame));
    return control;
}

} // namespace

uint32_t readBigEndian32(const uint8_t* bytes)
{
    // Each byte is widened to uint32_t before the shift; left as int, a first byte of 128 or more
    // would be shifted into the sign bit.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// The result is four characters long whatever the bytes are, so it can go straight into an error
// message: 'I', 0, 'A', 'T' gives "I?AT".
std::string chunkTypeText(const uint8_t* type)
{
    std::string text;
    for (size_t i = 0; i < 4; ++i) {
        const char c = char(type[i]);
        text += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
    }
    return text;
}

void appendChunk(std::string& out, std::string_view type, const uint8_t* data, size_t length)
{
    appendBigEndian32(out, uint32_t(length));
    // Kept as an index, not a pointer, because the appends below may move the string's storage.
    const size_t typeAt = out.size();
    out.append(type.data(), 4);
    if (length > 0)
        out.append(reinterpret_cast<const char*>(data), length);
    // The checksum covers type and data but not the length field, hence the start at typeAt and
    // the 4 added to the length.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + typeAt), uInt(4 + length));
    appendBigEndian32(out, uint32_t(crc));
}

// Reads the chunks before the first IDAT: the header and the animation
// control. acTL is read as the APNG extension of libpng reads it: one of
// another length, or of zero frames, is skipped, and so is a second one; a
// number above 2^31 - 1 fails. Without acTL the file is a still picture and
// fcTL or fdAT chunks in it are no concern of the decoder.
Layout readLayout(const uint8_t* data, size_t length, uint32_t width, uint32_t height)
{
    Layout layout;
    // The first two fcTL and the first fdAT are all that matter here.
    std::vector<Chunk> frameControls;
    std::vector<Chunk> frameData;
    ChunkCursor cursor(data, length, kSignatureBytes);
    Chunk chunk;
    while (cursor.next(chunk)) {
        if (chunk.is("IDAT")) {
            // Offsets start behind the signature, at 8, so a firstIdat still 0 after the loop
            // means that no IDAT was found.
            layout.firstIdat = chunk.offset;
            break;
        }
        if (chunk.is("IHDR") && !layout.ihdr && chunk.length == 13)
            layout.ihdr = chunk.data;
        else if (chunk.is("acTL") && !layout.animated && chunk.length == kAcTLBytes) {
            const uint32_t frames = readBigEndian32(chunk.data);
            const uint32_t plays = readBigEndian32(chunk.data + 4);
            if (frames > kMaxUint31 || plays > kMaxUint31)
                throw PngError(fmt::format("acTL chunk at byte {} holds a number above 2^31 - 1", chunk.offset));
            // With zero frames animated stays false, so a later acTL before the IDAT can still be
            // taken.
            if (frames != 0) {
                layout.animated = true;
                layout.numFrames = frames;
                layout.numPlays = plays;
            }
        } else if (chunk.is("fcTL") && frameControls.size() < 2)
            frameControls.push_back(chunk);
        else if (chunk.is("fdAT") && frameData.empty())
            frameData.push_back(chunk);
    }
    // libpng has read up to the first IDAT already: it is there.
    if (!layout.ihdr || layout.firstIdat == 0)
        throw PngError("no IHDR or IDAT chunk");
    // The fcTL and fdAT chunks are judged only after the walk, because an acTL may follow them and
    // only then is it known whether they count.
    if (!layout.animated)
        return layout;

    if (!frameData.empty())
        throw PngError(fmt::format("fdAT chunk at byte {} comes before the image data", frameData.front().offset));
    if (frameControls.size() > 1)
        throw PngError(fmt::format("second fcTL chunk before the image data at byte {}", frameControls[1].offset));
    // Without an fcTL of its own the default image is decoded but is not part of the animation;
    // its sequence then starts with the first fcTL after the image data.
    layout.hidden = frameControls.empty();
    if (!layout.hidden) {
        takeSequenceNumber(frameControls.front(), layout.nextSequence);
        layout.defaultControl = readFrameControl(frameControls.front(), 0, width, height);
        const FrameControl& control = layout.defaultControl;
        if (control.x != 0 || control.y != 0 || control.width != width || control.height != height)
            throw PngError(fmt::format(
                "invalid frame dimensions: the default image's fcTL gives {}x{} at ({}, {}) for a {}x{} image",
                control.width, control.height, control.x, control.y, width, height));
    }
    return layout;
}

// Finds output frames 1 .. frameCount - 1 after the default image: each an
// fcTL followed by its fdAT chunks. IDAT chunks right after the default
// image's are its own; fcTL chunks past the declared frames are left alone.
std::vector<FrameSource> findFrames(const uint8_t* data, size_t length, Layout& layout, uint32_t frameCount,
                                    uint32_t width, uint32_t height)
{
    std::vector<FrameSource> frames;
    // frameCount must be at least 1 or this wraps. It includes a hidden default image, so it can
    // be one more than the acTL's number.
    frames.reserve(frameCount - 1);
    // Run when the next fcTL closes a frame and once more for the last one. The default image is
    // frame 0, so the size of the list is the number of its last frame.
    const auto checkHasData = [&frames] {
        if (!frames.empty() && frames.back().dataChunks == 0)
            throw PngError(fmt::format("frame {} has no fdAT chunk", frames.size()));
    };

    ChunkCursor cursor(data, length, layout.firstIdat);
    Chunk chunk;
    while (cursor.next(chunk)) {
        if (chunk.is("IEND"))
            break;
        if (chunk.is("IDAT")) {
            if (!frames.empty())
                throw PngError(fmt::format("IDAT chunk at byte {} among the animation frames", chunk.offset));
        } else if (chunk.is("fcTL")) {
            // With frameCount 3 the list is full at two entries, and a third fcTL ends the search
            // before its sequence number or fields are looked at.
            if (frames.size() + 1 == frameCount)
                break;
            checkHasData();
            takeSequenceNumber(chunk, layout.nextSequence);
            FrameSource frame;
            frame.control = readFrameControl(chunk, uint32_t(frames.size() + 1), width, height);
            // The range starts empty just behind the fcTL, and each fdAT below stretches its end.
            frame.begin = frame.end = chunk.end();
            frames.push_back(frame);
        } else if (chunk.is("fdAT")) {
            if (frames.empty())
                throw PngError(fmt::format("fdAT chunk at byte {} has no fcTL before it", chunk.offset));
            takeSequenceNumber(chunk, layout.nextSequence);
            frames.back().end = chunk.end();
            // Cannot wrap: takeSequenceNumber has just refused any chunk shorter than the sequence
            // number.
            frames.back().dataBytes += chunk.length - kSequenceBytes;
            ++frames.back().dataChunks;
        }
    }
    if (frames.size() + 1 < frameCount) {
        // Counts as the acTL does, without a hidden image. Of 3 declared frames, two entries found
        // with a hidden default image are 2; one entry found with a visible one is also 2.
        const size_t found = frames.size() + (layout.hidden ? 0 : 1);
        throw PngError(fmt::format("truncated animation: the file holds {} of the {} frames its acTL declares", found,
                                   layout.numFrames));
    }
    checkHasData();
    return frames;
}

// A PNG of its own for one animation frame: the file's IHDR with the frame's
// size, the palette chunks, the fdAT payloads as IDAT, IEND.
std::string framePng(const uint8_t* data, size_t length, const Layout& layout, const FrameSource& frame)
{
    std::string png;
    // Each fdAT becomes an IDAT with 12 bytes of length, type and checksum around its payload. The
    // 1024 is room for the other chunks; the string grows if that is too little.
    png.reserve(size_t(frame.dataBytes) + size_t(frame.dataChunks) * 12 + 1024);
    static constexpr uint8_t kSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.append(reinterpret_cast<const char*>(kSignature), kSignatureBytes);

    uint8_t header[13];
    std::memcpy(header, layout.ihdr, sizeof(header));
    // Overwrites the first eight header bytes, highest byte first: width 300 becomes 0, 0, 1, 44.
    // The other five, such as bit depth and colour type, stay as in the file, since the frame's
    // data is stored the same way.
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(frame.control.width >> (24 - 8 * i));
        header[4 + i] = uint8_t(frame.control.height >> (24 - 8 * i));
    }
    appendChunk(png, "IHDR", header, sizeof(header));
    // Already complete chunks, placed here because a palette has to come before the image data.
    png += layout.paletteChunks;

    ChunkCursor cursor(data, length, frame.begin);
    Chunk chunk;
    // The end lies just behind the frame's last fdAT, so the next frame's fcTL already stops the
    // loop. Other chunks in between are dropped.
    while (cursor.next(chunk) && chunk.offset < frame.end) {
        if (chunk.is("fdAT"))
            appendChunk(png, "IDAT", chunk.data + kSequenceBytes, chunk.length - kSequenceBytes);
    }
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

std::optional<std::string> findOverlongChunk(const uint8_t* data, size_t length)
{
    size_t offset = kSignatureBytes;
    // Testing length against offset first keeps the subtraction from wrapping when the bytes are
    // shorter than a signature or the last step went past their end.
    while (data && length >= offset && length - offset >= kChunkHeaderBytes) {
        const uint64_t declared = readBigEndian32(data + offset);
        const uint8_t* type = data + offset + 4;
        const size_t following = length - offset - kChunkHeaderBytes;
        // In a file of 33 bytes the chunk at 8 has 33 - 8 - 8 = 17 bytes following, which leaves
        // room for 13 of data before the checksum. With fewer than four bytes following the room
        // is 0 instead of wrapping.
        const size_t room = following > kChunkChecksumBytes ? following - kChunkChecksumBytes : 0;
        if (declared > room)
            return fmt::format("png chunk '{}' at byte {} declares {} data bytes; the file has room for {}",
                               chunkTypeText(type), offset, declared, room);
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        offset += kChunkHeaderBytes + size_t(declared) + kChunkChecksumBytes;
    }
    return std::nullopt;
}

} // namespace pngcodec
