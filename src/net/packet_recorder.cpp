#include "net/packet_recorder.h"

#include <system_error>

#include "core/app/logger.h"
#include "core/base/clock.h"
#include "core/base/posix_file.h"
#include "net/record_line.h"

PacketRecorder::PacketRecorder(std::string_view fileName) : m_startTime(g_clock.millis())
{
    if (!records::isPlainName(fileName)) {
        g_logger.error("Refused the record name '{}': a record is a plain file name", fileName);
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directory(records::kDirectory, ignored);
    std::filesystem::path path = std::filesystem::path(records::kDirectory) / std::string(fileName);
    if (std::filesystem::exists(path, ignored)) {
        g_logger.error("The record '{}' exists already; this session is not recorded", fileName);
        return;
    }
    m_path = std::move(path);
}

PacketRecorder::~PacketRecorder()
{
    if (m_path.empty())
        return;
    posix::AtomicWriteOptions options;
    options.createOnly = true;
    if (const std::error_code error = posix::writeFileAtomically(m_path, m_lines, options))
        g_logger.error("Unable to write the record '{}': {}", m_path.string(), error.message());
}

void PacketRecorder::addInputPacket(const InputMessagePtr& message)
{
    if (m_path.empty())
        return;
    // The payload only: what the receive handler reads, behind the reserve.
    const uint32_t end = message->getHeaderPos() + message->getMessageSize();
    const uint32_t start = std::min<uint32_t>(message->getHeaderReserve(), end);
    const uint8_t* payload = message->getDataBuffer() - message->getHeaderPos() + start;
    m_lines += records::formatLine('<', g_clock.millis() - m_startTime, {payload, end - start});
}

void PacketRecorder::addOutputPacket(const OutputMessagePtr& message)
{
    if (m_skipFirstOutput) {
        m_skipFirstOutput = false;
        return;
    }
    if (m_path.empty())
        return;
    m_lines +=
        records::formatLine('>', g_clock.millis() - m_startTime, {message->getDataBuffer(), message->getMessageSize()});
}
