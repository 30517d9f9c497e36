#pragma once

#include <cstdint>
#include <string>

// What the network layer reads of the game session: the client version picks
// the message frame (header reserve, inner length or padding count). The game
// session registers itself at start-up; until then, and in programs without
// one, a settable stand-in answers.
class SessionVersions
{
public:
    virtual uint16_t getClientVersion() const = 0;
    // The world a game connection names in its first line; none until the
    // session knows one.
    virtual std::string getWorldName() const { return {}; }

protected:
    ~SessionVersions() = default;
};

// The stand-in: holds a version and nothing else.
class FixedSessionVersions final : public SessionVersions
{
public:
    uint16_t getClientVersion() const override { return m_clientVersion; }
    void setClientVersion(uint16_t version) { m_clientVersion = version; }
    std::string getWorldName() const override { return m_worldName; }
    void setWorldName(std::string name) { m_worldName = std::move(name); }

private:
    uint16_t m_clientVersion = 0;
    std::string m_worldName;
};

// nullptr goes back to the stand-in. The source must outlive its use.
void setSessionVersions(const SessionVersions* versions);
const SessionVersions& sessionVersions();
FixedSessionVersions& fallbackSessionVersions();

// The version every message reads at construction, reset and load.
inline uint16_t currentClientVersion()
{
    return sessionVersions().getClientVersion();
}

// From this version on the frame carries a padding count and a block count
// instead of an inner length.
inline constexpr uint16_t kPaddedFrameVersion = 1405;
