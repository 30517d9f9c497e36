#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/lua_object.h"
#include "net/input_message.h"
#include "net/output_message.h"

// Records a session as timed lines of hexadecimal text in "records/<name>"
// under the current directory: the payload of every received message and
// every sent message but the first. The record is written whole when the
// recorder goes, through a temporary file, and never over an existing record.
class PacketRecorder : public LuaObject
{
public:
    explicit PacketRecorder(std::string_view fileName);
    ~PacketRecorder() override;

    void addInputPacket(const InputMessagePtr& message);
    void addOutputPacket(const OutputMessagePtr& message);

    // False when the name was refused or the record exists already.
    bool isRecording() const { return !m_path.empty(); }

private:
    int64_t m_startTime;
    std::filesystem::path m_path;
    std::string m_lines;
    bool m_skipFirstOutput = true;
};

using PacketRecorderPtr = std::shared_ptr<PacketRecorder>;
