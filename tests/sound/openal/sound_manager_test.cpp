// The engine's life cycle on OpenAL Soft's null output ("No Output", which
// mixes in real time and discards): falling back from a device that is
// gone, switching devices by reopening or by a restart, the master switch,
// the tick's pace, and a process without any output device. Entries of the
// OpenAL table are replaced only for what the library here cannot do.

#include "sound/sound_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/app/garbage_collection.h"
#include "core/app/seams/script_context.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "sound/sound_test_support.h"

namespace {

// The null output's own name in the full device list. Tests that need a named device which really
// opens ask for this one.
constexpr const char* kNullDevice = "No Output";

class SoundManagerTest : public ::testing::Test
{
protected:
    // The driver choice holds for the process once OpenAL runs, so it is made before a test of the
    // suite opens a device.
    static void SetUpTestSuite() { soundtest::useDrivers("null"); }

    // Runs before the members are destroyed, so terminate() still goes through the test's table
    // entries and its settable time.
    void TearDown() override
    {
        m_sounds.terminate();
        g_clock.update();
    }

    // Moves the settable time on and samples it into the clock.
    void advance(int64_t millis)
    {
        m_time.advanceMillis(millis);
        g_clock.update();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // manager goes while the replaced table and the time source still stand, and m_useTime goes
    // before the m_time it refers to.
    soundtest::ScopedOpenAl m_openAl;
    stdext::ManualTimeSource m_time{50'000'000};
    stdext::ScopedTimeSource m_useTime{m_time};
    SoundManager m_sounds;
};

// Calls of the engine's table that touch a source, and devices opened and
// closed.
struct Counts
{
    // The table holds plain function pointers, and only a lambda without captures converts to one,
    // so the counters have to be static. They outlive a test, which is why the functions that
    // install the counting also set them to 0.
    static inline int sourceCalls = 0;
    static inline int opens = 0;
    static inline int closes = 0;
};

// Counts from the moment of the call on. Each replacement forwards to the library's global
// function, so the sound behaves as before, while a test that calls such a global function
// directly is not counted.
void countSourceCalls(OpenAlFunctions& al)
{
    Counts::sourceCalls = 0;
    al.alSourcePlay = [](ALuint s) { ++Counts::sourceCalls, ::alSourcePlay(s); };
    al.alSourceStop = [](ALuint s) { ++Counts::sourceCalls, ::alSourceStop(s); };
    al.alSourcei = [](ALuint s, ALenum p, ALint v) { ++Counts::sourceCalls, ::alSourcei(s, p, v); };
    al.alSourcef = [](ALuint s, ALenum p, ALfloat v) { ++Counts::sourceCalls, ::alSourcef(s, p, v); };
    al.alSource3f = [](ALuint s, ALenum p, ALfloat x, ALfloat y, ALfloat z) {
        ++Counts::sourceCalls, ::alSource3f(s, p, x, y, z);
    };
    al.alGetSourcei = [](ALuint s, ALenum p, ALint* v) { ++Counts::sourceCalls, ::alGetSourcei(s, p, v); };
    al.alDeleteSources = [](ALsizei n, const ALuint* s) { ++Counts::sourceCalls, ::alDeleteSources(n, s); };
}

void countDevices(OpenAlFunctions& al)
{
    Counts::opens = Counts::closes = 0;
    // The comma operator yields its right side, so the caller gets the device and not the count.
    al.alcOpenDevice = [](const ALCchar* name) { return ++Counts::opens, ::alcOpenDevice(name); };
    al.alcCloseDevice = [](ALCdevice* device) { return ++Counts::closes, ::alcCloseDevice(device); };
}

// Asks OpenAL itself, because SoundSource::isPlaying() also says true for a source that was never
// started.
bool isPlayingInOpenAl(ALuint source)
{
    // A refused query writes nothing, so a name that OpenAL does not know reads as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

TEST_F(SoundManagerTest, ANamedDeviceThatIsGoneFallsBackToTheDefault)
{
    testsupport::LogWatch log;
    // No init() came before: setting a device opens one by itself.
    EXPECT_TRUE(m_sounds.setAudioDevice("Headset that was unplugged"));
    EXPECT_EQ(log.count("Unable to open audio device 'Headset that was unplugged', falling back to default"), 1);
    // The shorter text also matches the message above, so a count of 1 means that opening the
    // default logged no failure of its own.
    EXPECT_EQ(log.count("Unable to open audio device"), 1);
    EXPECT_EQ(m_sounds.getAudioDevice(), "");
    EXPECT_TRUE(m_sounds.isAudioEnabled());
    EXPECT_TRUE(m_sounds.isItemAmbienceRebuildRequested());
}

TEST_F(SoundManagerTest, TheDevicesOfTheSystemAreListed)
{
    // The list comes from the library and needs no open device, so init() is left out.
    const std::vector<std::string> devices = m_sounds.getAudioDevices();
    EXPECT_NE(std::find(devices.begin(), devices.end(), kNullDevice), devices.end());
}

// Which of the two enumeration extensions the library admits to.
struct Enumeration
{
    static inline bool all = true;
    static inline bool plain = true;
};

TEST_F(SoundManagerTest, DevicesAreListedByTheEnumerationTheLibraryOffers)
{
    openAl().alcIsExtensionPresent = [](ALCdevice* device, const ALCchar* name) -> ALCboolean {
        if (std::strcmp(name, "ALC_ENUMERATE_ALL_EXT") == 0)
            return Enumeration::all ? ALC_TRUE : ALC_FALSE;
        if (std::strcmp(name, "ALC_ENUMERATION_EXT") == 0)
            return Enumeration::plain ? ALC_TRUE : ALC_FALSE;
        return ::alcIsExtensionPresent(device, name);
    };
    // With both extensions on offer the fuller one is used, which is how "No Output" gets into the
    // list. It has to be denied first for the plain one to be asked.
    Enumeration::all = false;
    // The plain enumeration names the library's generic device only.
    EXPECT_EQ(m_sounds.getAudioDevices(), std::vector<std::string>{"OpenAL Soft"});
    Enumeration::plain = false;
    EXPECT_TRUE(m_sounds.getAudioDevices().empty());
    // The flags outlive the test, so they go back to their initial values for a repeated run in
    // the same process.
    Enumeration::all = Enumeration::plain = true;
}

TEST_F(SoundManagerTest, TheListenerStandsWhereTheEngineSaysOnTheGround)
{
    m_sounds.init();
    m_sounds.setPosition({12, -7});
    // Each starting value differs from the one expected, so a query that writes nothing cannot
    // pass.
    float x = 0, y = 0, z = 1;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 12.0f);
    EXPECT_EQ(y, -7.0f);
    EXPECT_EQ(z, 0.0f);
}

TEST_F(SoundManagerTest, AutoWhileTheDefaultRunsChangesNothing)
{
    m_sounds.init();
    ASSERT_TRUE(m_sounds.isAudioEnabled());
    // Installed after init(), so the opening done there does not count.
    countDevices(openAl());
    for (const char* name : {"auto", "(auto-select)", ""})
        EXPECT_TRUE(m_sounds.setAudioDevice(name)) << name;
    EXPECT_EQ(Counts::opens, 0);
    EXPECT_EQ(Counts::closes, 0);
}

TEST_F(SoundManagerTest, ARestartSilencesWhatWasMadeBeforeIt)
{
    m_sounds.init();
    // The test keeps this source and its buffer to itself, so they outlive the restart. The source
    // added below belongs to the manager's list, which the restart empties.
    auto held = std::make_shared<SoundSource>();
    auto heldBuffer = std::make_shared<SoundBuffer>();
    held->setBuffer(heldBuffer);
    m_sounds.addSource(std::make_shared<SoundSource>());
    const ALuint oldName = held->getSourceId();
    const ALuint oldBufferName = heldBuffer->getBufferId();

    // The library has no reopen extension: a new name restarts the device.
    countDevices(openAl());
    EXPECT_TRUE(m_sounds.setAudioDevice(kNullDevice));
    EXPECT_EQ(Counts::opens, 1);
    EXPECT_EQ(Counts::closes, 1);
    EXPECT_EQ(m_sounds.getAudioDevice(), kNullDevice);
    EXPECT_TRUE(m_sounds.getSources().empty());
    EXPECT_EQ(m_sounds.getCachedBufferCount(), 0u);
    ASSERT_TRUE(m_sounds.isAudioEnabled());

    // The new context hands the old name out again.
    auto fresh = std::make_shared<SoundSource>();
    // The checks below prove something only if the old and the new objects share a name, since a
    // stray call by held would then hit fresh. Without that the test has to end here.
    ASSERT_EQ(fresh->getSourceId(), oldName);
    fresh->setBuffer(nullptr);

    auto freshBuffer = std::make_shared<SoundBuffer>();
    ASSERT_EQ(freshBuffer->getBufferId(), oldBufferName);

    countSourceCalls(openAl());
    // A new source would say true here, so false shows that held knows its context is gone.
    EXPECT_FALSE(held->isPlaying());
    held->play();
    held->setGain(0.5f);
    held->setPosition({3, 4});
    held->stop();
    held.reset();
    // Destroying held let go of its buffer although it made no OpenAL call.
    EXPECT_EQ(heldBuffer.use_count(), 1);
    heldBuffer.reset();
    EXPECT_EQ(Counts::sourceCalls, 0);
    EXPECT_TRUE(alIsSource(oldName));
    // Deleting buffers is not among the counted calls, so this is the check that the old buffer
    // did not take the new one with it.
    EXPECT_TRUE(alIsBuffer(oldBufferName));
    EXPECT_TRUE(fresh->isPlaying());
}

// The reopen extension, which this library lacks, through the table.
struct Reopen
{
    static inline ALCboolean answer = ALC_TRUE;
    static inline std::string name;
    static ALCboolean ALC_APIENTRY fake(ALCdevice*, const ALCchar* deviceName, const ALCint*)
    {
        // A std::string must not be built from a null pointer, and the marker also tells a null
        // name from an empty one.
        name = deviceName ? deviceName : "(null)";
        return answer;
    }
};

// Both entries are needed: one admits to the extension, the other hands out the function. The
// tests call this after init(), so they rely on the engine asking again at the switch.
void offerReopen(OpenAlFunctions& al, ALCboolean answer)
{
    Reopen::answer = answer;
    Reopen::name.clear();
    al.alcIsExtensionPresent = [](ALCdevice* device, const ALCchar* name) -> ALCboolean {
        // The extension is admitted to only for an open device. A question without one gets the
        // library's own answer.
        if (device && std::strcmp(name, "ALC_SOFT_reopen_device") == 0)
            return ALC_TRUE;
        return ::alcIsExtensionPresent(device, name);
    };
    al.alcGetProcAddress = [](ALCdevice* device, const ALCchar* name) -> void* {
        if (std::strcmp(name, "alcReopenDeviceSOFT") == 0)
            return reinterpret_cast<void*>(&Reopen::fake);
        return ::alcGetProcAddress(device, name);
    };
}

TEST_F(SoundManagerTest, AReopenedDeviceKeepsEverythingPlaying)
{
    m_sounds.init();
    auto source = std::make_shared<SoundSource>();
    m_sounds.addSource(source);
    offerReopen(openAl(), ALC_TRUE);
    countDevices(openAl());
    EXPECT_TRUE(m_sounds.setAudioDevice("Speakers"));
    EXPECT_EQ(Reopen::name, "Speakers");
    EXPECT_EQ(m_sounds.getAudioDevice(), "Speakers");
    EXPECT_EQ(Counts::closes, 0);
    EXPECT_EQ(m_sounds.getSources().size(), 1u);
    // The source was never started, so it reports playing as long as its context lives. After a
    // restart it would say false, as held does in the test before.
    EXPECT_TRUE(source->isPlaying());

    // Back to the default: the reopen is asked for it by a null name.
    EXPECT_TRUE(m_sounds.setAudioDevice("auto"));
    EXPECT_EQ(Reopen::name, "(null)");
    EXPECT_EQ(m_sounds.getAudioDevice(), "");
}

// Each switch is refused and restarts; the warning names the device as the
// caller asked for it, also where that name stands for the default.
TEST_F(SoundManagerTest, ARefusedReopenRestarts)
{
    struct Switch
    {
        const char* requested;
        const char* device;
    };
    // The null device and the default take turns, because asking for the default while it runs
    // would touch no device and log no warning.
    const Switch switches[] = {
        {kNullDevice, kNullDevice},
        {"auto", ""},
        {kNullDevice, kNullDevice},
        {"(auto-select)", ""},
    };
    m_sounds.init();
    offerReopen(openAl(), ALC_FALSE);
    for (const Switch& change : switches) {
        SCOPED_TRACE(change.requested);
        // Sets the counters back to 0 for this switch. The replacements call the library directly,
        // so installing them again does not stack them and one opening still counts once.
        countDevices(openAl());
        testsupport::LogWatch log;
        EXPECT_TRUE(m_sounds.setAudioDevice(change.requested));
        EXPECT_EQ(log.count("alcReopenDeviceSOFT failed for device '" + std::string(change.requested) + "'"), 1);
        EXPECT_EQ(Counts::closes, 1);
        EXPECT_EQ(Counts::opens, 1);
        EXPECT_EQ(m_sounds.getAudioDevice(), change.device);
        EXPECT_TRUE(m_sounds.isAudioEnabled());
    }
}

TEST_F(SoundManagerTest, AContextThatCannotBeMadeLeavesTheEngineClosed)
{
    openAl().alcCreateContext = [](ALCdevice*, const ALCint*) -> ALCcontext* { return nullptr; };
    countDevices(openAl());
    testsupport::LogWatch log;
    m_sounds.init();
    EXPECT_EQ(log.count("unable to create audio context: "), 1);
    // The device was already open when the context failed, so it has to be closed again.
    EXPECT_EQ(Counts::closes, 1);
    EXPECT_FALSE(m_sounds.isAudioEnabled());
    // The request comes with a device that runs, as in the fallback test, and not with a failed
    // start.
    EXPECT_FALSE(m_sounds.isItemAmbienceRebuildRequested());
}

TEST_F(SoundManagerTest, AContextThatCannotBeMadeCurrentStillRuns)
{
    // The context really is made current and only the answer says otherwise, so the engine takes
    // its warning path while its later calls still have a context to work on.
    openAl().alcMakeContextCurrent = [](ALCcontext* context) -> ALCboolean {
        ::alcMakeContextCurrent(context);
        return ALC_FALSE;
    };
    testsupport::LogWatch log;
    m_sounds.init();
    EXPECT_EQ(log.count("unable to make context current: "), 1);
    EXPECT_TRUE(m_sounds.isAudioEnabled());
}

TEST_F(SoundManagerTest, EaxReverbIsWhatTheLibraryKnows)
{
    m_sounds.init();
    EXPECT_TRUE(m_sounds.isEaxEnabled());
    // 0 is OpenAL's answer for a name it does not know. The result changes without a new init(),
    // so the library is asked at the call.
    openAl().alGetEnumValue = [](const ALchar*) -> ALenum { return 0; };
    EXPECT_FALSE(m_sounds.isEaxEnabled());
}

TEST_F(SoundManagerTest, TheTickWorksAtMostEveryHundredMilliseconds)
{
    m_sounds.init();
    auto source = std::make_shared<SoundSource>();
    source->setGain(1.0f);
    // The fade's target is the gain set before it. It rises by 0.1 a second, so the first tick
    // after 1000 ms leaves about 0.1 and the one 100 ms later about 0.11.
    source->setFading(SoundSource::FadingOn, 10.0f);
    m_sounds.addSource(source);
    advance(1000);
    m_sounds.poll();
    const float first = source->getGain();
    EXPECT_GT(first, 0.0f);
    advance(50);
    m_sounds.poll();
    EXPECT_EQ(source->getGain(), first);
    // 50 and 50 make the full 100 ms. The pause is measured from the last tick that worked;
    // counted from the skipped one it would be 50 ms and the gain would stand still.
    advance(50);
    m_sounds.poll();
    EXPECT_GT(source->getGain(), first);
}

TEST_F(SoundManagerTest, TheTickDropsStoppedSourcesAndKeepsTheOrderOfTheRest)
{
    m_sounds.init();
    std::vector<std::shared_ptr<SoundSource>> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(std::make_shared<SoundSource>());
        m_sounds.addSource(sources.back());
    }
    // Started without data, a source stops at once, while the untouched ones still count as
    // playing. The choice covers two neighbours and the last entry, where removing during a walk
    // through the list goes wrong most easily.
    sources[1]->play();
    sources[2]->play();
    sources[4]->play();
    advance(1000);
    m_sounds.poll();
    const std::vector<SoundSourcePtr> kept{sources[0], sources[3]};
    EXPECT_EQ(m_sounds.getSources(), kept);
}

TEST_F(SoundManagerTest, TheMasterSwitchStopsSourcesAndDoesNotRestartThem)
{
    m_sounds.init();
    auto buffer = std::make_shared<SoundBuffer>();
    ASSERT_TRUE(buffer->fillBuffer(AL_FORMAT_MONO16, std::vector<char>(8000), 8000, 8000));
    auto source = std::make_shared<SoundSource>();
    source->setBuffer(buffer);
    // 8000 bytes of 16-bit mono are 4000 samples, half a second at 8000 Hz. The null output mixes
    // in real time, so without the loop the sound could end by itself and hide what the switch
    // does.
    source->setLooping(true);
    m_sounds.addSource(source);
    source->play();
    ASSERT_TRUE(isPlayingInOpenAl(source->getSourceId()));

    m_sounds.disableAudio();
    EXPECT_FALSE(m_sounds.isAudioEnabled());
    // The switch stops the source at once, without waiting for a tick.
    EXPECT_FALSE(isPlayingInOpenAl(source->getSourceId()));
    advance(1000);
    m_sounds.poll();
    EXPECT_TRUE(m_sounds.getSources().empty());

    m_sounds.enableAudio();
    EXPECT_TRUE(m_sounds.isAudioEnabled());
    EXPECT_TRUE(m_sounds.isItemAmbienceRebuildRequested());
    EXPECT_FALSE(isPlayingInOpenAl(source->getSourceId()));
}

TEST_F(SoundManagerTest, AfterTerminateAudioStaysOffUntilSwitchedOn)
{
    m_sounds.init();
    auto held = std::make_shared<SoundSource>();
    m_sounds.terminate();
    EXPECT_FALSE(m_sounds.isAudioEnabled());
    EXPECT_FALSE(held->isPlaying());
    m_sounds.init();
    // Opening the device again does not undo the switch that terminate() turned off, so a caller
    // has to switch audio on as well.
    EXPECT_FALSE(m_sounds.isAudioEnabled());
    m_sounds.setAudioEnabled(true);
    EXPECT_TRUE(m_sounds.isAudioEnabled());
}

TEST_F(SoundManagerTest, TheTickFadesWhatPlaysOnTheDevice)
{
    // Has to come before init(), which opens its device through the table. A loopback device mixes
    // only when asked to, so the test decides how much sound passes between two ticks.
    soundtest::openLoopbackInEngine(openAl());
    m_sounds.init();
    ASSERT_TRUE(m_sounds.isAudioEnabled());
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    auto render = [device] {
        // 4800 frames of two channels, one float for each channel.
        std::vector<float> out(4800 * 2);
        alcRenderSamplesSOFT(device, out.data(), 4800);
        float peak = 0.0f;
        for (const float sample : out)
            peak = std::max(peak, std::abs(sample));
        return peak;
    };
    std::vector<char> pcm(9600);
    // Only the high byte of each sample is set, which on a little-endian machine gives 20 samples
    // of 16384 and then 20 of -16384. The 4800 samples hold 120 whole periods, so the loop closes
    // without a jump.
    for (size_t i = 0; i < pcm.size(); i += 2)
        pcm[i + 1] = (i / 2) % 40 < 20 ? char(0x40) : char(0xc0);
    auto buffer = std::make_shared<SoundBuffer>();
    ASSERT_TRUE(buffer->fillBuffer(AL_FORMAT_MONO16, pcm, int(pcm.size()), soundtest::LoopbackDevice::kRate));
    auto source = std::make_shared<SoundSource>();
    source->setBuffer(buffer);
    source->setLooping(true);
    source->play();
    // The first block is thrown away here and after each tick below, because OpenAL Soft moves to
    // a new gain gradually and the peak would still show the old one.
    render();
    const float full = render();

    source->setFading(SoundSource::FadingOff, 1.0f);
    m_sounds.addSource(source);
    advance(500);
    m_sounds.poll();
    render();
    // 500 ms of a fade of one second leave half the gain. Dividing by the full level takes the
    // device's own scaling out of the comparison.
    EXPECT_NEAR(render() / full, 0.5f, 0.03f);
    advance(500);
    m_sounds.poll();
    render();
    // The end of the fade stops the source, so the silence is exact and needs no tolerance.
    EXPECT_EQ(render(), 0.0f);
    advance(100);
    m_sounds.poll();
    EXPECT_TRUE(m_sounds.getSources().empty());
}

// Counts the script engine's garbage-collection steps that the tick asks for.
class CollectionSteps final : public ScriptContext
{
public:
    int getNativeCallDepth() const override { return 0; }
    std::string traceback(std::string_view, int) override { return {}; }
    std::string getCurrentSourcePath(int) override { return {}; }
    void releaseFieldsTable(int, uint64_t) override {}
    bool collectGarbageStep() override { return ++steps, true; }

