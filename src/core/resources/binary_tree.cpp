/*
 * Turns a marked byte stream into nodes and back. On the reading side a node first only remembers
 * its stream offset; the first typed read copies its own unescaped bytes into m_data, and from
 * then on m_pos moves within that buffer. getChildren() walks the same stretch of stream again and
 * makes a node for each direct child. The writing side keeps no tree: each call sends bytes
 * straight to the stream, so the caller must pair startNode() with endNode().
 */
#include "core/resources/binary_tree.h"

#include <limits>

#include "core/stdext/exception.h"

BinaryTree::BinaryTree(const FileStreamPtr& stream) : m_stream(stream), m_start(stream->tell()) {}

void BinaryTree::skipNodes()
{
    // Counted rather than recursive, so a deeply nested file cannot exhaust the stack.
    uint32_t depth = 0;
    while (true) {
        switch (m_stream->getU8()) {
            case Start:
                ++depth;
                break;
            case End:
                // Depth counts the nodes opened since the call. In 01 FE 02 FF FF the first FF
                // closes the inner node and the second returns.
                if (depth == 0)
                    return;
                --depth;
                break;
            case Escape:
                // Swallows the escaped byte, which could otherwise pass for a marker.
                m_stream->getU8();
                break;
            default:
                break;
        }
    }
}

void BinaryTree::unserialize()
{
    if (m_pos != kUnread)
        return;

    // Collected aside, so that a stream failure leaves the node unread.
    std::vector<uint8_t> data;
    m_stream->seek(m_start);
    while (true) {
        const uint8_t byte = m_stream->getU8();
        if (byte == End)
            break;
        // Children are passed over whole, so data before and after a child ends up adjacent in
        // m_data.
        if (byte == Start)
            skipNodes();
        else if (byte == Escape)
            data.push_back(m_stream->getU8());
        else
            data.push_back(byte);
    }
    m_data = std::move(data);
    m_pos = 0;
}

std::vector<BinaryTreePtr> BinaryTree::getChildren()
{
    std::vector<BinaryTreePtr> children;
    m_stream->seek(m_start);
    while (true) {
        const uint8_t byte = m_stream->getU8();
        if (byte == End)
            return children;
        if (byte == Start) {
            // The child must be made before skipNodes() moves the stream, as its constructor
            // records the current position as its start.
            auto child = std::make_shared<BinaryTree>(m_stream);
            children.push_back(child);
            child->skipNodes();
        } else if (byte == Escape) {
            m_stream->getU8();
        }
    }
}

void BinaryTree::seek(uint32_t pos)
{
    unserialize();
    // A position equal to the size is allowed; it is the end, where the next read throws.
    if (pos > m_data.size())
        throw stdext::exception("BinaryTree: seek failed");
    m_pos = pos;
}

void BinaryTree::skip(uint32_t len)
{
    unserialize();
    // Added in 64 bits: at position 10 a len of 0xFFFFFFFF would wrap to 9 and pass.
    if (uint64_t(m_pos) + len > m_data.size())
        throw stdext::exception("BinaryTree: seek failed");
    m_pos += len;
}

template<typename T>
T BinaryTree::readLittleEndian(const char* failure)
{
    unserialize();
    // The subtraction cannot wrap, since m_pos never exceeds the size once the data is loaded.
    if (m_data.size() - m_pos < sizeof(T))
        throw stdext::exception(std::string_view(failure));
    T value = 0;
    // The lowest byte comes first: 34 12 reads as 0x1234.
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= T(T(m_data[m_pos + i]) << (8 * i));
    m_pos += sizeof(T);
    return value;
}

uint8_t BinaryTree::getU8()
{
    return readLittleEndian<uint8_t>("BinaryTree: getU8 failed");
}

uint16_t BinaryTree::getU16()
{
    return readLittleEndian<uint16_t>("BinaryTree: getU16 failed");
}

uint32_t BinaryTree::getU32()
{
    return readLittleEndian<uint32_t>("BinaryTree: getU32 failed");
}

uint64_t BinaryTree::getU64()
{
    return readLittleEndian<uint64_t>("BinaryTree: getU64 failed");
}

std::string BinaryTree::getString(uint16_t length)
{
    unserialize();
    // Remembered from before the length prefix, so that a failed read takes the prefix back as
    // well.
    const uint32_t start = m_pos;
    if (length == 0)
        length = getU16();
    if (m_data.size() - m_pos < length) {
        m_pos = start;
        throw stdext::exception("BinaryTree: getString failed: string length exceeded buffer size.");
    }
    std::string text(reinterpret_cast<const char*>(m_data.data() + m_pos), length);
    m_pos += length;
    return text;
}

Point BinaryTree::getPoint()
{
    // Checked as a whole, so that a missing y leaves x unread too.
    unserialize();
    if (m_data.size() - m_pos < 2)
        throw stdext::exception("BinaryTree: getU8 failed");
    const uint8_t x = getU8();
    const uint8_t y = getU8();
    return {x, y};
}

OutputBinaryTree::OutputBinaryTree(const FileStreamPtr& stream) : m_stream(stream)
{
    startNode(0);
}

void OutputBinaryTree::writeEscaped(uint8_t byte)
{
    // The markers are the three highest byte values, so one comparison finds them all: 0xFE goes
    // out as FD FE, 0xFC unchanged.
    if (byte >= BinaryTree::Escape)
        m_stream->addU8(BinaryTree::Escape);
    m_stream->addU8(byte);
}

void OutputBinaryTree::startNode(uint8_t type)
{
    m_stream->addU8(BinaryTree::Start);
    writeEscaped(type);
}

void OutputBinaryTree::endNode()
{
    m_stream->addU8(BinaryTree::End);
}

void OutputBinaryTree::addU8(uint8_t v)
{
    writeEscaped(v);
}

void OutputBinaryTree::addU16(uint16_t v)
{
    // Escaping applies to each byte, not to the number: 0x12FE becomes FD FE 12.
    writeEscaped(uint8_t(v));
    writeEscaped(uint8_t(v >> 8));
}

void OutputBinaryTree::addU32(uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        writeEscaped(uint8_t(v >> shift));
}

void OutputBinaryTree::addString(std::string_view text)
{
    // Refused before anything is written. The stored length counts the bytes before escaping, as
    // getString() counts them.
    if (text.size() > std::numeric_limits<uint16_t>::max())
        throw stdext::exception("too long string");
    addU16(uint16_t(text.size()));
    write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void OutputBinaryTree::addPos(uint16_t x, uint16_t y, uint8_t z)
{
    addU16(x);
    addU16(y);
    addU8(z);
}

void OutputBinaryTree::addPoint(const Point& point)
{
    writeEscaped(uint8_t(point.x));
    writeEscaped(uint8_t(point.y));
}

void OutputBinaryTree::write(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        writeEscaped(data[i]);
}
