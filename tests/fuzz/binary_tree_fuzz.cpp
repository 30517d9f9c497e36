// Node trees: the reader agrees with a small model of the format on every
// node's data and children, and fails exactly where the model runs out of
// bytes; a tree derived from the input, written with OutputBinaryTree, comes
// out as the model encodes it and reads back unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/resources/binary_tree.h"
#include "core/resources/file_stream.h"
#include "fuzz_check.h"

namespace {

// Each input is read twice, by BinaryTree and by the small recursive model readModel, and compare
// walks both trees in step. The model is built first; where it runs out of bytes it returns
// nothing, and compare then demands that the real reader fails too. A whole tree goes on to
// checkWriteBack, where derive shapes it as OutputBinaryTree can write it, encode gives the
// expected bytes, and compare checks the tree read back. nestingDepth has to run before the model,
// because readModel, compare, derive and encode all recurse once per level.
constexpr uint8_t kEscape = 0xFD;
constexpr uint8_t kStart = 0xFE;
constexpr uint8_t kEnd = 0xFF;
// The model recurses; deeper inputs are left to the reader alone.
constexpr int kMaxDepth = 200;

struct ModelNode
{
    std::vector<uint8_t> data;
    std::vector<ModelNode> children;
};

// The node whose start marker stands just before pos; nothing when the bytes
// end before its end marker.
std::optional<ModelNode> readModel(std::span<const uint8_t> bytes, size_t& pos)
{
    // On return pos stands just after this node's end marker, so the caller's loop goes on with
    // its own bytes. Data on both sides of a child lands in the same vector: FE 01 FE 02 FF 03 FF
    // read from pos 1 gives data {01, 03} and one child with data {02}.
    ModelNode node;
    while (pos < bytes.size()) {
        const uint8_t byte = bytes[pos++];
        if (byte == kEnd)
            return node;
        if (byte == kStart) {
            auto child = readModel(bytes, pos);
            if (!child)
                return std::nullopt;
            node.children.push_back(std::move(*child));
        } else if (byte == kEscape) {
            if (pos == bytes.size())
                return std::nullopt;
            // The byte after an escape is data whatever its value, so an escaped FE or FF neither
            // opens nor closes a node.
            node.data.push_back(bytes[pos++]);
        } else {
            node.data.push_back(byte);
        }
    }
    return std::nullopt;
}

int nestingDepth(std::span<const uint8_t> bytes)
{
    // Counts markers without recursion and steps over escaped bytes as readModel does. The count
    // can drop below zero only after the root has closed, and the model reads nothing from there
    // on.
    int depth = 0;
    int deepest = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == kEscape)
            ++i;
        else if (bytes[i] == kStart)
            deepest = std::max(deepest, ++depth);
        else if (bytes[i] == kEnd)
            --depth;
    }
    return deepest;
}

uint64_t littleEndian(const std::vector<uint8_t>& data, size_t at, size_t width)
{
    // The caller makes sure that at + width stays within the data. Each byte is widened before the
    // shift, since shifts go up to 56 bits: {34, 12} with width 2 gives 0x1234.
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t(data[at + i]) << (8 * i);
    return value;
}

// The typed readers over the node's data, each from the start.
void checkTypedReads(BinaryTree& node, const std::vector<uint8_t>& data)
{
    const size_t size = data.size();
    node.seek(0);
    for (size_t at = 0; at < size; ++at)
        fuzz::check(node.getU8() == data[at], "getU8 differs from the model");
    // The loop leaves the position at the end of the data, so one more byte has to fail; for an
    // empty node this is the very first read.
    fuzz::check(fuzz::fails([&] { node.getU8(); }), "getU8 reads past the node's data");

    node.seek(0);
    if (size >= 8)
        fuzz::check(node.getU64() == littleEndian(data, 0, 8), "getU64 differs from the model");
    else
        fuzz::check(fuzz::fails([&] { node.getU64(); }), "getU64 reads past the node's data");
    node.seek(0);
    if (size >= 4)
        fuzz::check(node.getU32() == littleEndian(data, 0, 4), "getU32 differs from the model");
    else
        fuzz::check(fuzz::fails([&] { node.getU32(); }), "getU32 reads past the node's data");

    node.seek(0);
    const size_t length = size >= 2 ? littleEndian(data, 0, 2) : 0;
    // The length is taken from size - 2, not added to 2, and size >= 2 is tested first so the
    // subtraction cannot wrap. Data 03 00 61 62 63 has size - 2 = 3 and length 3, and reads as
    // "abc"; without the 63 it must fail.
    if (size >= 2 && size - 2 >= length) {
        const std::string text = node.getString();
        fuzz::check(text == std::string(data.begin() + 2, data.begin() + 2 + std::ptrdiff_t(length)),
                    "getString differs from the model");
    } else {
        fuzz::check(fuzz::fails([&] { node.getString(); }), "getString reads past the node's data");
        // No seek comes before this read: it gets the length again only if the failed getString
        // left the position at 0.
        fuzz::check(size < 2 || node.getU16() == length, "a failed getString moved the position");
    }
    fuzz::check(fuzz::fails([&] { node.seek(uint32_t(size) + 1); }), "seek goes past the node's data");
}

