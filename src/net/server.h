#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <asio/ip/tcp.hpp>

#include "core/app/lua_object.h"

// A TCP listener for scripts. Each acceptNext accepts one connection and
// raises "onAccept" with it, the error text and the error number (0 on
// success); nothing re-arms the accept. It listens on the loopback address
// unless the script names another one: whoever connects is not checked, so
// what a script does with an accepted peer must not trust it.
class Server : public LuaObject
{
public:
    static constexpr std::string_view kDefaultAddress = "127.0.0.1";

    // Throws with the failed step's name ("address", "open", "set_option",
    // "bind" or "listen"), a colon and the system's message.
    explicit Server(int port, std::string_view address = kDefaultAddress);
    ~Server() override;

    // Empty, with the cause logged, when the listener cannot be set up.
    static std::shared_ptr<Server> create(int port, const std::string& address = std::string(kDefaultAddress));

    void acceptNext();
    // Stops listening; pending accepts complete with "operation aborted".
    // Throws ("cancel: …" or "close: …") on a server already closed.
    void close();
    bool isOpen() const { return m_isOpen; }
    uint16_t getPort() const;

private:
    bool m_isOpen = true;
    asio::ip::tcp::acceptor m_acceptor;
};

using ServerPtr = std::shared_ptr<Server>;