    int steps = 0;
};

class SoundCollectionTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        m_previous = std::exchange(g_scriptContext, &m_steps);
        // The collector keeps the time of its last step for the process's
        // life: each test starts later than the one before ended.
        static int64_t s_start = 100'000'000'000;
        // The addition comes first: the first test starts at 110'000'000'000 and the second at
        // 120'000'000'000.
        m_time.set(s_start += 10'000'000'000);
        g_clock.update();
        m_sounds.init();
        // Lets the collector work off what the jump in time or earlier tests made due, so that the
        // count set to 0 below holds only the test's own steps.
        collectFor(500);
        m_steps.steps = 0;
    }
    // The base goes first, so the manager shuts down with the fake context still in place. The
    // global pointer must then be set back, since m_steps dies with the fixture.
    void TearDown() override
    {
        SoundManagerTest::TearDown();
        g_scriptContext = m_previous;
    }

    void collectFor(int64_t millis)
    {
        // Polls the collector alone, every 5 ms, so 200 ms make 40 polls. The sound manager gets
        // no tick and drops nothing meanwhile.
        for (int64_t i = 0; i < millis; i += 5) {
            advance(5);
            GarbageCollection::poll();
        }
    }

    // A tick that drops that many sources that never had data.
    void dropInOneTick(int count)
    {
        std::vector<std::shared_ptr<SoundSource>> sources;
        for (int i = 0; i < count; ++i) {
            sources.push_back(std::make_shared<SoundSource>());
            // Without this the source would count as playing and the tick would keep it.
            sources.back()->play();
            m_sounds.addSource(sources.back());
        }
        advance(SoundManager::kUpdateInterval);
        m_sounds.poll();
        // A failed ASSERT leaves only this helper. The test is marked as failed but its body runs
        // on.
        ASSERT_TRUE(m_sounds.getSources().empty());
    }

