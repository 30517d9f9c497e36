// g_platform, g_app, g_crypt, g_clock, g_configs and g_logger from Lua.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/api_test_support.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/platform.h"
#include "core/base/clock.h"
#include "core/settings/config_manager.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalBool;
using testsupport::evalInt;
using testsupport::evalString;
using testsupport::LogWatch;

// Adds nothing to the base fixture: the tests that need g_configs start and end it themselves, and
// those that change a process-wide setting put it back.
class SystemSingletonsTest : public testsupport::ApiTest
{
};

TEST_F(SystemSingletonsTest, AppNamesReachTheApplication)
{
    // The name belongs to the whole process, so it is kept and set again below. EXPECT checks do
    // not leave the function, so the restoring line is reached even after a mismatch.
    const std::string before = g_app.getName();
    run("g_app.setName('api test client')");
    EXPECT_EQ(g_app.getName(), "api test client");
    // The surplus argument is dropped.
    EXPECT_EQ(evalString("g_app.getName('surplus')"), "api test client");
    g_app.setName(before);

    EXPECT_EQ(evalString("g_app.getOs()"), Application::getOs());
    EXPECT_EQ(evalString("g_app.getVersion()"), Application::getVersion());
    EXPECT_EQ(evalString("g_app.getBuildType()"), Application::getBuildType());
    EXPECT_FALSE(evalBool("g_app.isRunning()"));
    EXPECT_FALSE(evalBool("g_app.isEncrypted()"));
    EXPECT_EQ(evalString("type(g_app.getFps())"), "number");
    run("g_app.setMaxFps(75)");
    EXPECT_EQ(evalInt("g_app.getMaxFps()"), 75);
    run("g_app.setMaxFps(0)");
    // Each direction is read from the other side or back through Lua: the script's false is seen
    // natively, and its true is seen by the script, which also leaves text drawing on.
    run("g_app.setDrawTexts(false)");
    EXPECT_FALSE(g_app.isDrawingTexts());
    run("g_app.setDrawTexts(true)");
    EXPECT_TRUE(evalBool("g_app.isDrawingTexts()"));
}

