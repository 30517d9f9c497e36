/*
 * Pins down the byte format of binary trees and the way nodes are read back. A node opens with
 * 0xFE and closes with 0xFF, and a data byte of 0xFD, 0xFE or 0xFF is written with 0xFD in front.
 * The write tests collect an OutputBinaryTree's bytes in a memory stream and compare them raw, the
 * read tests feed hand-made bytes to the reader, and the last test does both over a PhysFS file.
 * Nodes of one tree share a single FileStream and its position, so several tests check where the
 * stream stands after a node is read.
 */
#include "core/resources/binary_tree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <physfs.h>

#include "core/resources/file_stream.h"
#include "core/stdext/exception.h"
#include "core/test_support.h"

using Bytes = std::vector<uint8_t>;

namespace {

using testsupport::errorOf;

// The name tree.bin matters: the failure tests expect it in the stream's error text. The stream
// has to keep its own copy of the bytes, since callers pass temporaries that are gone before the
// first read.
FileStreamPtr memoryStream(const Bytes& bytes)
{
    return std::make_shared<FileStream>("tree.bin",
                                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Leaves the stream at its end, so it is called once writing is over. Blocks of one byte mean that
// no partial block can be dropped.
Bytes contents(FileStream& stream)
{
    Bytes bytes(stream.size());
    stream.seek(0);
    stream.read(bytes.data(), 1, uint32_t(bytes.size()));
    return bytes;
}

// Reads a node's whole data from its start.
Bytes nodeData(BinaryTree& node)
{
    node.seek(0);
    Bytes data;
    // The way out of the loop is the exception getU8 throws past the last data byte, so the node
    // is left at the end of its data.
    while (true) {
        try {
            data.push_back(node.getU8());
        } catch (const stdext::exception&) {
            return data;
        }
    }
}

TEST(BinaryTreeWrite, EscapesEveryDataByteButNotTheMarkers)
{
    struct Case
    {
        const char* name;
        std::function<void(OutputBinaryTree&)> write;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"addU8 plain", [](OutputBinaryTree& t) { t.addU8(0xFC); }, {0xFC}},
        {"addU8 escape", [](OutputBinaryTree& t) { t.addU8(0xFD); }, {0xFD, 0xFD}},
        {"addU16 low byte first", [](OutputBinaryTree& t) { t.addU16(0x12FE); }, {0xFD, 0xFE, 0x12}},
        {"addU32", [](OutputBinaryTree& t) { t.addU32(0xFFFEFD01); }, {0x01, 0xFD, 0xFD, 0xFD, 0xFE, 0xFD, 0xFF}},
        {"addString", [](OutputBinaryTree& t) { t.addString("a\xFF"); }, {0x02, 0x00, 'a', 0xFD, 0xFF}},
        {"addString empty", [](OutputBinaryTree& t) { t.addString(""); }, {0x00, 0x00}},
        {"addPos",
         [](OutputBinaryTree& t) { t.addPos(0x01FF, 0x0203, 0xFE); },
         {0xFD, 0xFF, 0x01, 0x03, 0x02, 0xFD, 0xFE}},
        {"addPoint low bytes",
         [](OutputBinaryTree& t) {
             // Coordinates are cut to their low byte: 0x1FE becomes 0xFE, which then needs the
             // escape, and 3 is written as it is.
             t.addPoint({0x1FE, 3});
         },
         {0xFD, 0xFE, 0x03}},
        {"write",
         [](OutputBinaryTree& t) {
             // The temporary vector lives until the end of the full expression, so its data
             // pointer holds for the whole call.
             t.write(Bytes{0x00, 0xFE, 0x41}.data(), 3);
         },
         {0x00, 0xFD, 0xFE, 0x41}},
        {"node of type 0xFF", [](OutputBinaryTree& t) { t.startNode(0xFF); }, {0xFE, 0xFD, 0xFF}},
        {"node of type 1", [](OutputBinaryTree& t) { t.startNode(1); }, {0xFE, 0x01}},
        {"endNode", [](OutputBinaryTree& t) { t.endNode(); }, {0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = memoryStream({});
        OutputBinaryTree tree(stream);
        c.write(tree);
        // Constructing the tree has already opened a root of type 0, hence these two bytes before
        // the case's own.
        Bytes expected = {0xFE, 0x00};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(contents(*stream), expected);
    }
}

TEST(BinaryTreeWrite, AddStringRefusesMoreThanTheLengthField)
{
    auto stream = memoryStream({});
    OutputBinaryTree tree(stream);
    tree.addString(std::string(65535, 'a'));
    // The root, the length 0xFFFF with both bytes escaped, the text.
    const uint32_t written = 2 + 4 + 65535;
    EXPECT_EQ(stream->size(), written);
    // 65536 does not fit the 16-bit length field. The unchanged size afterwards shows that the
    // refusal comes before a byte is written.
    EXPECT_EQ(errorOf([&] { tree.addString(std::string(65536, 'a')); }), "too long string");
    EXPECT_EQ(stream->size(), written);

    tree.endNode();
    stream->seek(0);
    auto root = stream->getBinaryTree();
    // The type is the first byte of a node's data, so the string starts at offset 1.
    root->skip(1);
    EXPECT_EQ(root->getString(), std::string(65535, 'a'));
}

TEST(BinaryTreeRead, DataAroundChildrenIsOneRun)
{
    // Root type 0, data A, a child of type 5 with data 0x11, data B, then a
    // second child holding an escaped end marker.
    auto stream = memoryStream({0xFE, 0x00, 0xAA, 0xFE, 0x05, 0x11, 0xFF, 0xBB, 0xFE, 0x06, 0xFD, 0xFF, 0xFF, 0xFF});
    auto root = stream->getBinaryTree();
    EXPECT_EQ(nodeData(*root), (Bytes{0x00, 0xAA, 0xBB}));
    const auto children = root->getChildren();
    ASSERT_EQ(children.size(), 2u);
    // Collecting the children walks the whole root, which leaves the stream behind the root's
    // final 0xFF.
    EXPECT_EQ(stream->tell(), stream->size());
    // Children read out of order: every node re-seeks the shared stream.
    EXPECT_EQ(nodeData(*children[1]), (Bytes{0x06, 0xFF}));
    EXPECT_EQ(nodeData(*children[0]), (Bytes{0x05, 0x11}));
    EXPECT_TRUE(children[0]->getChildren().empty());
}

TEST(BinaryTreeRead, ChildlessNodeLeavesTheStreamAfterItsEnd)
{
    auto stream = memoryStream({0xFE, 0x07, 0xFD, 0xFE, 0x01, 0xFF, 0x42});
    auto root = stream->getBinaryTree();
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(stream->tell(), 6u);
    EXPECT_EQ(stream->getU8(), 0x42);

    // The read of 0x42 moved the stream to 7. Finding it at 6 again shows that unserialize went
    // back over the node, whose own reads then start from its type.
    root->unserialize();
    EXPECT_EQ(stream->tell(), 6u);
    EXPECT_EQ(root->getU8(), 0x07);
    EXPECT_EQ(root->getU8(), 0xFE);
    EXPECT_EQ(root->getU8(), 0x01);
}

TEST(BinaryTreeRead, SkipNodesConsumesToTheEndOfTheCurrentNode)
{
    // From inside a node: a nested node with an escaped marker, then the end.
    auto stream = memoryStream({0x01, 0xFE, 0x02, 0xFD, 0xFF, 0xFE, 0x03, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0x42});
    BinaryTree node(stream);
    node.skipNodes();
    // The 0xFF bytes at 4 and 10 are escaped data; those at 7 and 8 close the two nested nodes,
    // and the one at 11 ends the current node.
    EXPECT_EQ(stream->tell(), 12u);
    EXPECT_EQ(stream->getU8(), 0x42);
}

TEST(BinaryTreeRead, ReadsPastTheDataFailAndKeepThePosition)
{
    // Data: type 1, then a string length of 5 with three bytes only.
    auto stream = memoryStream({0xFE, 0x01, 0x05, 0x00, 'a', 'b', 'c', 0xFF});
    auto node = stream->getBinaryTree();
    node->skip(1);
    EXPECT_EQ(errorOf([&] { node->getString(); }), "BinaryTree: getString failed: string length exceeded buffer size.");
    // The failed getString left the position in front of the length, so the 5 is still there to
    // read.
    EXPECT_EQ(node->getU16(), 5);
    EXPECT_EQ(errorOf([&] { node->getString(4); }),
              "BinaryTree: getString failed: string length exceeded buffer size.");
    EXPECT_EQ(node->getString(3), "abc");

    struct Case
    {
        const char* name;
        // Offset in the unescaped data 01 05 00 'a' 'b' 'c', whose end is 6.
        uint32_t from;
        std::function<void()> read;
        const char* error;
    };
    // getPoint fails with getU8's message: from 5 there is 'c' for the first coordinate and
    // nothing for the second, and the position must still be 5 afterwards.
    const std::vector<Case> cases = {
        {"getU8", 6, [&] { node->getU8(); }, "BinaryTree: getU8 failed"},
        {"getU16", 5, [&] { node->getU16(); }, "BinaryTree: getU16 failed"},
        {"getU32", 3, [&] { node->getU32(); }, "BinaryTree: getU32 failed"},
        {"getU64", 0, [&] { node->getU64(); }, "BinaryTree: getU64 failed"},
        {"getPoint", 5, [&] { node->getPoint(); }, "BinaryTree: getU8 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->seek(c.from);
        EXPECT_EQ(errorOf(c.read), c.error);
        // The bytes still there read from where the failed read began.
        if (c.from < 6) {
            EXPECT_EQ(node->getU8(), Bytes({0x01, 0x05, 0x00, 'a', 'b', 'c'})[c.from]);
        }
    }
}

TEST(BinaryTreeRead, SeekAndSkipStayWithinTheData)
{
    auto stream = memoryStream({0xFE, 0x01, 0x02, 0x03, 0xFF});
    auto node = stream->getBinaryTree();
    // The data is read first, so the bound holds before any other read.
    node->seek(3);
    EXPECT_EQ(errorOf([&] { node->getU8(); }), "BinaryTree: getU8 failed");
    EXPECT_EQ(errorOf([&] { node->seek(4); }), "BinaryTree: seek failed");
    node->seek(1);
    EXPECT_EQ(errorOf([&] { node->skip(3); }), "BinaryTree: seek failed");
    // In 32 bits 1 + 0xFFFFFFFF wraps to 0, so a bound checked on the wrapped sum would let this
    // through.
    EXPECT_EQ(errorOf([&] { node->skip(0xFFFFFFFF); }), "BinaryTree: seek failed");
    node->skip(1);
    EXPECT_EQ(node->getU8(), 0x03);
}

TEST(BinaryTreeRead, StreamEndingInsideANodeFailsInTheStream)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"no end marker", {0xFE, 0x01, 0x02}},
        {"escape at the end", {0xFE, 0x01, 0xFD}},
        {"open child", {0xFE, 0x01, 0xFE, 0x02, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = memoryStream(c.bytes);
        auto node = stream->getBinaryTree();
        // getBinaryTree succeeded because it needs only the opening 0xFE. The missing end shows at
        // the first access to the data, and again on the next one.
        EXPECT_EQ(errorOf([&] { node->getU8(); }), "in file 'tree.bin': read failed");
        EXPECT_EQ(errorOf([&] { node->getChildren(); }), "in file 'tree.bin': read failed");
    }
}

class BinaryTreeFile : public testsupport::PhysFsDirTest
{
protected:
    BinaryTreeFile() : PhysFsDirTest("corvanth-binary-tree") {}
};

TEST_F(BinaryTreeFile, NestedNodesRoundTrip)
{
    const std::string text = "\xFD\xFE\xFF plain";
    {
        auto stream = std::make_shared<FileStream>("tree.bin", PHYSFS_openWrite("tree.bin"), true);
        stream->cache();
        OutputBinaryTree tree(stream);
        tree.addU8(0xFE);
        tree.startNode(0xFD);
        tree.addU16(0xFFFE);
        tree.addU32(0xFDFEFF00);
        tree.startNode(0xFF);
        tree.addString(text);
        tree.addPos(0xFEFF, 0x00FD, 0xFE);
        tree.endNode();
        // The inner node is closed, so these two bytes go on with the data of node 0xFD, right
        // after its addU32 value.
        tree.addPoint({0xFF, 0x10});
        tree.endNode();
        tree.startNode(2);
        tree.endNode();
        tree.write(Bytes{0xFF, 0x00}.data(), 2);
        tree.endNode();
        // Flush has to come before close, because close empties the memory buffer. Close then
        // releases the file for the reads below.
        stream->flush();
        stream->close();
    }

    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "file mode");
        auto stream = std::make_shared<FileStream>("tree.bin", PHYSFS_openRead("tree.bin"), false);
        if (cached)
            stream->cache();
        auto root = stream->getBinaryTree();
        const auto children = root->getChildren();
        ASSERT_EQ(children.size(), 2u);

        // The second child first, then back to the first one and its own child.
        EXPECT_EQ(children[1]->getU8(), 2);
        EXPECT_EQ(errorOf([&] { children[1]->getU8(); }), "BinaryTree: getU8 failed");

        auto& first = *children[0];
        EXPECT_EQ(first.getU8(), 0xFD);
        EXPECT_EQ(first.getU16(), 0xFFFE);
        EXPECT_EQ(first.getU32(), 0xFDFEFF00u);
        EXPECT_EQ(first.getPoint(), Point(0xFF, 0x10));
        const auto grandchildren = first.getChildren();
        ASSERT_EQ(grandchildren.size(), 1u);
        auto& inner = *grandchildren[0];
        EXPECT_EQ(inner.getU8(), 0xFF);
        EXPECT_EQ(inner.getString(), text);
        // What addPos wrote is read back by its parts: two 16-bit values and one byte.
        EXPECT_EQ(inner.getU16(), 0xFEFF);
        EXPECT_EQ(inner.getU16(), 0x00FD);
        EXPECT_EQ(inner.getU8(), 0xFE);
        EXPECT_TRUE(inner.getChildren().empty());

        // The root's data stands before and after its children.
        EXPECT_EQ(nodeData(*root), (Bytes{0x00, 0xFE, 0xFF, 0x00}));
        EXPECT_EQ(stream->tell(), stream->size());
        root->seek(1);
        EXPECT_EQ(root->getU8(), 0xFE);
    }
}

} // namespace
