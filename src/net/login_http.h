#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/lua_object.h"

// The outcome of one exchange with the login web service.
struct LoginHttpResult
{
    bool ok = false; // a reply came, whatever its status
    int status = -1;
    std::string reason;
    std::string body;
};

// How the web login reaches its service. The defaults: HTTPS checked against
// the system's trust store, 10 s to connect and 30 s to read.
struct LoginHttpSettings
{
    // An absolute path to a CA bundle to trust instead of the system's store;
    // empty for the store. A relative path is refused.
    std::string caBundle;
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds readTimeout{30000};
};

// One login request and what it gathers on its way; each login owns its own,
// so logins that overlap on one object never share a field.
struct LoginHttpRequest
{
    std::string host;
    std::string path;
    uint16_t port = 0;
    std::string email;
    std::string password;
    std::string token;
    int requestId = 0;
    bool useHttp = false;
};

struct LoginHttpReply
{
    std::string lastError;
    std::string session;
    std::string worldList;
    std::string characterList;
};

// The scripts' web login: one JSON POST on a pool worker; the outcome comes
// back on the logic thread as EnterGame.loginSuccess(requestId, session,
// worlds, characters) or EnterGame.loginFailed(requestId, message, code).
// HTTPS verifies the service's certificate and host name; plain HTTP is
// refused for anything but a loopback address, as it would carry the
// password in the clear.
class LoginHttp : public LuaObject
{
public:
    LoginHttp();

    void httpLogin(const std::string& host, const std::string& path, uint16_t port, const std::string& email,
                   const std::string& password, int requestId, bool useHttp, const std::string& token);
    void cancel() { m_canceled.store(true); }

    std::string getCharacterList() const { return m_characterList; }
    std::string getWorldList() const { return m_worldList; }
    std::string getSession() const { return m_session; }
    std::string getLastError() const { return m_lastError; }

    // For every login from now on. False, with nothing changed, for a bundle
    // path that is not absolute.
    static bool setSettings(const LoginHttpSettings& settings);
    static LoginHttpSettings getSettings();

    // The steps of one login, in the order the pool worker runs them.
    static std::string requestBody(const LoginHttpRequest& request, bool https);
    static LoginHttpResult exchange(const LoginHttpRequest& request, LoginHttpReply& reply);
    // Reads a status-200 body into the reply; false, with the reason in its
    // lastError, when it holds no login.
    static bool parseJsonResponse(const std::string& body, LoginHttpReply& reply);
    // The message and code a failed login reports.
    static std::pair<std::string, int> failureOf(const LoginHttpResult& result, const LoginHttpReply& reply);

    static bool isLoopbackHost(std::string_view host);

private:
    // On the worker; `owner` is handed on to the logic thread with the result.
    void runLogin(const LoginHttpRequest& request, std::shared_ptr<LoginHttp>& owner);
    // On the logic thread.
    void finishWithSuccess(int requestId, const LoginHttpReply& reply);
    void finishWithFailure(int requestId, const std::string& message, int code, const std::string& lastError);

    std::string m_characterList;
    std::string m_worldList;
    std::string m_session;
    std::string m_lastError;
    std::atomic<bool> m_canceled{false};
};

using LoginHttpPtr = std::shared_ptr<LoginHttp>;