    CollectionSteps m_steps;
    ScriptContext* m_previous = nullptr;
};

TEST_F(SoundCollectionTest, TheScriptsCollectOnceMoreThanTwentyFiveSourcesWereDropped)
{
    dropInOneTick(25);
    collectFor(200);
    EXPECT_EQ(m_steps.steps, 0);
    // The drops add up over ticks: 25 are still within the limit, and this one makes 26.
    dropInOneTick(1);
    collectFor(200);
    EXPECT_GT(m_steps.steps, 0);
    // The count started again from 0.
    m_steps.steps = 0;
    dropInOneTick(25);
    collectFor(200);
    EXPECT_EQ(m_steps.steps, 0);
}

TEST_F(SoundCollectionTest, ManyDropsInOneTickStillCount)
{
    // 20 stay within the limit, so nothing sets the count back before the next tick adds to it.
    dropInOneTick(20);
    // 260 in all: a byte-wide count would have wrapped round to 4.
    dropInOneTick(240);
    collectFor(200);
    EXPECT_GT(m_steps.steps, 0);
}

// A process whose OpenAL has no output driver at all.
class NoOutputDeviceTest : public ::testing::Test
{
protected:
    // Derives straight from the test base, because SoundManagerTest would choose the null driver
    // for its suite. A skip in SetUp() also keeps the test body from running.
    void SetUp() override
    {
        if (!soundtest::useDrivers("no-such-backend"))
            GTEST_SKIP() << "OpenAL already runs with other drivers in this process; ctest runs this suite alone";
    }
};

