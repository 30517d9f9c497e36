/*
 * Exercises the login client in two layers. The first tests call the static helpers directly:
 * redaction of logged bodies and headers, building the request, reading the reply and checking
 * settings. The later ones run whole logins against an in-process server. There a login is started
 * with httpLogin, its exchange runs on g_asyncDispatcher, and the outcome comes back as a Lua
 * callback that g_dispatcher.poll() runs on the test thread. Settings and both dispatchers are
 * global, so the fixture swaps its own in and puts the old ones back.
 */
#include "net/login_http.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/thread_pool.h"
#include "core/test_support.h"
#include "net/login_redaction.h"
#include "script/lua_test_support.h"

namespace {

using loginredaction::Rules;
using namespace std::chrono_literals;

// --- Redaction -----------------------------------------------------------------

TEST(LoginRedaction, MasksSecretsWholeInRequestsAndReplies)
{
    struct Case
    {
        const char* name;
        std::string body;
        Rules rules;
        std::string shown;
    };
    // The two lengths sit on both sides of the cut: 2048 characters are shown whole, while 3000
    // are cut to the first 2048 and get "..." appended.
    const std::string longBody(3000, 'x');
    const std::string exactBody(2048, 'y');
    // The expected JSON is a fresh dump, not the input text, so its keys come out sorted:
    // "authenticatorToken" was last in the request and is first in the result. A masked value
    // turns into the string "***" whatever its type, be it the number 5 or a whole session object.
    // The last two rows pin the depth limit: 64 nested arrays are parsed and dumped, 65 fall back
    // to the raw text with its prefix.
    const Case cases[] = {
        {"a request shows only what is no secret",
         R"({"email":"a@b.c","password":"hunter2","stayloggedin":true,"token":"123456","type":"login","authenticatorToken":"123456"})",
         Rules::Request,
         R"({"authenticatorToken":"***","email":"a@b.c","password":"***","stayloggedin":true,"token":"***","type":"login"})"},
        {"a reply's session, tokens and cookies go whole, at any depth",
         R"({"session":{"key":"k"},"playdata":{"x":[{"sessionKey":"abcdefghijkl","Cookie":5,"name":"Ann"}]},"accessToken":"abcdefghijkl"})",
         Rules::Response,
         R"({"accessToken":"***","playdata":{"x":[{"Cookie":"***","name":"Ann","sessionKey":"***"}]},"session":"***"})"},
        {"an empty body stays empty", "", Rules::Response, ""},
        {"a short text is shown as it is", "oops", Rules::Response, "[unparsed-body] oops"},
        {"a long text is cut", longBody, Rules::Response, "[unparsed-body] " + std::string(2048, 'x') + "..."},
        {"a text of exactly the limit is whole", exactBody, Rules::Response, "[unparsed-body] " + exactBody},
        {"JSON nested too deep is not walked", std::string(65, '[') + std::string(65, ']'), Rules::Response,
         "[unparsed-body] " + std::string(65, '[') + std::string(65, ']')},
        {"JSON nested to the limit is", std::string(64, '[') + std::string(64, ']'), Rules::Response,
         std::string(64, '[') + std::string(64, ']')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loginredaction::sanitizeHttpBody(c.body, c.rules), c.shown);
    }
}

TEST(LoginRedaction, SensitiveHeadersInAnyCase)
{
    for (const char* name : {"Authorization", "proxy-authorization", "COOKIE", "Set-Cookie", "X-Auth-Token"})
        EXPECT_TRUE(loginredaction::isSensitiveHeaderKey(name)) << name;
    // Names are compared whole, not by prefix or substring, so "Set-Cookie2" and "cookies" stay
    // visible although they contain a sensitive name.
    for (const char* name : {"Content-Type", "User-Agent", "Set-Cookie2", "cookies"})
        EXPECT_FALSE(loginredaction::isSensitiveHeaderKey(name)) << name;
    // Lowercasing touches ASCII letters and leaves other bytes alone. The two bytes C3 89 are one
    // UTF-8 letter and must come through unchanged, or the text would be altered.
    EXPECT_EQ(loginredaction::toLowerCopy("AbC-\xC3\x89"), "abc-\xC3\x89");
}

// --- The request and the reply -------------------------------------------------

TEST(LoginHttpBody, CarriesTheTokenOnlyWhenGiven)
{
    LoginHttpRequest request;
    request.email = "ann@example.org";
    // The quote checks that the password is escaped as JSON; pasted in raw, it would end the
    // string early and break the body.
    request.password = "p\"w";
    // The second argument asks for the extra authenticatorToken field, but with an empty token
    // even true adds neither token field.
    EXPECT_EQ(LoginHttp::requestBody(request, true),
              R"({"email":"ann@example.org","password":"p\"w","stayloggedin":true,"type":"login"})");
    request.token = "123456";
    EXPECT_EQ(LoginHttp::requestBody(request, false),
              R"({"email":"ann@example.org","password":"p\"w","stayloggedin":true,"token":"123456","type":"login"})");
    // Sorted keys make the body predictable, so the tests can compare it as one exact string.
    EXPECT_EQ(
        LoginHttp::requestBody(request, true),
        R"({"authenticatorToken":"123456","email":"ann@example.org","password":"p\"w","stayloggedin":true,"token":"123456","type":"login"})");
}