void compare(BinaryTree& node, const std::optional<ModelNode>& model)
{
    // Only the root can lack a model, since a child cut short makes readModel drop its parents as
    // well.
    if (!model) {
        fuzz::check(fuzz::fails([&] { node.getChildren(); }), "children read from a node cut short");
        fuzz::check(fuzz::fails([&] { node.getU8(); }), "data read from a node cut short");
        return;
    }
    checkTypedReads(node, model->data);
    const std::vector<BinaryTreePtr> children = node.getChildren();
    fuzz::check(children.size() == model->children.size(), "child count differs from the model");
    for (size_t i = 0; i < children.size(); ++i)
        compare(*children[i], model->children[i]);
}

// The tree as OutputBinaryTree writes it: the first data byte is the type
// (0 when there is none), the data follows before the children.
void encode(const ModelNode& node, std::vector<uint8_t>& out)
{
    out.push_back(kStart);
    for (const uint8_t byte : node.data) {
        if (byte >= kEscape)
            out.push_back(kEscape);
        out.push_back(byte);
    }
    for (const auto& child : node.children)
        encode(child, out);
    out.push_back(kEnd);
}

ModelNode derive(const ModelNode& node, bool root)
{
    ModelNode derived;
    // Afterwards every node has at least one data byte, its type, which writeChildren relies on
    // when it takes data[0] and size() - 1.
    derived.data = node.data;
    if (derived.data.empty())
        derived.data.push_back(0);
    if (root)
        derived.data[0] = 0; // OutputBinaryTree opens the root as type 0
    for (const auto& child : node.children)
        derived.children.push_back(derive(child, false));
    return derived;
}

void writeChildren(OutputBinaryTree& out, const ModelNode& node)
{
    for (const auto& child : node.children) {
        out.startNode(child.data[0]);
        out.write(child.data.data() + 1, child.data.size() - 1);
        writeChildren(out, child);
        out.endNode();
    }
}

void checkWriteBack(const ModelNode& model)
{
    const ModelNode tree = derive(model, true);
    const auto stream = std::make_shared<FileStream>("written.bin", std::string_view());
    // The root is already open after construction, so only its data after the type byte is written
    // here, and the last endNode closes it. That must happen before the stream's size is taken.
    OutputBinaryTree out(stream);
    out.write(tree.data.data() + 1, tree.data.size() - 1);
    writeChildren(out, tree);
    out.endNode();

    std::vector<uint8_t> expected;
    encode(tree, expected);
    std::vector<uint8_t> written(stream->size());
    stream->seek(0);
    stream->read(written.data(), 1, uint32_t(written.size()));
    fuzz::check(written == expected, "OutputBinaryTree writes other bytes than the model");

    stream->seek(0);
    compare(*stream->getBinaryTree(), tree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (nestingDepth(bytes) > kMaxDepth)
        return 0;
    const auto stream = std::make_shared<FileStream>("fuzz.bin", fuzz::textOf(data, size));
    if (size == 0 || bytes[0] != kStart) {
        fuzz::check(fuzz::fails([&] { stream->getBinaryTree(); }), "a tree opened without its start marker");
        return 0;
    }

    // The root's start marker was checked above, and readModel expects to begin just after it.
    size_t pos = 1;
    const std::optional<ModelNode> model = readModel(bytes, pos);
    compare(*stream->getBinaryTree(), model);
    if (model)
        checkWriteBack(*model);
    return 0;
}