TEST_F(NoOutputDeviceTest, OneErrorAndEverythingLaterIsHarmless)
{
    soundtest::ScopedOpenAl openAlTable;
    stdext::ManualTimeSource time{90'000'000};
    stdext::ScopedTimeSource useTime{time};
    g_clock.update();
    SoundManager sounds;
    testsupport::LogWatch log;
    sounds.init();
    EXPECT_EQ(log.count("Unable to open audio device"), 1);
    // The default is what init() asks for, so there is no second device to fall back to and no
    // second message.
    EXPECT_EQ(log.messages().size(), 1u);
    EXPECT_FALSE(sounds.isAudioEnabled());

    auto source = std::make_shared<SoundSource>();
    source->play();
    source->setFading(SoundSource::FadingOff, 0.0f);
    sounds.addSource(source);
    sounds.poll();
    sounds.setPosition({1, 2});
    sounds.isEaxEnabled();
    EXPECT_TRUE(sounds.getAudioDevices().empty());
    // Unlike with a running default, "auto" is a real attempt to open a device here, and it fails.
    EXPECT_FALSE(sounds.setAudioDevice("auto"));
    sounds.disableAudio();
    sounds.enableAudio();
    sounds.restartAudioDevice("");
    EXPECT_FALSE(sounds.isAudioEnabled());
    sounds.terminate();
    g_clock.update();
}

} // namespace
