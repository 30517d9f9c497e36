/*
 * Turns each message into one text line, stamped with the milliseconds since the recorder was
 * made, and writes it to the file the constructor opened. The descriptor carries the whole state:
 * a refused name, a failed open or a failed write leaves it empty, and later messages are then
 * dropped without telling the caller.
 */
#include "net/packet_recorder.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>

#include "core/app/logger.h"
#include "core/base/clock.h"
#include "core/base/posix_file.h"
#include "net/record_line.h"

PacketRecorder::PacketRecorder(std::string_view fileName, LeftOut leftOut) :
    m_startTime(g_clock.millis()), m_skipFirstOutput(leftOut == LeftOut::FirstSent)
{
    if (!records::isPlainName(fileName)) {
        g_logger.error("Refused the record name '{}': a record is a plain file name", fileName);
        return;
    }
    // A failure here needs no report of its own: without the directory the open below fails and
    // logs why.
    std::error_code ignored;
    std::filesystem::create_directory(records::kDirectory, ignored);
    m_path = std::filesystem::path(records::kDirectory) / std::string(fileName);
    // Exclusive: two recorders, or a record kept from before, never share a file.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Saved at once, because a later call may overwrite errno before the message is chosen.
    const int openError = errno;
    m_file.reset(fd);
    if (!m_file) {
        if (openError == EEXIST)
            g_logger.error("The record '{}' exists already; this session is not recorded", fileName);
        else
            g_logger.error("Unable to create the record '{}': {}", m_path.string(), std::strerror(openError));
    }
}

PacketRecorder::~PacketRecorder()
{
    if (m_file) {
        if (const std::error_code error = m_file.close())
            g_logger.error("Unable to write the record '{}': {}", m_path.string(), error.message());
    }
}

void PacketRecorder::writeLine(const std::string& line)
{
    if (const std::error_code error = posix::writeAll(m_file.get(), line)) {
        g_logger.error("Unable to write the record '{}': {}; recording stops", m_path.string(), error.message());
        m_file.reset();
    }
}

void PacketRecorder::addInputPacket(const InputMessagePtr& message)
{
    if (!m_file)
        return;
    // The payload only: what the receive handler reads, behind the reserve.
    const uint32_t end = message->getHeaderPos() + message->getMessageSize();
    // With the header at position 2, a size of 20 and a reserve of 8, end is 22 and the 14 bytes
    // from 8 on are written. The minimum keeps end - start from wrapping when the reserve lies
    // past the end.
    const uint32_t start = std::min<uint32_t>(message->getHeaderReserve(), end);
    const uint8_t* payload = message->getDataBuffer() - message->getHeaderPos() + start;
    writeLine(records::formatLine('<', g_clock.millis() - m_startTime, {payload, end - start}));
}

void PacketRecorder::addOutputPacket(const OutputMessagePtr& message, bool marked)
{
    if (marked)
        return;
    // A marked message has returned above without using up this skip.
    if (m_skipFirstOutput) {
        m_skipFirstOutput = false;
        return;
    }
    if (!m_file)
        return;
    writeLine(records::formatLine('>', g_clock.millis() - m_startTime,
                                  {message->getDataBuffer(), message->getMessageSize()}));
}
