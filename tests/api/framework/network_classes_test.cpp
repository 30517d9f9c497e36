// InputMessage, OutputMessage and Connection from Lua: the script runs every
// name and checks the values and errors it sees.

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "api/api_test_support.h"
#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "net/connection.h"
#include "net/net_poll_support.h"
#include "net/net_test_support.h"

namespace {

using namespace std::chrono_literals;
using nettest::pollUntil;

// Lets scripts use the network classes over real loopback sockets, with raw asio sockets or a Lua
// server as the other side. Nothing completes inside a script call: the test starts an operation,
// then polls until the handler has left its result in a Lua global. Server, connection and
// protocol are tested together, including what the handlers receive when an accept is aborted or a
// connect is refused. The login test runs on a thread pool of its own and brings the answer back
// through the dispatcher.
class NetworkClassesTest : public testsupport::ApiTest
{
protected:
    void TearDown() override
    {
        // Drops the script's references to sockets. Lua frees an object with a finalizer only in
        // the cycle after the one that finalizes it, hence two collections.
        run("server = nil proto = nil accepted = nil collectgarbage() collectgarbage()");
        // The condition is never true, so this simply polls for 30 ms, giving cancelled operations
        // time to finish before the base fixture goes down.
        pollUntil([] { return false; }, 30ms);
        ApiTest::TearDown();
    }

    // A loopback port nothing listens on.
    static uint16_t freePort()
    {
        // Port 0 lets the system choose. The acceptor closes on return, which frees the port for
        // the caller but does not reserve it.
        asio::ip::tcp::acceptor probe(g_ioService, {asio::ip::address_v4::loopback(), 0});
        return probe.local_endpoint().port();
    }

