#pragma once

#include <cstdint>
#include <memory>

class InputMessage;

// Raw-deflate decompression of received payloads. The first compressed packet
// decides for good between a complete stream per packet and one continuous
// stream whose packets each end at a sync flush; the continuous stream keeps
// its dictionary from packet to packet.
class MessageInflater
{
public:
    enum class Mode : uint8_t { Undecided = 0, PerPacket = 1, Continuous = 2 };

    MessageInflater();
    ~MessageInflater();
    MessageInflater(const MessageInflater&) = delete;
    MessageInflater& operator=(const MessageInflater&) = delete;

    // Replaces the payload (from the read position to the end) with its
    // decompressed form. False, with the cause logged, when the packet must be
    // dropped; throws the buffer's error when the result does not fit.
    bool inflate(InputMessage& message);

    Mode getMode() const { return m_mode; }

private:
    struct Stream;

    bool inflatePerPacket(InputMessage& message);
    bool inflateContinuous(InputMessage& message);

    std::unique_ptr<Stream> m_stream;
    Mode m_mode = Mode::Undecided;
};