TEST(LoginHttpReply, ReadsOutcomesAndFailures)
{
    struct Case
    {
        const char* name;
        int status;
        std::string reason;
        std::string body;
        bool success;
        std::string message; // of a failure
        // Compared for failures alone: a row that succeeds leaves the loop before the message and
        // code are looked at.
        int code;
    };
    constexpr int kIntMax = std::numeric_limits<int>::max();
    constexpr int kIntMin = std::numeric_limits<int>::min();
    // The odd spacing and the order b before a are deliberate: the checks on the parsed reply can
    // then tell a compact, sorted dump from a copy of the original text.
    const std::string login =
        R"({"errorCode":0, "session": {"b":1, "a":2}, "playdata": {"worlds": [ ], "characters": [{"n":"A"}]}})";
    // The code comes from the body's errorCode when there is one, otherwise from the HTTP status.
    // So "no playdata" yields 200, while "no worlds", whose body says errorCode 0, yields 0. A
    // refusing status decides the message but not the code: 403 with errorCode 3 gives "HTTP 403 -
    // Forbidden" and 3.
    const Case cases[] = {
        {"an error code of 0 is no refusal", 200, "OK", login, true, "", 0},
        {"a refusal without a message asks for the token", 200, "OK", R"({"errorCode":6})", false,
         "Authenticator token required.", 6},
        {"a refusal with its message", 200, "OK", R"({"errorCode":3,"errorMessage":"Wrong password."})", false,
         "Wrong password.", 3},
        {"no playdata", 200, "OK", R"({"session":{}})", false, "Missing session or playdata.", 200},
        {"an array", 200, "OK", "[1,2]", false, "Missing session or playdata.", 200},
        {"no worlds", 200, "OK", R"({"errorCode":0,"session":{},"playdata":{"characters":[]}})", false,
         "Missing characters or worlds.", 0},
        {"not JSON", 200, "OK", "<html>", false, "Invalid response received from server (expected JSON).", 200},
        {"a server error", 500, "Internal Server Error", "<html>", false, "HTTP 500 - Internal Server Error", 500},
        {"a server error without a reason", 500, "", "", false, "HTTP 500", 500},
        {"a refusal by status keeps the exchange's text", 403, "Forbidden",
         R"({"errorCode":3,"errorMessage":"Wrong password."})", false, "HTTP 403 - Forbidden", 3},
        // Codes beyond the int range are refusals whose code saturates;
        // fractions are cut toward zero.
        {"a huge code", 200, "OK", R"({"errorCode":1e30})", false, "Authenticator token required.", kIntMax},
        {"a huge negative code", 200, "OK", R"({"errorCode":-1e30})", false, "Authenticator token required.", kIntMin},
        {"a huge integer code", 200, "OK", R"({"errorCode":4294967296})", false, "Authenticator token required.",
         kIntMax},
        {"a huge unsigned code", 200, "OK", R"({"errorCode":18446744073709551615})", false,
         "Authenticator token required.", kIntMax},
        {"a huge negative integer code", 200, "OK", R"({"errorCode":-9223372036854775808})", false,
         "Authenticator token required.", kIntMin},
        {"a fractional code", 200, "OK", R"({"errorCode":-2.9})", false, "Authenticator token required.", -2},
        {"a fraction below one is no refusal", 200, "OK", R"({"errorCode":0.5})", false, "Missing session or playdata.",
         0},
        {"a huge code with a refusing status", 403, "Forbidden", R"({"errorCode":1e30})", false, "HTTP 403 - Forbidden",
         kIntMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginHttpReply reply;
        const LoginHttpResult result{true, c.status, c.reason, c.body};
        // A refusing status never reaches the parser here, so the test fills in the error text
        // itself, for example "HTTP 500 - Internal Server Error", or plain "HTTP 500" when the
        // reason is empty.
        if (c.status != 200)
            reply.lastError = "HTTP " + std::to_string(c.status) + (c.reason.empty() ? "" : " - " + c.reason);
        // The status test short-circuits, so a 403 body is not parsed into the reply. The code 3
        // expected for it can therefore come only from failureOf reading the body in the result.
        const bool read = c.status == 200 && LoginHttp::parseJsonResponse(c.body, reply);
        EXPECT_EQ(read, c.success);
        if (read) {
            EXPECT_EQ(reply.session, R"({"a":2,"b":1})") << "compact, keys in order";
            EXPECT_EQ(reply.worldList, "[]");
            EXPECT_EQ(reply.characterList, R"([{"n":"A"}])");
            continue;
        }
        EXPECT_EQ(LoginHttp::failureOf(result, reply), std::make_pair(c.message, c.code));
    }
    // With a default result and reply there is no status to report, so the code is -1 and the
    // message speaks of the connection.
    EXPECT_EQ(LoginHttp::failureOf({}, {}), std::make_pair(std::string("Failed to connect to login server."), -1));
}

TEST(LoginHttpSettingsTest, RefusesARelativeBundle)
{
    // Settings are shared by the whole process, so the test compares with what was there before
    // instead of assuming a default. A refused call must leave the earlier bundle in place.
    const auto before = LoginHttp::getSettings();
    LoginHttpSettings relative;
    relative.caBundle = "cacert.pem";
    EXPECT_FALSE(LoginHttp::setSettings(relative));
    EXPECT_EQ(LoginHttp::getSettings().caBundle, before.caBundle);
    EXPECT_TRUE(LoginHttp::isLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(LoginHttp::isLoopbackHost("127.8.0.1"));
    EXPECT_TRUE(LoginHttp::isLoopbackHost("::1"));
    EXPECT_TRUE(LoginHttp::isLoopbackHost("localhost"));
    EXPECT_FALSE(LoginHttp::isLoopbackHost("login.example.org"));
    EXPECT_FALSE(LoginHttp::isLoopbackHost("10.0.0.1"));
}

// --- Whole logins against a loopback service -----------------------------------

// A login service on loopback: answers each POST with the reply it was
// given and keeps what it received.
template<class ServerType>
class LoginService
{
public:
    // The arguments go straight to the server's constructor: none for httplib::Server, the
    // certificate and key paths for httplib::SSLServer.
    template<typename... Args>
    explicit LoginService(Args&&... args) : m_server(std::forward<Args>(args)...)
    {
        // The handler runs on the server's own threads while the test thread calls the methods
        // below, so what they share is guarded by m_mutex.
        m_server.Post("/login", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            // The request is recorded before the wait, so a held request already shows up in
            // bodies().
            m_bodies.push_back(request.body);
            m_agents.push_back(request.get_header_value("User-Agent"));
            m_types.push_back(request.get_header_value("Content-Type"));
            // Waiting gives up the mutex, which lets release(), answer() and bodies() run while a
            // reply is held. Status and text are read after the wait, so an answer set in the
            // meantime is the one sent.
            m_released.wait(lock, [&] { return !m_holding; });
            response.status = m_status;
            response.set_content(m_reply, "application/json");
        });
        // Binding happens before the thread starts, so the port is known when the constructor
        // returns. The system picks a free one, which lets several services run side by side.
        m_port = uint16_t(m_server.bind_to_any_port("127.0.0.1"));
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Stopping works only once the accept loop runs.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoginService()
    {
        // The order matters. A handler still blocked on m_released would keep the server from
        // winding down, and the join would hang, so held replies are let go first; then stop()
        // ends the accept loop and the thread can be joined.
        release();
        m_server.stop();
        m_thread.join();
    }

    void answer(int status, std::string reply)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_reply = std::move(reply);
    }
    // Holds every answer until release.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        {
            // The inner scope drops the lock before the notification, so a woken handler does not
            // run straight into a mutex that is still taken.
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    std::vector<std::string> bodies()
    {
        // The list is copied under the lock, so the caller can compare it even while a handler
        // appends another request.
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    std::string agent()
    {
        std::lock_guard lock(m_mutex);
        // Reports the latest request, or an empty string when none has arrived.
        return m_agents.empty() ? "" : m_agents.back();
    }
    std::string contentType()
    {
        std::lock_guard lock(m_mutex);
        return m_types.empty() ? "" : m_types.back();
    }
    uint16_t port() const { return m_port; }

private:
    ServerType m_server;
    uint16_t m_port = 0;
    // Started in the constructor's body, not in the initializer list: the handlers use the mutex,
    // the condition and the lists declared below, which must be built first.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    // Without a call to answer(), requests get status 200 with an empty body.
    int m_status = 200;
    std::string m_reply;
    std::vector<std::string> m_bodies;
    std::vector<std::string> m_agents;
    std::vector<std::string> m_types;
};

constexpr const char* kLoginReply =
    R"({"session": {"key": "k"}, "playdata": {"worlds": [{"id": 1}], "characters": [{"name": "Ann"}]}})";

// Real Lua with EnterGame stubs that keep each callback as a line; a pool
// for the exchanges; a certificate for 127.0.0.1 made by the openssl tool.
class LoginHttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine must be running before the stubs are defined, because runLua needs its Lua
        // state.
        m_engine.start();
        // Each stub appends one line made of its arguments: a success with id 7 starts with "ok
        // 7", and a failure ends with its code. Tests can then compare order, number and content
        // of the callbacks in one go.
        testsupport::runLua(
            "results = {} EnterGame = {} "
            "function EnterGame.loginSuccess(id, session, worlds, characters) "
            "  results[#results + 1] = 'ok ' .. id .. ' ' .. session .. ' ' .. worlds .. ' ' .. characters end "
            "function EnterGame.loginFailed(id, message, code) "
            "  results[#results + 1] = 'failed ' .. id .. ' ' .. message .. ' ' .. code end");
        m_previousPool = std::move(g_asyncDispatcher);
        // Two workers are needed by the test with overlapping logins, where one exchange is held
        // at its service while the other has to complete.
        g_asyncDispatcher = std::make_unique<ThreadPool>(2);
        m_previousSettings = LoginHttp::getSettings();
    }
    void TearDown() override
    {
        // Drains exchanges and callbacks while the pool, the stubs and the Lua state still exist.
        // Swapping the pool or stopping the engine first could leave a callback without the table
        // it calls.
        finish();
        g_asyncDispatcher = std::move(m_previousPool);
        LoginHttp::setSettings(m_previousSettings);
        testsupport::runLua("results = nil EnterGame = nil");
        m_engine.stop();
    }

    // Waits for every exchange, then runs the callbacks they posted.
    static void finish()
    {
        // Waiting comes before polling. Polled first, the queue could still be empty, and a
        // callback posted afterwards would stay unrun.
        g_asyncDispatcher->wait();
        g_dispatcher.poll();
    }

    static std::vector<std::string> results()
    {
        std::vector<std::string> lines;
        const int count = testsupport::evalInt("#results");
        // Lua arrays start at 1, so the loop runs from 1 up to and including the count.
        for (int i = 1; i <= count; ++i)
            lines.push_back(testsupport::evalString("results[" + std::to_string(i) + "]"));
        return lines;
    }

    // A self-signed certificate for the address and its key.
    void makeCertificate(const std::string& address = "127.0.0.1")
    {
        m_cert = (m_dir.path() / "cert.pem").string();
        m_key = (m_dir.path() / "key.pem").string();
        // The address goes into the subjectAltName as an IP entry, which is what a client compares
        // when it connects by address. -nodes leaves the key without a passphrase, so the server
        // can load it unattended. Being self-signed, the certificate can also serve as the bundle
        // that trusts it.
        const auto made = testsupport::runProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                   "-keyout", m_key, "-out", m_cert, "-days", "2", "-subj",
                                                   "/CN=" + address, "-addext", "subjectAltName=IP:" + address});
        ASSERT_TRUE(made && std::filesystem::exists(m_cert));
    }

    static void trust(const std::string& bundle)
    {
        // Starts from default settings, so a call replaces the timeouts as well as the bundle.
        LoginHttpSettings settings;
        settings.caBundle = bundle;
        ASSERT_TRUE(LoginHttp::setSettings(settings));
    }

    testsupport::LuaEngineSession m_engine;
    std::unique_ptr<ThreadPool> m_previousPool;
    LoginHttpSettings m_previousSettings;
    testsupport::TempDir m_dir{"corvanth-login"};
    std::string m_cert;
    std::string m_key;
};

