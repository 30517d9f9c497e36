// The network layer's process-wide objects.

#include "net/connection.h"
#include "net/http.h"

asio::io_context g_ioService;

Http g_http;
