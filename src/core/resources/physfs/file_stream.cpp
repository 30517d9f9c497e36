/*
 * Serves reads and writes on one named file in two modes. In file mode calls go straight to the
 * PhysFS handle; once m_caching is set they work on m_data at m_pos instead, and cache() moves a
 * stream from the first mode to the second. The typed getters and adders pass through
 * readLittleEndian() and writeLittleEndian() to readExact() and write(), so the bytes are the same
 * on any host. Buffered writes reach the file only through flush(): close() drops the buffer
 * without writing it.
 */
#include "core/resources/file_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>

#include "core/app/application.h"
#include "core/app/logger.h"
#include "core/resources/binary_tree.h"
#include "core/resources/physfs/physfs_support.h"
#include "core/stdext/exception.h"

namespace {

// Positions and sizes are uint32_t, so a buffer above 4294967295 bytes could not be addressed.
constexpr uint64_t kMaxSize = std::numeric_limits<uint32_t>::max();
constexpr size_t kMaxStringLength = std::numeric_limits<uint16_t>::max();

} // namespace

// The stream owns fileHandle from here on; close() or the destructor closes it.
FileStream::FileStream(std::string name, PHYSFS_File* fileHandle, bool writeable) :
    m_name(std::move(name)), m_fileHandle(fileHandle), m_writeable(writeable)
{
}

// Copies the bytes and starts in buffer mode with no handle. m_writeable is tested only by flush()
// and cache(), so write() can still change this buffer in memory.
FileStream::FileStream(std::string name, std::string_view bytes) :
    m_data(bytes.begin(), bytes.end()), m_name(std::move(name)), m_fileHandle(nullptr), m_writeable(false),
    m_caching(true)
{
    if (m_data.size() > kMaxSize)
        throwError("file too big");
}

