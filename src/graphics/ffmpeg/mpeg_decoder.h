#pragma once

// MPEG-1 video decoded from a file held in memory. Only MPEG program streams
// and MPEG video elementary streams carrying MPEG-1 video are accepted; any
// other audio or data streams in the file are skipped. Frames come out as
// RGBA rows. One decoder is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class MpegDecoder
{
public:
    // Takes over the file's bytes, read in place for the decoder's life.
    // Throws stdext::exception naming the fault when the bytes are no MPEG
    // program or video stream, or hold no MPEG-1 video stream.
    explicit MpegDecoder(std::string bytes);
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // From the video sequence header; 0 when there is none.
    int getWidth() const;
    int getHeight() const;
    double getFrameRate() const;

    // Decodes the next frame into rgba: height rows of stride bytes, each
    // starting with width pixels of red, green, blue and alpha 255. False at
    // the end of the stream, when no further frame can be decoded, or when a
    // frame's size differs from the stream's (nothing is written then).
    // Throws stdext::exception when the buffer cannot hold the frame.
    bool decodeFrame(uint8_t* rgba, size_t bufferSize, size_t stride);

    // Back to the start: the next decodeFrame gives the first frame again.
    // False when the stream cannot go back.
    bool rewind();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