TEST_F(LoginHttpTest, APlainLoginOnLoopbackReportsCompactTexts)
{
    LoginService<httplib::Server> service;
    service.answer(200, kLoginReply);
    auto login = std::make_shared<LoginHttp>();
    // The number after the password is the id handed back to the Lua callback. The flag after it
    // selects plain HTTP when true and HTTPS when false, and the last argument is the token.
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "secret", 7, true, "");
    // Drops the test's only reference while the exchange may still be running.
    login.reset();
    finish();
    EXPECT_EQ(results(), std::vector<std::string>{R"(ok 7 {"key":"k"} [{"id":1}] [{"name":"Ann"}])"})
        << "the login keeps its object alive";
    EXPECT_EQ(service.bodies(),
              std::vector<std::string>{
                  R"({"email":"ann@example.org","password":"secret","stayloggedin":true,"type":"login"})"});
    EXPECT_EQ(service.agent(), "Mozilla/5.0");
    EXPECT_EQ(service.contentType(), "application/json");
}

TEST_F(LoginHttpTest, ARefusalByStatusCarriesTheServicesCode)
{
    LoginService<httplib::Server> service;
    service.answer(403, R"({"errorCode":3,"errorMessage":"Wrong password."})");
    auto login = std::make_shared<LoginHttp>();
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "bad", 1, true, "");
    finish();
    // The text comes from the HTTP status and the trailing 3 from the body's errorCode; the
    // message in the body is not used.
    EXPECT_EQ(results(), std::vector<std::string>{"failed 1 HTTP 403 - Forbidden 3"});
    EXPECT_EQ(login->getLastError(), "HTTP 403 - Forbidden");
}

