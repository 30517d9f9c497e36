#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/point.h"
#include "core/resources/file_stream.h"

// One node of a binary node tree read from a FileStream.
//
// A node is 0xFE, its data bytes (the first is the node's type), its child
// nodes, then 0xFF. Data bytes may stand before, between or after the
// children; a data byte of value 0xFD, 0xFE or 0xFF is stored behind a 0xFD.
// All nodes of a tree share the stream and re-seek it before reading, so they
// may be read in any order, but never from two threads at once.
class BinaryTree
{
public:
    enum Marker : uint8_t { Escape = 0xFD, Start = 0xFE, End = 0xFF };

    // The node starts at the stream's position, just after its 0xFE.
    explicit BinaryTree(const FileStreamPtr& stream);

    void seek(uint32_t pos);
    void skip(uint32_t len);

    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    uint64_t getU64();
    // A length of 0 reads a 16-bit length first.
    std::string getString(uint16_t length = 0);
    Point getPoint();

    // The child nodes in stream order; leaves the stream after this node's end.
    std::vector<BinaryTreePtr> getChildren();
    // Consumes the stream up to and including the end of the node it is in.
    void skipNodes();
    // Reads the node's data (once); afterwards the position is 0.
    void unserialize();

private:
    template<typename T>
    T readLittleEndian(const char* failure);

    static constexpr uint32_t kUnread = 0xFFFFFFFF;

    FileStreamPtr m_stream;
    std::vector<uint8_t> m_data;
    uint32_t m_pos = kUnread;
    uint32_t m_start;
};

// Writes a node tree into a FileStream, escaping every data byte. Opens the
// root node (type 0); the caller ends it with endNode() like any other node.
class OutputBinaryTree
{
public:
    explicit OutputBinaryTree(const FileStreamPtr& stream);

    void startNode(uint8_t type);
    void endNode();

    void addU8(uint8_t v);
    void addU16(uint16_t v);
    void addU32(uint32_t v);
    void addString(std::string_view text);
    void addPos(uint16_t x, uint16_t y, uint8_t z);
    void addPoint(const Point& point);
    void write(const uint8_t* data, size_t size);

private:
    void writeEscaped(uint8_t byte);

    FileStreamPtr m_stream;
};
