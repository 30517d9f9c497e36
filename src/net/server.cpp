/*
 * Listens for TCP connections and hands them to scripts. The constructor runs the set-up steps in
 * order and throws at the first failure, which create turns into a logged error and an empty
 * pointer. Accepts complete later, when g_ioService runs their handlers, and each handler reports
 * to the script through onAccept.
 */
#include "net/server.h"

#include <asio/ip/address.hpp>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "net/connection.h"
#include "script/lua_object_templates.h"

namespace {

void throwIf(const std::error_code& error, std::string_view step)
{
    if (error)
        throw stdext::exception("{}: {}", step, error.message());
}

} // namespace

Server::Server(int port, std::string_view address) : m_acceptor(g_ioService)
{
    std::error_code error;
    // Takes a numeric address only; host names are not looked up.
    const auto ip = asio::ip::make_address(address, error);
    throwIf(error, "address");
    const asio::ip::tcp::endpoint endpoint(ip, uint16_t(port));
    m_acceptor.open(endpoint.protocol(), error);
    throwIf(error, "open");
    // Lets a restarted client listen again at once; on this platform it never
    // lets two listeners share a port.
    m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
    throwIf(error, "set_option");
    m_acceptor.bind(endpoint, error);
    throwIf(error, "bind");
    m_acceptor.listen(asio::socket_base::max_listen_connections, error);
    throwIf(error, "listen");
}

Server::~Server()
{
    // A destructor must not throw, and the acceptor may already be closed, so the result is
    // dropped.
    std::error_code ignored;
    m_acceptor.close(ignored);
}

std::shared_ptr<Server> Server::create(int port, const std::string& address)
{
    try {
        return std::make_shared<Server>(port, address);
    } catch (const std::exception& failure) {
        g_logger.error("Failed to initialize server: {}", failure.what());
        return nullptr;
    }
}

void Server::acceptNext()
{
    auto connection = std::make_shared<Connection>();
    connection->m_connecting = true;
    // The handler holds both the server and the connection, so neither is destroyed while the
    // accept is pending, even if the script drops them.
    auto self = static_self_cast<Server>();
    m_acceptor.async_accept(connection->m_socket, [self, connection](const std::error_code& error) {
        if (!error) {
            connection->m_connected = true;
            connection->m_connecting = false;
        }
        self->callLuaField("onAccept", connection, error.message(), error.value());
    });
}

void Server::close()
{
    // Cleared first, so isOpen answers false even when a step below throws.
    m_isOpen = false;
    std::error_code error;
    m_acceptor.cancel(error);
    throwIf(error, "cancel");
    m_acceptor.close(error);
    throwIf(error, "close");
}

uint16_t Server::getPort() const
{
    std::error_code error;
    // On a closed listener the endpoint is a default one and the port 0.
    return m_acceptor.local_endpoint(error).port();
}