TEST_F(LoginHttpTest, PlainHttpGoesOnlyToLoopback)
{
    auto login = std::make_shared<LoginHttp>();
    // The .invalid domain is reserved and never resolves. The failure names the loopback rule
    // instead of a failed connection, so the login was refused before it tried to connect.
    login->httpLogin("login.invalid", "/login", 80, "ann@example.org", "secret", 2, true, "");
    finish();
    EXPECT_EQ(results(), std::vector<std::string>{"failed 2 Plain HTTP is allowed only to a loopback address. -1"});
}

TEST_F(LoginHttpTest, HttpsTrustsOnlyItsBundle)
{
    makeCertificate();
    LoginService<httplib::SSLServer> service(m_cert.c_str(), m_key.c_str());
    service.answer(200, kLoginReply);
    auto login = std::make_shared<LoginHttp>();

    // The system's store does not know the test certificate.
    trust("");
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "secret", 1, false, "123456");
    // The first exchange ends before the bundle changes, so the two attempts differ in nothing but
    // their id and the trust in force.
    finish();
    trust(m_cert);
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "secret", 2, false, "123456");
    finish();
    EXPECT_EQ(results(),
              (std::vector<std::string>{"failed 1 Failed to connect to server (HTTPS). Check the address and port. -1",
                                        R"(ok 2 {"key":"k"} [{"id":1}] [{"name":"Ann"}])"}));
    // Two logins but a single recorded body: the first attempt broke off in the TLS handshake,
    // before the credentials were sent.
    EXPECT_EQ(
        service.bodies(),
        std::vector<std::string>{
            R"({"authenticatorToken":"123456","email":"ann@example.org","password":"secret","stayloggedin":true,"token":"123456","type":"login"})"})
        << "nothing reached the untrusted exchange";
    EXPECT_EQ(login->getSession(), R"({"key":"k"})");
    EXPECT_EQ(login->getWorldList(), R"([{"id":1}])");
    EXPECT_EQ(login->getCharacterList(), R"([{"name":"Ann"}])");
}

