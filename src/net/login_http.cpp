/*
 * Posts login details as JSON from a worker thread and reports the outcome to the script on the
 * logic thread. httpLogin packs its arguments into a request and detaches runLogin, which makes
 * the exchange, reads the answer and queues one of the two finishing methods. Those store the
 * results in the object and call the script, so the worker itself leaves the result fields alone.
 * A cancel flag is tested before the exchange, after it and again on the logic thread. The
 * connection settings are shared by all logins and copied out under a mutex.
 */
#include "net/login_http.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>

#include <asio/ip/address.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/app/application.h"
#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/thread_pool.h"
#include "core/stdext/number_cast.h"
#include "net/login_redaction.h"
#include "script/lua_interface.h"

namespace {

using loginredaction::Rules;
using nlohmann::json;

constexpr int kStatusOk = 200;
constexpr std::string_view kInvalidJson = "Invalid response received from server (expected JSON).";
// Stands in when a refusal carries no message text.
constexpr std::string_view kTokenRequired = "Authenticator token required.";
constexpr std::string_view kPlainHttpRefused = "Plain HTTP is allowed only to a loopback address.";

// Guards the settings, which workers read while another thread may replace them.
std::mutex s_settingsMutex;
LoginHttpSettings s_settings;

void logHeaders(const httplib::Headers& headers)
{
    for (const auto& [name, value] : headers)
        g_logger.debug("{}\t{}", name, loginredaction::isSensitiveHeaderKey(name) ? loginredaction::kMask : value);
}

// The exchange log, masked; written only when debug lines are kept.
void logExchange(const httplib::Request& request, const httplib::Response& response)
{
    // Tested up front so that bodies are not masked for lines nobody keeps.
    if (g_logger.getLevel() > Fw::LogDebug)
        return;
    g_logger.debug("======= HTTP LOG =======");
    g_logger.debug("-- REQUEST --");
    g_logger.debug(request.method);
    g_logger.debug(request.path);
    // The request body holds the password and the token, so it must go through the masking before
    // it reaches the log.
    g_logger.debug(loginredaction::sanitizeHttpBody(request.body, Rules::Request));
    logHeaders(request.headers);
    g_logger.debug("-- RESPONSE --");
    g_logger.debug(response.version);
    g_logger.debug(std::to_string(response.status));
    g_logger.debug(response.reason);
    g_logger.debug(loginredaction::sanitizeHttpBody(response.body, Rules::Response));
    g_logger.debug(response.location);
    logHeaders(response.headers);
    g_logger.debug("=========");
}

// Shared by the plain and the TLS client. The result's ok says that an answer arrived, not that it
// was a good one: a 503 gives ok with lastError "HTTP 503" and the reason, if there is one.
// Without an answer the result stays empty and lastError names the failed connection.
template<class Client>
LoginHttpResult post(Client& client, const LoginHttpRequest& request, bool https, LoginHttpReply& reply)
{
    // A copy, so a change of settings during the exchange does not affect it.
    const auto settings = LoginHttp::getSettings();
    client.set_connection_timeout(std::chrono::duration_cast<std::chrono::microseconds>(settings.connectTimeout));
    client.set_read_timeout(std::chrono::duration_cast<std::chrono::microseconds>(settings.readTimeout));
    client.set_logger(logExchange);
    const std::string scheme = https ? "HTTPS" : "HTTP";

    const httplib::Headers headers{{"User-Agent", "Mozilla/5.0"}};
    auto response =
        client.Post(request.path.c_str(), headers, LoginHttp::requestBody(request, https), "application/json");
    if (!response) {
        reply.lastError = "Failed to connect to server (" + scheme + "). Check the address and port.";
        g_logger.warning("{} error: {}", scheme, httplib::to_string(response.error()));
        return {};
    }
    if (response->status == kStatusOk) {
        g_logger.debug("{} status: HTTP {}", scheme, response->status);
    } else {
        reply.lastError = "HTTP " + std::to_string(response->status);
        if (!response->reason.empty())
            reply.lastError += " - " + response->reason;
        g_logger.warning("{} request returned HTTP {} {}", scheme, response->status, response->reason);
    }
    return {true, response->status, response->reason, response->body};
}

LoginHttpResult exchangeHttps(const LoginHttpRequest& request, LoginHttpReply& reply)
{
    httplib::SSLClient client(request.host, request.port);
    client.enable_server_certificate_verification(true);
    // The local copy keeps the path alive for the call that takes its characters. An empty bundle
    // leaves the client's default trust in place.
    if (const auto bundle = LoginHttp::getSettings().caBundle; !bundle.empty())
        client.set_ca_cert_path(bundle.c_str());
    return post(client, request, true, reply);
}

LoginHttpResult exchangeHttp(const LoginHttpRequest& request, LoginHttpReply& reply)
{
    // The body carries the password in clear text, so the refusal comes before a client is even
    // made and nothing is sent.
    if (!LoginHttp::isLoopbackHost(request.host)) {
        reply.lastError = std::string(kPlainHttpRefused);
        g_logger.warning("Refused a login over plain HTTP to {}", request.host);
        return {};
    }
    httplib::Client client(request.host, request.port);
    return post(client, request, false, reply);
}

// A JSON number as a code: a fraction is cut toward zero and anything beyond
// the int range saturates, so a huge code still reads as a refusal and is
// never converted out of range.
int codeOf(const json& number)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // Unsigned has to be tested first, because the library's integer test is true for unsigned
    // numbers as well and a huge one would turn negative as int64_t. For example, 3000000000
    // becomes 2147483647.
    if (number.is_number_unsigned())
        return int(std::min<uint64_t>(number.get<uint64_t>(), kMax));
    if (number.is_number_integer())
        return int(std::clamp<int64_t>(number.get<int64_t>(), kMin, kMax));
    return stdext::saturated_cast<int>(number.get<double>());
}

