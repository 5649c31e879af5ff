// HttpInternal.h - the HTTP backend's pieces shared with engine/Backends.cpp and its tests.
// Not for game code.
#pragma once

#include <string>

namespace eng::http {

// Adds the HTTP subsystem. Called from engine/Backends.cpp.
void installHttp();

// An address split for the client. False, with the reason, for anything but a plain http or
// https address (no user names, no spaces or characters outside ASCII, a port in 1..65535).
struct ParsedUrl {
    std::string scheme, host;
    int port = 0;
    std::string path;  // with the query, "/" at least
};
bool parseUrl(const std::string& url, ParsedUrl& out, std::string& why);

}  // namespace eng::http
