#pragma once

#include <optional>
#include <string>
#include <vector>

// The thing-type dump: loads one legacy data file for a client version and
// writes every loaded thing type as one JSON document, to inspect and compare
// data files.
namespace datdump {

struct Request
{
    std::string datPath;
    // Empty: standard output.
    std::string outputPath;
    // 0 or less keeps the session's client version.
    int version = 0;
    bool compact = false;
};

// Takes the dump options out of a command line (program name at index 0).
// Nothing when no dump option is present; throws on malformed dump options.
std::optional<Request> parseRequest(std::vector<std::string>& args);

// Performs the dump; every failure is an exception, after which the script
// engine and the registry are stopped again.
bool run(const Request& request);

} // namespace datdump