// An exception leaving a destructor would end the program, so a failed close is only logged, and
// the logger has its own guard because it may throw as well.
FileStream::~FileStream()
{
    // Once the application has terminated PhysFS may be gone with it.
    if (g_app.isTerminated())
        return;
    try {
        close();
    } catch (const std::exception& e) {
        try {
            g_logger.error(e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

// Pass physfsError only straight after a failed PhysFS call: the text comes from PhysFS's last
// error code, and reading that code resets it.
void FileStream::throwError(std::string_view message, bool physfsError) const
{
    if (physfsError)
        throw stdext::exception("in file '{}': {}: {}", m_name, message, physfs::lastError());
    throw stdext::exception("in file '{}': {}", m_name, message);
}

// A file-mode stream whose handle was closed has nothing left to work on;
// PhysFS would dereference the null handle.
PHYSFS_File* FileStream::handleFor(std::string_view message) const
{
    if (!m_fileHandle)
        throw stdext::exception("in file '{}': {}: file is closed", m_name, message);
    return m_fileHandle;
}

// Loads the whole file and keeps the position: a 100-byte file read up to byte 10 ends with 100
// bytes in m_data, m_pos at 10 and the handle closed. Calling it again changes nothing.
void FileStream::cache()
{
    // A writeable stream keeps its handle: the buffer is written out by flush().
    if (m_writeable || !m_fileHandle) {
        // Bytes already written through the handle are not brought into m_data, and flush() writes
        // from offset 0, so a writeable stream has to be cached before its first write.
        m_caching = true;
        return;
    }

    const PHYSFS_sint64 pos = PHYSFS_tell(m_fileHandle);
    const PHYSFS_sint64 length = PHYSFS_fileLength(m_fileHandle);
    // The sign is tested before the casts, which would turn PhysFS's -1 for failure into a huge
    // number. The seek to 0 brings in the bytes before pos too.
    if (pos < 0 || length < 0 || uint64_t(pos) > kMaxSize || uint64_t(length) > kMaxSize ||
        !PHYSFS_seek(m_fileHandle, 0))
        throwError("unable to read file data", true);

    // A short read would leave zeros where data belongs, so it fails too; the
    // stream then stays in file mode at its old position.
    std::vector<uint8_t> data(static_cast<size_t>(length));
    if (PHYSFS_readBytes(m_fileHandle, data.data(), PHYSFS_uint64(length)) != length) {
        PHYSFS_seek(m_fileHandle, PHYSFS_uint64(pos));
        throwError("unable to read file data", true);
    }

    PHYSFS_close(m_fileHandle);
    m_fileHandle = nullptr;
    m_data = std::move(data);
    // A position past the end stays there: a later write fills the gap with zeros.
    m_pos = uint32_t(pos);
    m_caching = true;
}

// m_caching keeps its value: a buffered stream then acts as an empty buffer, while one in file
// mode fails in handleFor(). If PhysFS refuses to close, the throw comes before anything is reset.
void FileStream::close()
{
    if (m_fileHandle) {
        // PHYSFS_deinit closes every open handle, so ours is already gone then.
        if (PHYSFS_isInit() && !PHYSFS_close(m_fileHandle))
            throwError("close failed", true);
        m_fileHandle = nullptr;
    }
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_data);
    m_pos = 0;
}

void FileStream::flush()
{
    if (!m_writeable)
        throwError("filestream is not writeable");
    if (!m_fileHandle)
        return;

    // The whole buffer is written from the start each time. While the handle is open m_data can
    // only grow, so a later flush covers all that an earlier one wrote.
    if (m_caching) {
        if (!PHYSFS_seek(m_fileHandle, 0))
            throwError("flush seek failed", true);
        const auto length = PHYSFS_sint64(m_data.size());
        if (PHYSFS_writeBytes(m_fileHandle, m_data.data(), PHYSFS_uint64(length)) != length)
            throwError("flush write failed", true);
    }
    if (!PHYSFS_flush(m_fileHandle))
        throwError("flush failed", true);
}

// Counts whole blocks only. With 10 bytes left, blockSize 4 and count 5, it copies 8 bytes,
// returns 2 and leaves the last 2 unread.
uint32_t FileStream::read(void* buffer, uint32_t blockSize, uint32_t count)
{
    if (blockSize == 0 || count == 0)
        return 0;

    if (m_caching) {
        // cache() can leave m_pos past the end; the test yields 0 there, where the subtraction
        // would wrap.
        const uint32_t left = m_pos < m_data.size() ? uint32_t(m_data.size()) - m_pos : 0;
        const uint32_t blocks = std::min(count, left / blockSize);
        const uint32_t bytes = blocks * blockSize;
        if (bytes > 0)
            std::memcpy(buffer, m_data.data() + m_pos, bytes);
        m_pos += bytes;
        return blocks;
    }

    PHYSFS_File* handle = handleFor("read failed");
    // The product needs 64 bits: 65536 blocks of 65536 bytes would wrap to 0 in 32.
    const PHYSFS_sint64 got = PHYSFS_readBytes(handle, buffer, uint64_t(blockSize) * count);
    if (got < 0)
        throwError("read failed", true);
    // A cut-off block counts as unread: the position goes back to its start.
    const auto partial = PHYSFS_sint64(uint64_t(got) % blockSize);
    if (partial > 0 && !PHYSFS_seek(handle, PHYSFS_uint64(PHYSFS_tell(handle) - partial)))
        throwError("read failed", true);
    return uint32_t(uint64_t(got) / blockSize);
}

// All or nothing: if fewer than count bytes are left it throws with the position where it was,
// which getString() and the typed getters build on.
void FileStream::readExact(void* buffer, uint32_t count)
{
    if (m_caching) {
        if (m_pos > m_data.size() || m_data.size() - m_pos < count)
            throwError("read failed");
        std::memcpy(buffer, m_data.data() + m_pos, count);
        m_pos += count;
        return;
    }

    PHYSFS_File* handle = handleFor("read failed");
    const PHYSFS_sint64 got = PHYSFS_readBytes(handle, buffer, count);
    if (got != PHYSFS_sint64(count)) {
        if (got > 0)
            PHYSFS_seek(handle, PHYSFS_uint64(PHYSFS_tell(handle) - got));
        throwError("read failed", true);
    }
}

void FileStream::write(const void* buffer, uint32_t count)
{
    if (m_caching) {
        // Added in 64 bits so that the sum cannot wrap before the limit is tested. With 10 bytes
        // held, m_pos 8 and count 4, end is 12 and the buffer grows by 2.
        const uint64_t end = uint64_t(m_pos) + count;
        if (end > kMaxSize)
            throwError("write failed");
        if (end > m_data.size())
            m_data.resize(size_t(end));
        // An empty string_view may carry a null pointer, which memcpy must not get even for 0
        // bytes.
        if (count > 0)
            std::memcpy(m_data.data() + m_pos, buffer, count);
        m_pos = uint32_t(end);
        return;
    }

    if (PHYSFS_writeBytes(handleFor("write failed"), buffer, count) != PHYSFS_sint64(count))
        throwError("write failed", true);
}

void FileStream::seek(uint32_t pos)
{
    // The position just past the last byte is allowed, so a write there appends.
    if (m_caching) {
        if (pos > m_data.size())
            throwError("seek failed");
        m_pos = pos;
        return;
    }

    if (!PHYSFS_seek(handleFor("seek failed"), pos))
        throwError("seek failed", true);
}

void FileStream::skip(uint32_t len)
{
    if (m_caching) {
        if (uint64_t(m_pos) + len > m_data.size())
            throwError("seek failed");
        m_pos += len;
        return;
    }

    PHYSFS_File* handle = handleFor("seek failed");
    const PHYSFS_sint64 pos = PHYSFS_tell(handle);
    if (pos < 0 || !PHYSFS_seek(handle, PHYSFS_uint64(pos) + len))
        throwError("seek failed", true);
}

uint32_t FileStream::size() const
{
    if (m_caching)
        return uint32_t(m_data.size());
    if (!m_fileHandle)
        return 0;
    return uint32_t(PHYSFS_fileLength(m_fileHandle));
}

uint32_t FileStream::tell() const
{
    if (m_caching)
        return m_pos;
    if (!m_fileHandle)
        return 0;
    return uint32_t(PHYSFS_tell(m_fileHandle));
}

bool FileStream::eof() const
{
    if (m_caching)
        return m_pos >= m_data.size();
    // A closed stream counts as finished, so a loop that reads until eof() stops.
    if (!m_fileHandle)
        return true;
    return PHYSFS_eof(m_fileHandle) != 0;
}

// The first byte is the lowest: 34 12 read as uint16_t gives 0x1234. Assembling in the unsigned
// type keeps the shifts clear of the sign bit, and the final cast turns FF FF into -1 for int16_t.
template<typename T>
T FileStream::readLittleEndian()
{
    using U = std::make_unsigned_t<T>;
    uint8_t bytes[sizeof(T)];
    readExact(bytes, sizeof(T));
    U value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= U(U(bytes[i]) << (8 * i));
    return T(value);
}

// The mirror of readLittleEndian(): 0x1234 is written as 34 12.
template<typename T>
void FileStream::writeLittleEndian(T value)
{
    using U = std::make_unsigned_t<T>;
    const U bits = U(value);
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = uint8_t(bits >> (8 * i));
    write(bytes, sizeof(T));
}

uint8_t FileStream::getU8()
{
    return readLittleEndian<uint8_t>();
}

uint16_t FileStream::getU16()
{
    return readLittleEndian<uint16_t>();
}

uint32_t FileStream::getU32()
{
    return readLittleEndian<uint32_t>();
}

uint64_t FileStream::getU64()
{
    return readLittleEndian<uint64_t>();
}

int8_t FileStream::get8()
{
    return readLittleEndian<int8_t>();
}

int16_t FileStream::get16()
{
    return readLittleEndian<int16_t>();
}

int32_t FileStream::get32()
{
    return readLittleEndian<int32_t>();
}

int64_t FileStream::get64()
{
    return readLittleEndian<int64_t>();
}

// Reads a 16-bit length and then that many bytes: 02 00 61 62 gives "ab". On failure the position
// returns to the length field.
std::string FileStream::getString()
{
    const uint32_t start = m_pos;
    const uint16_t length = getU16();
    if (length == 0)
        return {};

    if (m_caching) {
        // getU16() has just succeeded, so m_pos is at most the size and the subtraction cannot
        // wrap.
        if (m_data.size() - m_pos < length) {
            m_pos = start;
            throwError("[FileStream::getString] - Read failed");
        }
        std::string text(reinterpret_cast<const char*>(m_data.data() + m_pos), length);
        m_pos += length;
        return text;
    }

    std::string text(length, '\0');
    // The handle is used without handleFor() because getU16() has already thrown if it was null.
    const PHYSFS_sint64 got = PHYSFS_readBytes(m_fileHandle, text.data(), length);
    if (got != length) {
        // Back to the length field, as if nothing had been read.
        const PHYSFS_sint64 back = 2 + std::max<PHYSFS_sint64>(got, 0);
        // With 3 of 5 bytes read, back is 5: the 2 length bytes and the 3 read. A failed read's -1
        // counts as 0.
        PHYSFS_seek(m_fileHandle, PHYSFS_uint64(PHYSFS_tell(m_fileHandle) - back));
        throwError("read failed", true);
    }
    return text;
}

// The tree is given shared ownership of this stream, so the stream must itself be held by a
// shared_ptr or shared_from_this() throws.
BinaryTreePtr FileStream::getBinaryTree()
{
    const uint8_t byte = getU8();
    if (byte != BinaryTree::Start)
        throw stdext::exception("failed to read node start (getBinaryTree): {}", int(byte));
    return std::make_shared<BinaryTree>(shared_from_this());
}

// Writes the start marker that getBinaryTree() expects, then the type byte; endNode() closes the
// node.
void FileStream::startNode(uint8_t type)
{
    addU8(BinaryTree::Start);
    addU8(type);
}

void FileStream::endNode()
{
    addU8(BinaryTree::End);
}

// The argument's type alone fixes how many bytes each adder writes: addU32(1) gives 01 00 00 00.
void FileStream::addU8(uint8_t v)
{
    writeLittleEndian(v);
}

void FileStream::addU16(uint16_t v)
{
    writeLittleEndian(v);
}

void FileStream::addU32(uint32_t v)
{
    writeLittleEndian(v);
}

void FileStream::addU64(uint64_t v)
{
    writeLittleEndian(v);
}

void FileStream::add8(int8_t v)
{
    writeLittleEndian(v);
}

void FileStream::add16(int16_t v)
{
    writeLittleEndian(v);
}

void FileStream::add32(int32_t v)
{
    writeLittleEndian(v);
}

void FileStream::add64(int64_t v)
{
    writeLittleEndian(v);
}

void FileStream::addString(std::string_view v)
{
    // The 16-bit length field is the limit getString reads back.
    if (v.size() > kMaxStringLength)
        throwError("string too long");
    // The length test comes before this first write, so a string that is too long leaves nothing
    // in the stream.
    addU16(uint16_t(v.size()));
    write(v.data(), uint32_t(v.size()));
}