// The NIST SHA-256 example and the CRC-32 check value show that the names
// reach the digests.
TEST_F(SystemSingletonsTest, CryptDigestsAndUuids)
{
    EXPECT_EQ(evalString("g_crypt.sha256('abc')"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(evalString("g_crypt.crc32('123456789', false)"), "cbf43926");
    // The second argument chooses upper-case digits; the checksum is the same.
    EXPECT_EQ(evalString("g_crypt.crc32('123456789', true)"), "CBF43926");
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(evalInt("#g_crypt.genUUID()"), 36);
    EXPECT_FALSE(evalBool("g_crypt.genUUID() == g_crypt.genUUID()"));
    EXPECT_TRUE(evalBool("g_crypt.decrypt(g_crypt.encrypt('secret')) == 'secret'"));
    EXPECT_EQ(evalString("g_crypt.decrypt('not sealed')"), "");
}

TEST_F(SystemSingletonsTest, ScriptsCannotSetAPrivateKey)
{
    // The name is missing from the table itself, so the call below fails inside Lua and no native
    // code is reached.
    EXPECT_TRUE(evalBool("g_crypt.rsaSetPrivateKey == nil"));
    EXPECT_NE(luaError("g_crypt.rsaSetPrivateKey('7', '11', '13')").find("attempt to call"), std::string::npos);
    // The modulus 3233 lies between 2048 and 4096, so it takes 12 bits, which round up to the 2
    // bytes reported below.
    run("g_crypt.rsaSetPublicKey('3233', '17')");
    EXPECT_EQ(evalInt("g_crypt.rsaGetSize()"), 2);
}

TEST_F(SystemSingletonsTest, ClockReadings)
{
    // millis() and micros() repeat the reading stored here until the next update, so the script
    // and the native call can be compared for equality.
    g_clock.update();
    // Read as a double because that holds whole numbers exactly up to 2^53, far more than a 32-bit
    // integer would.
    EXPECT_EQ(int64_t(eval<double>("g_clock.millis()")), g_clock.millis());
    EXPECT_EQ(int64_t(eval<double>("g_clock.micros()")), g_clock.micros());
    // The real readings are taken at the time of the call, so they can equal the stored one or be
    // later, but not earlier.
    EXPECT_TRUE(evalBool("g_clock.realMicros() >= g_clock.micros()"));
    EXPECT_TRUE(evalBool("g_clock.realMillis() >= g_clock.millis()"));
    EXPECT_TRUE(evalBool("math.abs(g_clock.seconds() - g_clock.millis() / 1000) < 0.01"));
}

TEST_F(SystemSingletonsTest, ConfigsHandOutConfigObjects)
{
    g_configs.init();
    // get must hand back the very object create made, hence the comparison with ==. The unload in
    // the middle matters: after it the value 7 can come only from the saved file, so load proves
    // that save worked. Asking for a missing file gives nil, not an error.
    run(R"(
        local config = g_configs.create('/api_settings.cvml')
        assert(config ~= nil)
        config:setValue('volume', '7')
        config:setList('servers', {'a', 'b'})
        assert(config:getValue('volume') == '7')
        assert(config:exists('servers') and #config:getList('servers') == 2)
        assert(config:save())
        assert(g_configs.get('/api_settings.cvml') == config)
        assert(g_configs.unload('/api_settings.cvml'))
        assert(g_configs.get('/api_settings.cvml') == nil)
        local again = g_configs.load('/api_settings.cvml')
        assert(again:getValue('volume') == '7')
        assert(again:getFileName() == '/api_settings.cvml')
        g_configs.unload('/api_settings.cvml')
        assert(g_configs.load('/missing.cvml') == nil)
    )");
    EXPECT_TRUE(fs::exists(m_writeDir / "api_settings.cvml"));
    g_configs.terminate();
}

TEST_F(SystemSingletonsTest, ConfigNamesStayInTheWriteDirectory)
{
    g_configs.init();
    LogWatch watch;
    // create still returns an object for such a name, since save can be called on it; it is the
    // save that answers false.
    EXPECT_FALSE(evalBool("g_configs.create('../escaped.cvml'):save()"));
    EXPECT_GE(watch.count("leaves the write directory"), 1);
    EXPECT_FALSE(fs::exists(m_writeDir.parent_path() / "escaped.cvml"));
    g_configs.terminate();
}

TEST_F(SystemSingletonsTest, LoggerLevelsAndCallback)
{
    // The watch has to exist before the first line is logged, as its counts below cover all three
    // messages.
    LogWatch watch;
    run("g_logger.info('api info line')");
    // Level 3 is the warning level, the same number the callback below receives for
    // g_logger.warning.
    run("g_logger.log(3, 'api warning line')");
    // A missing level reads as 0, the finest, which the default level drops.
    run("g_logger.log(nil, 'api dropped line')");
    EXPECT_EQ(watch.count("api info line"), 1);
    EXPECT_EQ(watch.count("api warning line"), 1);
    EXPECT_EQ(watch.count("api dropped line"), 0);
    EXPECT_EQ(evalInt("g_logger.getLevel()"), int(g_logger.getLevel()));

    // The logger keeps the function itself: no other reference is needed.
    run(R"(
        seen = {}
        g_logger.setOnLog(function(level, message, time) seen[#seen + 1] = {level, message, time} end)
        collectgarbage() collectgarbage()
        g_logger.warning('api callback line')
    )");
    // The logger hands messages to the callback from the logic thread's dispatcher.
    g_dispatcher.poll();
    // The last entry is read, so lines that were logged earlier and reached the callback do not
    // matter.
    EXPECT_EQ(evalInt("seen[#seen][1]"), 3);
    EXPECT_NE(evalString("seen[#seen][2]").find("api callback line"), std::string::npos);
    EXPECT_EQ(evalString("type(seen[#seen][3])"), "number");
    // The logger outlives the script engine, so it must let go of the Lua function before
    // teardown.
    run("g_logger.setOnLog(nil)");
}

TEST_F(SystemSingletonsTest, LogFileMustLieInTheWriteDirectory)
{
    LogWatch watch;
    const fs::path outside = m_writeDir.parent_path() / "outside.log";
    // The same place is tried as an absolute path and as a relative one that climbs out, which
    // gives the two refusals counted below.
    run("g_logger.setLogFile('" + outside.string() + "')");
    run("g_logger.setLogFile('../outside.log')");
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(watch.count("Refused log file"), 2);

    // A bare name is taken relative to the write directory, where the file is looked for below.
    run("g_logger.setLogFile('client.log')");
    run("g_logger.warning('api file line')");
    // The file is read while the logger still has it in use, so the line must have reached the
    // disk by the time warning() returns.
    EXPECT_NE(testsupport::readFile(m_writeDir / "client.log").find("api file line"), std::string::npos);
}

TEST_F(SystemSingletonsTest, PlatformStartsProgramsWithAnArgumentVector)
{
    const fs::path output = m_writeDir / "argv.txt";
    const fs::path marker = m_writeDir / "marker";
    // The writer puts its arguments after the first into the file named by the first, one to a
    // line. A shell would run the touch and split 'a b' in two, so the arguments show whether one
    // was involved. The paths are pasted into single-quoted Lua strings and must hold no quote.
    run("assert(g_platform.spawnProcess('" ARGV_WRITER "', {'" + output.string() + "', '$(touch " + marker.string() +
        ")', 'a b'}))");
    // spawnProcess does not wait for the program, so the file is awaited for up to 200 rounds of
    // 10 ms, about 2 seconds.
    for (int i = 0; i < 200 && !fs::exists(output); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The file can exist before its text is complete; this gives the writer time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(testsupport::readFile(output), "$(touch " + marker.string() + ")\na b\n");
    EXPECT_FALSE(fs::exists(marker));
    // A command line is no program name.
    EXPECT_FALSE(evalBool("g_platform.spawnProcess('" ARGV_WRITER " x; touch " + marker.string() + "', {})"));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SystemSingletonsTest, PlatformOpensWebAddressesOnly)
{
    const auto saved = g_platform.openCommand();
    // A program that does nothing and succeeds stands in for the opener, so the accepted address
    // starts no browser. The saved command is put back at the end, as g_platform is shared.
    g_platform.setOpenCommand({"/bin/true"});
    EXPECT_TRUE(evalBool("g_platform.openUrl('https://example.com/', true)"));
    EXPECT_FALSE(evalBool("g_platform.openUrl('file:///etc/passwd', true)"));
    EXPECT_FALSE(evalBool("g_platform.openUrl('javascript:alert(1)', true)"));
    g_platform.setOpenCommand(saved);
}

TEST_F(SystemSingletonsTest, PlatformFileChangesStayInTheWriteDirectory)
{
    // The file lies beside the write directory and has known text, so a removal or an overwrite
    // would show.
    const fs::path outside = m_writeDir.parent_path() / "outside.txt";
    testsupport::writeFile(outside, "keep");
    testsupport::writeFile(m_writeDir / "inside.txt", "copy me");
    LogWatch watch;
    EXPECT_FALSE(evalBool("g_platform.removeFile('" + outside.string() + "')"));
    EXPECT_FALSE(evalBool("g_platform.removeFile('../outside.txt')"));
    EXPECT_FALSE(
        evalBool("g_platform.copyFile('" + (m_writeDir / "inside.txt").string() + "', '" + outside.string() + "')"));
    EXPECT_EQ(testsupport::readFile(outside), "keep");
    // One refusal each for the absolute path, the path that climbs out and the copy whose target
    // lies outside.
    EXPECT_EQ(watch.count("Refused"), 3);

    // The limit is on the target alone: a file from outside may be copied in.
    EXPECT_TRUE(evalBool("g_platform.copyFile('" + outside.string() + "', 'copy.txt')"));
    EXPECT_EQ(testsupport::readFile(m_writeDir / "copy.txt"), "keep");
    // An absolute path is accepted when it lies inside the write directory, so the place decides
    // and not the form of the path.
    EXPECT_TRUE(evalBool("g_platform.removeFile('" + (m_writeDir / "copy.txt").string() + "')"));
    EXPECT_FALSE(fs::exists(m_writeDir / "copy.txt"));
    EXPECT_TRUE(evalBool("g_platform.fileExists('" + outside.string() + "')"));
}

TEST_F(SystemSingletonsTest, PlatformFigures)
{
    EXPECT_EQ(evalInt("g_platform.getProcessId()"), int(getpid()));
    // The first five characters are compared, leaving room for whatever the system adds after the
    // name.
    EXPECT_EQ(evalString("g_platform.getOSName()").substr(0, 5), "Linux");
    EXPECT_TRUE(evalBool("g_platform.getTotalSystemMemory() > 0"));
    EXPECT_TRUE(evalBool("g_platform.isDesktop() and not g_platform.isMobile()"));
    run("device = g_platform.getDevice()");
    EXPECT_EQ(evalInt("device.type"), 1);
    // The script sees the enum as a plain number; 2 is OsLinux, as the short name below confirms.
    EXPECT_EQ(evalInt("device.os"), 2);
    EXPECT_EQ(evalString("g_platform.getOsShortName(2)"), g_platform.getOsShortName(OsLinux));
}

} // namespace