// The refusal a status-200 body carries, if any.
bool readRefusal(const json& value, LoginHttpReply& reply)
{
    // A missing code, null and 0 all mean that there is no refusal. A code given as a string, even
    // "0", counts as -1 and refuses.
    const auto code = value.find("errorCode");
    if (code == value.end() || code->is_null())
        return false;
    // A code that is not a number is no answer the login can go on from.
    const int number = code->is_number() ? codeOf(*code) : -1;
    if (number == 0)
        return false;
    const auto message = value.find("errorMessage");
    reply.lastError =
        message != value.end() && message->is_string() ? message->get<std::string>() : std::string(kTokenRequired);
    g_logger.debug("Error code: {}, message: {}", number, reply.lastError);
    return true;
}

} // namespace

LoginHttp::LoginHttp() = default;

bool LoginHttp::setSettings(const LoginHttpSettings& settings)
{
    // A relative path would depend on the working directory. It is refused before the lock, and
    // the earlier settings stay in force.
    if (!settings.caBundle.empty() && !std::filesystem::path(settings.caBundle).is_absolute())
        return false;
    std::lock_guard lock(s_settingsMutex);
    s_settings = settings;
    return true;
}

LoginHttpSettings LoginHttp::getSettings()
{
    std::lock_guard lock(s_settingsMutex);
    return s_settings;
}

bool LoginHttp::isLoopbackHost(std::string_view host)
{
    if (host == "localhost")
        return true;
    std::error_code error;
    const auto address = asio::ip::make_address(host, error);
    return !error && address.is_loopback();
}

// The token is left out when empty; over HTTPS it goes under two keys, over HTTP under one.
// Writing the JSON throws on text that is not UTF-8, which runLogin catches.
std::string LoginHttp::requestBody(const LoginHttpRequest& request, bool https)
{
    json body = json::object();
    body["email"] = request.email;
    body["password"] = request.password;
    body["stayloggedin"] = true;
    body["type"] = "login";
    if (!request.token.empty()) {
        body["token"] = request.token;
        if (https)
            body["authenticatorToken"] = request.token;
    }
    return body.dump();
}

LoginHttpResult LoginHttp::exchange(const LoginHttpRequest& request, LoginHttpReply& reply)
{
    return request.useHttp ? exchangeHttp(request, reply) : exchangeHttps(request, reply);
}

bool LoginHttp::parseJsonResponse(const std::string& body, LoginHttpReply& reply)
{
    const json value = loginredaction::parseJson(body);
    if (value.is_discarded()) {
        g_logger.warning("Failed to parse json response");
        reply.lastError = std::string(kInvalidJson);
        return false;
    }
    // The refusal is read before the fields are checked, because a refusing body may lack them and
    // its own message would otherwise be lost behind "Missing session or playdata."
    if (value.is_object() && readRefusal(value, reply))
        return false;
    if (!value.is_object() || !value.contains("session") || !value.contains("playdata")) {
        reply.lastError = "Missing session or playdata.";
        return false;
    }
    const json& playdata = value["playdata"];
    if (!playdata.is_object() || !playdata.contains("characters") || !playdata.contains("worlds")) {
        reply.lastError = "Missing characters or worlds.";
        return false;
    }
    // Filled after all checks have passed, so a failed parse leaves these three untouched. Each
    // holds JSON text: a session object arrives as its serialised form, not as a structure.
    reply.session = value["session"].dump();
    reply.characterList = playdata["characters"].dump();
    reply.worldList = playdata["worlds"].dump();
    return true;
}

