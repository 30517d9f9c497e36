#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    " [options]\n"
    "\n"
    "General options:\n"
    "  --help, -h, /?              Show this help message and exit\n"
    "  --user-dir=<path>           Use <path> for configs/profiles instead of the default user dir\n"
    "  --encrypt <password>        Encrypt assets (requires ENABLE_ENCRYPTION == 1 && ENABLE_ENCRYPTION_BUILDER == 1 "
    "build)\n"
    "\n"
    "DAT debugging:\n"
    "  --dump-dat-to-json=<path|ver> Dump the specified Aldmoor DAT file or version as JSON (requires FRAMEWORK_EDITOR "
    "build)\n"
    "    --dump-dat-output=<path>    Write JSON to file instead of stdout\n"
    "    --dump-dat-compact          Emit compact (single-line) JSON\n";

bool isHelpOption(std::string_view argument)
{
    return argument == "--help" || argument == "-h" || argument == "/?";
}

} // namespace

int main(int argc, char* argv[])
{
    bool help = false;
    for (int i = 0; i < argc; ++i)
        help = help || isHelpOption(argv[i]);

    if (help) {
        std::printf("Usage: %s%.*s", argc > 0 ? argv[0] : "corvanth", int(kUsage.size()), kUsage.data());
        return 0;
    }

    // The application's start-up (window, scripts, modules) is not part of the
    // program yet; say so instead of pretending to run.
    std::fprintf(stderr, "corvanth: the client cannot start yet; only --help is available\n");
    return 1;
}
