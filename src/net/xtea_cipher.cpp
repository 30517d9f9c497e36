/*
 * Enciphers and deciphers network messages in place with XTEA. The block functions work on raw
 * bytes, eight blocks at a time and then singly; encrypt and decrypt add the handling of the frame
 * around them. The current client version, read on each call, decides between an inner length and
 * a padding count, so both ends must agree on it as well as on the key.
 */
#include "net/xtea_cipher.h"

#include <random>

#include "core/app/logger.h"
#include "net/input_message.h"
#include "net/message_buffer.h"
#include "net/output_message.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;
// The sum after all encryption cycles, where decryption starts; the product wraps to 32 bits,
// giving 0xC6EF3720.
constexpr uint32_t kDecryptSum = kDelta * kCycles;
constexpr size_t kBlockSize = 8;
// Blocks handled side by side, one cycle at a time across all of them, so
// that the compiler can keep them in vector registers.
constexpr size_t kLanes = 8;

// Each block's two words, little-endian, split into one array per word.
template<size_t Lanes>
void loadLanes(const uint8_t* data, uint32_t* v0, uint32_t* v1)
{
    for (size_t i = 0; i < Lanes; ++i) {
        v0[i] = netmsg::loadLittleEndian<uint32_t>(data + i * kBlockSize);
        v1[i] = netmsg::loadLittleEndian<uint32_t>(data + i * kBlockSize + 4);
    }
}

template<size_t Lanes>
void storeLanes(uint8_t* data, const uint32_t* v0, const uint32_t* v1)
{
    for (size_t i = 0; i < Lanes; ++i) {
        netmsg::storeLittleEndian(data + i * kBlockSize, v0[i]);
        netmsg::storeLittleEndian(data + i * kBlockSize + 4, v1[i]);
    }
}

template<size_t Lanes>
void encryptLanes(uint8_t* data, const XteaCipher::Key& key)
{
    uint32_t v0[Lanes], v1[Lanes];
    loadLanes<Lanes>(data, v0, v1);
    uint32_t sum = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Both round values depend only on the sum and the key, so all lanes share them. In the
        // first cycle the sum 0 picks key[0], then 0x9E3779B9 picks key[3].
        const uint32_t first = sum + key[sum & 3];
        sum += kDelta;
        const uint32_t second = sum + key[(sum >> 11) & 3];
        for (size_t i = 0; i < Lanes; ++i)
            v0[i] += (((v1[i] << 4) ^ (v1[i] >> 5)) + v1[i]) ^ first;
        // Needs the new v0 of its lane, so this loop cannot be merged ahead of or swapped with the
        // one above.
        for (size_t i = 0; i < Lanes; ++i)
            v1[i] += (((v0[i] << 4) ^ (v0[i] >> 5)) + v0[i]) ^ second;
    }
    storeLanes<Lanes>(data, v0, v1);
}

template<size_t Lanes>
void decryptLanes(uint8_t* data, const XteaCipher::Key& key)
{
    uint32_t v0[Lanes], v1[Lanes];
    loadLanes<Lanes>(data, v0, v1);
    uint32_t sum = kDecryptSum;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Undoes a cycle in reverse: the second value is taken before the sum steps back, and v1
        // is restored before v0. The sum ends at 0.
        const uint32_t second = sum + key[(sum >> 11) & 3];
        sum -= kDelta;
        const uint32_t first = sum + key[sum & 3];
        for (size_t i = 0; i < Lanes; ++i)
            v1[i] -= (((v0[i] << 4) ^ (v0[i] >> 5)) + v0[i]) ^ second;
        for (size_t i = 0; i < Lanes; ++i)
            v0[i] -= (((v1[i] << 4) ^ (v1[i] >> 5)) + v1[i]) ^ first;
    }
    storeLanes<Lanes>(data, v0, v1);
}

bool usesPaddingCount()
{
    return currentClientVersion() >= kPaddedFrameVersion;
}

} // namespace

void XteaCipher::generateKey()
{
    // If the source cannot be opened the constructor throws, and the old key is still whole.
    std::random_device source("default");
    for (uint32_t& word : m_key)
        word = source();
}

void XteaCipher::encryptBlocks(uint8_t* data, size_t size, const Key& key)
{
    size_t offset = 0;
    // Blocks do not depend on each other, so the grouping does not change the result: 200 bytes go
    // as three groups of 64 and one single block. A tail shorter than a block would stay as it is.
    for (; offset + kLanes * kBlockSize <= size; offset += kLanes * kBlockSize)
        encryptLanes<kLanes>(data + offset, key);
    for (; offset + kBlockSize <= size; offset += kBlockSize)
        encryptLanes<1>(data + offset, key);
}

void XteaCipher::decryptBlocks(uint8_t* data, size_t size, const Key& key)
{
    size_t offset = 0;
    for (; offset + kLanes * kBlockSize <= size; offset += kLanes * kBlockSize)
        decryptLanes<kLanes>(data + offset, key);
    for (; offset + kBlockSize <= size; offset += kBlockSize)
        decryptLanes<1>(data + offset, key);
}

uint32_t XteaCipher::fillBytes(uint32_t size)
{
    const uint32_t rest = size % kBlockSize;
    // 13 bytes leave a rest of 5 and need 3 more; 16 need none, not a whole extra block.
    return rest == 0 ? 0 : uint32_t(kBlockSize - rest);
}

void XteaCipher::encrypt(OutputMessage& message) const
{
    // Written before the zeros are added, so that the inner length counts only the real bytes and
    // the receiver can drop the rest.
    if (!usesPaddingCount())
        message.writeMessageSize();
    if (const uint32_t fill = fillBytes(message.getMessageSize()); fill != 0)
        message.addPaddingBytes(int(fill), 0);
    // The size is read again here to take in the zeros just added.
    encryptBlocks(message.getXteaEncryptionBuffer(), message.getMessageSize(), m_key);
}

bool XteaCipher::decrypt(InputMessage& message) const
{
    const int encrypted = message.getUnreadSize();
    // The sign is tested first because the remainder is computed unsigned.
    if (encrypted < 0 || encrypted % kBlockSize != 0) {
        g_logger.traceError("invalid encrypted network message");
        return false;
    }
    decryptBlocks(message.getReadBuffer(), size_t(encrypted), m_key);

    if (!usesPaddingCount()) {
        const uint16_t innerLength = message.getU16();
        // The 2 is the length field itself. The sum is an int, so even a length of 65535 does not
        // wrap.
        if (innerLength + 2 > encrypted) {
            g_logger.traceError("invalid decrypted network message");
            return false;
        }
        // With 16 bytes deciphered and an inner length of 11, 16 - 13 = 3 bytes of fill are cut
        // from the end.
        message.setMessageSize(message.getMessageSize() - uint32_t(encrypted - (innerLength + 2)));
        return true;
    }
    const uint8_t padding = message.getU8();
    // A count beyond what was deciphered would make the size wrap.
    if (padding > encrypted - 1) {
        g_logger.traceError("invalid decrypted network message");
        return false;
    }
    const uint32_t header = message.getHeaderReserve() - message.getHeaderPos();
    // The count byte and the padding both come off: 24 deciphered bytes with a count of 5 add 18
    // to the header part.
    message.setMessageSize(header + uint32_t(encrypted - 1 - padding));
    return true;
}