TEST_F(LoginHttpTest, HttpsChecksTheHostName)
{
    makeCertificate("127.0.0.2");
    LoginService<httplib::SSLServer> service(m_cert.c_str(), m_key.c_str());
    service.answer(200, kLoginReply);
    trust(m_cert);
    auto login = std::make_shared<LoginHttp>();
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "secret", 3, false, "");
    finish();
    EXPECT_EQ(results(),
              std::vector<std::string>{"failed 3 Failed to connect to server (HTTPS). Check the address and port. -1"});
    EXPECT_TRUE(service.bodies().empty());
}

TEST_F(LoginHttpTest, HttpsAgainstPlainHttpFailsWithoutRetrying)
{
    LoginService<httplib::Server> service;
    service.answer(200, kLoginReply);
    auto login = std::make_shared<LoginHttp>();
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "secret", 4, false, "");
    finish();
    EXPECT_EQ(results(),
              std::vector<std::string>{"failed 4 Failed to connect to server (HTTPS). Check the address and port. -1"});
    // The service would have accepted a plain request, so an empty list shows that the client did
    // not fall back to HTTP and send the password unencrypted.
    EXPECT_TRUE(service.bodies().empty());
}

TEST_F(LoginHttpTest, ASilentServiceTimesOut)
{
    LoginService<httplib::Server> service;
    service.hold();
    LoginHttpSettings settings;
    settings.readTimeout = 200ms;
    ASSERT_TRUE(LoginHttp::setSettings(settings));
    auto login = std::make_shared<LoginHttp>();
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "secret", 5, true, "");
    // Must come before the release: the held reply is what makes the 200 ms read timeout expire.
    // Released earlier, the service would answer and the login would get a reply.
    finish();
    service.release();
    EXPECT_EQ(results(),
              std::vector<std::string>{"failed 5 Failed to connect to server (HTTP). Check the address and port. -1"});
}