    static bool logged(const std::string& start)
    {
        for (const auto& message : g_logger.getHistory()) {
            // rfind from position 0 can match only at the start of the message, so the system's
            // own error text after the prefix may vary.
            if (message.message.rfind(start, 0) == 0)
                return true;
        }
        return false;
    }
};

TEST_F(NetworkClassesTest, ScriptsReadWriteAndAskForTheAddress)
{
    g_lua.pushObject(std::make_shared<Connection>());
    g_lua.setGlobal("CONN");
    // The checks live in a Lua script next to the names file and reach the unconnected connection
    // through the global CONN.
    run(testsupport::readFile(std::filesystem::path(FRAMEWORK_NAMES_FILE).parent_path() / "lua" / "network.lua"));
    run("CONN = nil collectgarbage() collectgarbage()");
}

TEST_F(NetworkClassesTest, ServersAcceptOneAtATimeAndAbortOnClose)
{
    const uint16_t port = freePort();
    run("accepted = {} server = Server.create(" + std::to_string(port) + ")");
    // The table keeps each connection alive for the later steps. A row is added for failed accepts
    // as well, so its length counts handler calls.
    run("function server:onAccept(connection, text, number) "
        "  accepted[#accepted + 1] = {connection = connection, ip = connection:getIp(), number = number} end");
    ASSERT_TRUE(eval<bool>("server:isOpen()"));
    run("server:acceptNext()");
    asio::ip::tcp::socket first(g_ioService), second(g_ioService);
    // Both connects return without an accept by the server, because the system completes them into
    // the listening backlog.
    first.connect({asio::ip::address_v4::loopback(), port});
    second.connect({asio::ip::address_v4::loopback(), port});
    ASSERT_TRUE(pollUntil([&] { return eval<int>("#accepted") == 1; }));
    // Polls a little longer, so that an unwanted second accept would have time to show up.
    pollUntil([] { return false; }, 30ms);
    EXPECT_EQ(eval<int>("#accepted"), 1) << "one acceptNext accepts one peer";
    EXPECT_EQ(eval<int>("accepted[1].number"), 0);
    EXPECT_EQ(eval<int>("accepted[1].ip"), 16777343) << "127.0.0.1 with its first octet lowest";

    // The accepted connection carries framed messages for a protocol.
    run("proto = Protocol.create() proto:setConnection(accepted[1].connection) "
        "assert(proto:getConnection() == accepted[1].connection) "
        "local out = OutputMessage.create() out:addBytes('hi') proto:send(out) "
        "function proto:onRecv(message) received = message:getBuffer() end proto:recv()");
    // Room for the whole frame: a two-byte length, low byte first, and the two bytes of 'hi'.
    std::string frame(4, '\0');
    bool read = false;
    // Asynchronous because the send also needs this thread to poll; a blocking read here could
    // wait forever.
    asio::async_read(first, asio::buffer(frame), [&](const std::error_code&, size_t) { read = true; });
    ASSERT_TRUE(pollUntil([&] { return read; }));
    EXPECT_EQ(frame, std::string("\2\0hi", 4));
    // The explicit length keeps the zero byte of the header; without it the string would end after
    // the first byte.
    asio::write(first, asio::buffer(std::string("\3\0abc", 5)));
    ASSERT_TRUE(pollUntil([&] { return eval<bool>("received ~= nil"); }));
    // The received buffer still has the length header in front, so 'abc' gives five bytes.
    EXPECT_EQ(eval<std::string>("received"), std::string("\3\0abc", 5));

    // The second peer waited in the backlog; closing aborts the pending accept once.
    run("server:acceptNext()");
    ASSERT_TRUE(pollUntil([&] { return eval<int>("#accepted") == 2; }));
    // The accept is still pending when the server closes, so it ends through the same handler,
    // with an error number.
    run("server:acceptNext() server:close()");
    EXPECT_FALSE(eval<bool>("server:isOpen()"));
    ASSERT_TRUE(pollUntil([&] { return eval<int>("#accepted") == 3; }));
    pollUntil([] { return false; }, 30ms);
    EXPECT_EQ(eval<int>("#accepted"), 3);
    EXPECT_EQ(eval<int>("accepted[3].number"), asio::error::operation_aborted);
    EXPECT_EQ(eval<int>("accepted[3].ip"), 0) << "the aborted accept hands out an unconnected connection";

    // Accepting on a closed server reports its error through the handler, while closing it a
    // second time raises a Lua error.
    run("server:acceptNext()");
    ASSERT_TRUE(pollUntil([&] { return eval<int>("#accepted") == 4; }));
    EXPECT_EQ(eval<int>("accepted[4].number"), asio::error::bad_descriptor);
    EXPECT_NE(luaError("server:close()").find("cancel: "), std::string::npos);
    EXPECT_FALSE(eval<bool>("server:isOpen()"));
}

TEST_F(NetworkClassesTest, AServerThatCannotListenIsNil)
{
    // Stays open to the end of the test, so the port is in use for both attempts.
    asio::ip::tcp::acceptor taken(g_ioService, {asio::ip::address_v4::loopback(), 0});
    const std::string port = std::to_string(taken.local_endpoint().port());
    EXPECT_TRUE(eval<bool>("Server.create(" + port + ") == nil"));
    EXPECT_TRUE(logged("Failed to initialize server: bind: "));
    // The log names the address and not the bind, although the port is still taken: the address
    // text is rejected first.
    EXPECT_TRUE(eval<bool>("Server.create(" + port + ", 'no address') == nil"));
    EXPECT_TRUE(logged("Failed to initialize server: address: "));
}

TEST_F(NetworkClassesTest, ScriptsDriveAProtocol)
{
    const uint16_t port = freePort();
    run("accepted = {} server = Server.create(" + std::to_string(port) +
        ") function server:onAccept(connection) accepted[#accepted + 1] = connection end server:acceptNext()");
    // 0xFFFFFFFF must come back as a positive number, which a signed 32-bit conversion would
    // spoil. The generated key is random, so its length alone is checked. The handlers are set
    // before connect, and isConnecting holds right after it because the connection completes only
    // in later polling.
    run("proto = Protocol.create() assert(not proto:isConnected() and not proto:isConnecting()) "
        "proto:setXteaKey(1, 2, 3, 0xFFFFFFFF) local key = proto:getXteaKey() "
        "assert(#key == 4 and key[1] == 1 and key[4] == 0xFFFFFFFF) "
        "proto:generateXteaKey() assert(#proto:getXteaKey() == 4) "
        "proto:enableXteaEncryption() proto:enabledSequencedPackets() proto:enableChecksum() "
        "function proto:onConnect() connected = true end "
        "function proto:onError(text, number) failure = number end "
        "proto:connect('127.0.0.1', " +
        std::to_string(port) + ") assert(proto:isConnecting())");
    // Waits for both ends, since the client's connect and the server's accept are reported
    // separately.
    ASSERT_TRUE(pollUntil([&] { return eval<bool>("connected == true") && eval<int>("#accepted") == 1; }));
    EXPECT_TRUE(eval<bool>("proto:isConnected()"));
    run("proto:disconnect()");
    // The state changes within the disconnect call itself, with no polling in between.
    EXPECT_FALSE(eval<bool>("proto:isConnected()"));

    // A refused connection reaches onError.
    run("proto = Protocol.create() function proto:onError(text, number) failure = number end "
        "proto:connect('127.0.0.1', " +
        std::to_string(freePort()) + ")");
    ASSERT_TRUE(pollUntil([&] { return eval<bool>("failure ~= nil"); }));
    EXPECT_EQ(eval<int>("failure"), int(asio::error::connection_refused));
}

TEST_F(NetworkClassesTest, AWebLoginAnswersThroughEnterGame)
{
    // The login runs on this private pool; the previous one is kept and put back once the answer
    // has been delivered.
    auto previousPool = std::move(g_asyncDispatcher);
    g_asyncDispatcher = std::make_unique<ThreadPool>(2);
    // The answer arrives in the global table EnterGame, and the request number 3 comes back as its
    // first argument.
    run("EnterGame = {} function EnterGame.loginFailed(id, message, code) failed = {id, message, code} end "
        "local login = LoginHttp.create() "
        "login:httpLogin('login.invalid', '/login', 80, 'ann@example.org', 'secret', 3, true, '')");
    // The order matters: the pool must finish before the poll, which then runs the queued answer
    // on this thread, where Lua may be called.
    g_asyncDispatcher->wait();
    g_dispatcher.poll();
    g_asyncDispatcher = std::move(previousPool);
    EXPECT_EQ(eval<int>("failed[1]"), 3);
    // The request is refused because the host is not a loopback address, so the test needs no
    // network; the code is -1 rather than an HTTP status.
    EXPECT_EQ(eval<std::string>("failed[2]"), "Plain HTTP is allowed only to a loopback address.");
    EXPECT_EQ(eval<int>("failed[3]"), -1);
    run("EnterGame = nil failed = nil");
}

} // namespace
