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
// every sent message but the one left out: the first sent, or, for a
// protocol that marks it, the one it marks (a login with its credentials,
// whatever was sent before it). The file is created for this recorder
// alone (never over an existing record) and each line is written as it
// comes, so a client that crashes leaves the record up to that moment.
class PacketRecorder : public LuaObject
{
public:
    enum class LeftOut { FirstSent, Marked };

    explicit PacketRecorder(std::string_view fileName, LeftOut leftOut = LeftOut::FirstSent);
    ~PacketRecorder() override;

    void addInputPacket(const InputMessagePtr& message);
    // A marked message is never written, whichever way the recorder leaves
    // messages out.
    void addOutputPacket(const OutputMessagePtr& message, bool marked = false);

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
