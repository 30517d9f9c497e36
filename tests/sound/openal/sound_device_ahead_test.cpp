// The default output device opened ahead of init, on a thread of its own,
// on OpenAL Soft's null output: init takes that device and reports its
// outcome as it reports its own open, a name chosen in between gets its own
// device, and a device nobody took is closed at the end.

#include <gtest/gtest.h>

#include <thread>

#include "core/test_support.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_support.h"

namespace {

constexpr const char* kNullDevice = "No Output";
constexpr const char* kOpenFailure = "Unable to open audio device";

// Devices opened and closed, and the thread of the last open; read after
// init or terminate, which wait for the open made ahead.
struct Devices
{
    static inline int opens = 0;
    static inline int closes = 0;
    static inline bool refuse = false;
    static inline std::thread::id openedOn;
};

void countDevices(OpenAlFunctions& al, bool refuse)
{
    Devices::opens = Devices::closes = 0;
    Devices::refuse = refuse;
    al.alcOpenDevice = [](const ALCchar* name) -> ALCdevice* {
        ++Devices::opens;
        Devices::openedOn = std::this_thread::get_id();
        return Devices::refuse ? nullptr : ::alcOpenDevice(name);
    };
    al.alcCloseDevice = [](ALCdevice* device) { return ++Devices::closes, ::alcCloseDevice(device); };
}

class SoundDeviceAheadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { soundtest::useDrivers("null"); }

    soundtest::ScopedOpenAl m_openAl;
    SoundManager m_sounds;
};

TEST_F(SoundDeviceAheadTest, InitTakesTheDeviceOpenedAheadAndReportsItsOutcome)
{
    struct Case
    {
        const char* what;
        bool refuse;
        int failures;
        bool opened;
    };
    const Case cases[] = {
        {"a device opens", false, 0, true},
        // One attempt only, as without the open ahead: no second wait at init.
        {"there is no device", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundManager sounds;
        countDevices(openAl(), c.refuse);
        testsupport::LogWatch log;
        sounds.beginOpeningDevice();
        sounds.init();
        EXPECT_EQ(Devices::opens, 1);
        EXPECT_NE(Devices::openedOn, std::this_thread::get_id());
        EXPECT_EQ(log.count(kOpenFailure), c.failures);
        // The first call after init reaches the device's context.
        sounds.setPosition({3, 4});
        float x = 0, y = 0, z = 0;
        alGetListener3f(AL_POSITION, &x, &y, &z);
        EXPECT_EQ(x == 3.0f && y == 4.0f, c.opened);
        sounds.terminate();
        EXPECT_EQ(Devices::closes, c.refuse ? 0 : 1);
    }
}

TEST_F(SoundDeviceAheadTest, ANameChosenBeforeInitGetsItsOwnDevice)
{
    countDevices(openAl(), false);
    m_sounds.beginOpeningDevice();
    EXPECT_TRUE(m_sounds.setAudioDevice(kNullDevice));
    EXPECT_EQ(m_sounds.getAudioDevice(), kNullDevice);
    EXPECT_EQ(Devices::opens, 2);
    EXPECT_EQ(Devices::closes, 1) << "the default opened ahead is let go";
    m_sounds.terminate();
    EXPECT_EQ(Devices::closes, 2);
}

TEST_F(SoundDeviceAheadTest, ADeviceNobodyTookIsClosedAtTheEnd)
{
    countDevices(openAl(), false);
    m_sounds.beginOpeningDevice();
    m_sounds.terminate();
    EXPECT_EQ(Devices::opens, 1);
    EXPECT_EQ(Devices::closes, 1);
}

} // namespace