// Gives the message and code for the script. A code of -1 means that no usable answer came;
// otherwise it is the body's errorCode if that can be used, or else the HTTP status.
std::pair<std::string, int> LoginHttp::failureOf(const LoginHttpResult& result, const LoginHttpReply& reply)
{
    if (!result.ok)
        return {reply.lastError.empty() ? "Failed to connect to login server." : reply.lastError, -1};

    // An error already recorded takes precedence over the body's errorMessage, and the generic
    // texts below come last.
    std::string message = reply.lastError;
    int code = result.status;
    const json value = loginredaction::parseJson(result.body);
    if (value.is_object()) {
        const auto text = value.find("errorMessage");
        const auto number = value.find("errorCode");
        // A message of the wrong type casts doubt on the whole body, so its code is ignored as
        // well. A 200 with errorCode 3 and a text, or with no message at all, yields code 3.
        const bool textFits = text == value.end() || text->is_string();
        if (message.empty() && textFits && text != value.end())
            message = text->get<std::string>();
        if (textFits && number != value.end() && number->is_number())
            code = codeOf(*number);
    }
    if (message.empty()) {
        if (code == kStatusOk)
            message = std::string(kInvalidJson);
        else
            message =
                "HTTP " + std::to_string(code) + (result.reason.empty() ? " - Unknown status" : " - " + result.reason);
    }
    return {message, code};
}

void LoginHttp::httpLogin(const std::string& host, const std::string& path, uint16_t port, const std::string& email,
                          const std::string& password, int requestId, bool useHttp, const std::string& token)
{
    m_lastError.clear();
    LoginHttpRequest request{host, path, port, email, password, token, requestId, useHttp};
    // The worker shares ownership, so the object survives even if the script lets go of it during
    // the exchange.
    auto self = static_self_cast<LoginHttp>();
    g_asyncDispatcher->detach([self = std::move(self), request = std::move(request)]() mutable {
        // The object goes back to the logic thread with the result, so that
        // its last reference is never dropped on a worker.
        auto owner = std::move(self);
        // Passed by reference so that runLogin can move this reference into the event it queues.
        owner->runLogin(request, owner);
    });
}

// Once owner has been moved into an event, the logic thread may drop the last reference at any
// moment. Nothing after that point may touch a member, which is why the id is copied first and
// each branch ends with its event.
void LoginHttp::runLogin(const LoginHttpRequest& request, std::shared_ptr<LoginHttp>& owner)
{
    const int requestId = request.requestId;
    if (m_canceled.load()) {
        // The event does nothing but carry the reference back, so that the object is released
        // there.
        g_dispatcher.addEvent([owner = std::move(owner)] {});
        return;
    }
    LoginHttpReply reply;
    LoginHttpResult result;
    try {
        result = exchange(request, reply);
        // A login cancelled during the exchange skips the parsing and takes the failure path,
        // where finishWithFailure drops it without calling the script.
        if (result.ok && result.status == kStatusOk && !m_canceled.load() && parseJsonResponse(result.body, reply)) {
            g_dispatcher.addEvent([owner = std::move(owner), requestId, reply = std::move(reply)] {
                owner->finishWithSuccess(requestId, reply);
            });
            return;
        }
    } catch (const std::exception& failure) {
        // Credentials that are not UTF-8 cannot be written as JSON.
        reply.lastError = "The login details could not be sent.";
        g_logger.warning("Login request failed: {}", failure.what());
        // Clearing the result makes failureOf return the text set above with code -1.
        result = {};
    }
    auto failure = failureOf(result, reply);
    // Message and lastError travel separately: the script gets the message, which may come from
    // the body or a generic text, while the object keeps lastError as it was recorded.
    g_dispatcher.addEvent(
        [owner = std::move(owner), requestId, message = std::move(failure.first), code = failure.second,
         lastError = reply.lastError] { owner->finishWithFailure(requestId, message, code, lastError); });
}

void LoginHttp::finishWithSuccess(int requestId, const LoginHttpReply& reply)
{
    // Tested once more because a cancel can arrive between the queuing of the event and its run.
    if (m_canceled.load())
        return;
    // Stored before the call, so the object is already up to date if the script looks at it from
    // loginSuccess.
    m_session = reply.session;
    m_worldList = reply.worldList;
    m_characterList = reply.characterList;
    g_lua.callGlobalField("EnterGame", "loginSuccess", requestId, m_session, m_worldList, m_characterList);
}

void LoginHttp::finishWithFailure(int requestId, const std::string& message, int code, const std::string& lastError)
{
    if (m_canceled.load())
        return;
    m_lastError = lastError;
    g_lua.callGlobalField("EnterGame", "loginFailed", requestId, message, code);
}
