// The network layer's process-wide objects.

#include "net/http.h"

Http g_http;