TEST_F(LoginHttpTest, OverlappingLoginsKeepTheirOwnResults)
{
    LoginService<httplib::Server> accepted;
    accepted.answer(200, kLoginReply);
    LoginService<httplib::Server> refused;
    refused.answer(200, R"({"errorCode":9,"errorMessage":"Account locked."})");
    refused.hold();
    auto login = std::make_shared<LoginHttp>();
    login->httpLogin("127.0.0.1", "/login", refused.port(), "ann@example.org", "secret", 1, true, "");
    login->httpLogin("127.0.0.1", "/login", accepted.port(), "ann@example.org", "secret", 2, true, "");
    // The accepted login finishes while the refused one is still waiting.
    ASSERT_TRUE([&] {
        // Callbacks run only inside poll(), so the loop polls by hand, for at most 2000 rounds.
        // finish() cannot be used here, since it would wait for the held exchange too.
        for (int i = 0; i < 2000 && testsupport::evalInt("#results") == 0; ++i) {
            std::this_thread::yield();
            g_dispatcher.poll();
        }
        return testsupport::evalInt("#results") == 1;
    }());
    refused.release();
    finish();
    // The lines follow the order of completion, not of the calls: id 2 comes first although id 1
    // was started before it.
    EXPECT_EQ(results(), (std::vector<std::string>{R"(ok 2 {"key":"k"} [{"id":1}] [{"name":"Ann"}])",
                                                   "failed 1 Account locked. 9"}));
}

TEST_F(LoginHttpTest, ACanceledLoginRaisesNothing)
{
    LoginService<httplib::Server> service;
    service.answer(200, kLoginReply);
    service.hold();
    auto login = std::make_shared<LoginHttp>();
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "secret", 1, true, "");
    // The service still holds its reply, so the cancel comes before the login can have an outcome
    // to report.
    login->cancel();
    service.release();
    finish();
    login->httpLogin("127.0.0.1", "/login", service.port(), "ann@example.org", "secret", 2, true, "");
    finish();
    EXPECT_TRUE(results().empty());
    // The first request may or may not have reached the service before the cancel, so zero and one
    // are both right. A second body would mean that the later login was sent.
    EXPECT_LE(service.bodies().size(), 1u) << "a canceled object starts no exchange";
}

} // namespace
