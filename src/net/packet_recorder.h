#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/lua_object.h"
#include "core/base/posix_file.h"
#include "net/input_message.h"
#include "net/output_message.h"

// Records a session as timed lines of hexadecimal text in "records/<name>"
// under the current directory: the payload of every received message and
// every sent message but the first. The file is created for this recorder
// alone (never over an existing record) and each line is written as it
// comes, so a client that crashes leaves the record up to that moment.
class PacketRecorder : public LuaObject
{
public:
    explicit PacketRecorder(std::string_view fileName);
    ~PacketRecorder() override;

    void addInputPacket(const InputMessagePtr& message);
    void addOutputPacket(const OutputMessagePtr& message);

    // False when the name was refused, the record exists already or a
    // write failed.
    bool isRecording() const { return bool(m_file); }

private:
    void writeLine(const std::string& line);

    int64_t m_startTime;
    std::filesystem::path m_path;
    posix::FileDescriptor m_file;
    bool m_skipFirstOutput = true;
};

using PacketRecorderPtr = std::shared_ptr<PacketRecorder>;
