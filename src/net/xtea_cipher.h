#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class InputMessage;
class OutputMessage;

// The message cipher: XTEA in electronic codebook mode, each 8-byte block read
// as two little-endian words, with the frame's inner length (up to 1404) or
// padding count (from 1405) inside the enciphered region.
class XteaCipher
{
public:
    using Key = std::array<uint32_t, 4>;

    void setKey(const Key& key) { m_key = key; }
    const Key& getKey() const { return m_key; }
    // Four words from the system's non-deterministic random source.
    void generateKey();

    // Frames and enciphers the message in place (inner length and zero
    // padding up to 1404; from 1405 the padding step has run already).
    void encrypt(OutputMessage& message) const;
    // Deciphers the rest of the message and drops the frame's padding. False,
    // with the cause logged, for data that is not whole blocks or whose inner
    // length or padding count does not fit what was deciphered.
    bool decrypt(InputMessage& message) const;

    // The zeros encrypt adds to fill this many bytes up to whole blocks.
    static uint32_t fillBytes(uint32_t size);

    // The raw block operations; `size` must be a multiple of 8.
    static void encryptBlocks(uint8_t* data, size_t size, const Key& key);
    static void decryptBlocks(uint8_t* data, size_t size, const Key& key);

private:
    Key m_key{};
};
