#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct PHYSFS_File;

class BinaryTree;
class FileStream;
using BinaryTreePtr = std::shared_ptr<BinaryTree>;
using FileStreamPtr = std::shared_ptr<FileStream>;

// A little-endian binary stream over one file of the virtual file system.
//
// File mode works directly on the PhysFS handle, one call per operation. Memory
// mode (entered through cache(), or from the start for a stream built from
// bytes) works on a copy of the file in a buffer: a readable stream reads the
// whole file once and closes the handle; a writeable one keeps its handle and
// builds the file in the buffer until flush() writes it out.
//
// Every failure throws stdext::exception "in file '<name>': <message>", with
// PhysFS's error text appended when PhysFS reported it. A failed operation
// leaves the position where it was.
class FileStream : public std::enable_shared_from_this<FileStream>
{
public:
    FileStream(std::string name, PHYSFS_File* fileHandle, bool writeable);
    FileStream(std::string name, std::string_view bytes);
    ~FileStream();

    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void cache();
    void close();
    void flush();

    // Copies up to count whole blocks of blockSize bytes into buffer and
    // returns the number of blocks copied; the position moves past them only.
    // In file mode the bytes of a cut-off last block may land in buffer too.
    uint32_t read(void* buffer, uint32_t blockSize, uint32_t count = 1);
    void write(const void* buffer, uint32_t count);
    void seek(uint32_t pos);
    void skip(uint32_t len);

    const std::string& name() const { return m_name; }
    uint32_t size() const;
    uint32_t tell() const;
    bool eof() const;

    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    uint64_t getU64();
    int8_t get8();
    int16_t get16();
    int32_t get32();
    int64_t get64();
    // A 16-bit length, then that many bytes.
    std::string getString();

    // Reads the start marker of a node tree at the position and opens its root.
    // The stream must be owned by a shared pointer: the tree keeps a reference.
    BinaryTreePtr getBinaryTree();

    // The raw node markers, unescaped; OutputBinaryTree adds the escaping.
    void startNode(uint8_t type);
    void endNode();

    void addU8(uint8_t v);
    void addU16(uint16_t v);
    void addU32(uint32_t v);
    void addU64(uint64_t v);
    void add8(int8_t v);
    void add16(int16_t v);
    void add32(int32_t v);
    void add64(int64_t v);
    // A 16-bit length, then the bytes; texts over 65,535 bytes are refused.
    void addString(std::string_view v);

private:
    [[noreturn]] void throwError(std::string_view message, bool physfsError = false) const;
    PHYSFS_File* handleFor(std::string_view message) const;
    void readExact(void* buffer, uint32_t count);

    template<typename T>
    T readLittleEndian();
    template<typename T>
    void writeLittleEndian(T value);

    std::vector<uint8_t> m_data;
    std::string m_name;
    PHYSFS_File* m_fileHandle;
    uint32_t m_pos = 0;
    bool m_writeable;
    bool m_caching = false;
};
