#pragma once

// The built client as a child process of a test: its run in a directory of
// its own with the output in files, its window on the test display and the
// pixels the X server shows of it, and the bundled work directory copied for
// it.

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/test_support.h"
#include "net/net_poll_support.h"

extern char** environ;

namespace processtest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the client in a directory of its own, output in files.
class ClientProcess
{
public:
    // The program runs in workDir unless currentDir names another folder;
    // program replaces the built client (a link to it elsewhere).
    ClientProcess(const fs::path& workDir, std::vector<std::string> options, const fs::path& currentDir = {},
                  const fs::path& program = {}) :
        m_out(workDir / "stdout.txt"),
        m_err(workDir / "stderr.txt")
    {
        std::vector<std::string> args{program.empty() ? std::string(CORVANTH_CLIENT) : program.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        // The process stops the way a desktop stops it: the leak check of
        // the sanitizers would only see what the OpenGL driver leaves behind
        // when it is unloaded; the in-process tests check ours.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("ASAN_OPTIONS="))
                env.emplace_back(*e);
        env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
        env.emplace_back("HOME=" + (workDir / "home").string());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, (currentDir.empty() ? workDir : currentDir).c_str());
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ClientProcess()
    {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_pid > 0; }
    void signal(int number) const { kill(m_pid, number); }

    // The exit status, or none when it still runs after the time.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_status) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (std::chrono::steady_clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

    std::string out() const { return readFile(m_out); }
    std::string err() const { return readFile(m_err); }

private:
    fs::path m_out;
    fs::path m_err;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The Lua function the probe scripts note their lines with: each call adds
// its text as a line of events.txt in the current folder.
inline constexpr const char* kNoteFunction = R"(
local function note(text)
  local file = io.open("events.txt", "a")
  file:write(text .. "\n")
  file:close()
end)";

// The numbers on the line of the notes that starts with the label, after
// it; the words between them that are no number are passed over.
inline std::vector<int> numbersAfter(const std::string& notes, const std::string& label)
{
    std::vector<int> numbers;
    const size_t at = notes.find(label);
    if (at == std::string::npos)
        return numbers;
    std::istringstream line(notes.substr(at + label.size(), notes.find('\n', at) - at - label.size()));
    for (std::string word; line >> word;) {
        const size_t digit = word[0] == '-' ? 1 : 0;
        if (digit < word.size() && std::isdigit(uint8_t(word[digit])))
            numbers.push_back(std::stoi(word));
    }
    return numbers;
}

// The numbers of the last line of the notes that starts with the label.
inline std::vector<int> lastNumbersAfter(const std::string& notes, const std::string& label)
{
    const std::string all = "\n" + notes;
    const size_t at = all.rfind("\n" + label);
    return at == std::string::npos ? std::vector<int>{} : numbersAfter(all.substr(at + 1), label);
}

// Runs xdotool with the arguments on the test display (its pointer moves,
// clicks and keys go through XTest); whether it ran.
inline bool xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    return testsupport::runProgram(arguments).has_value();
}

// Waits until the file holds the text.
inline bool waitForText(const fs::path& path, const std::string& text)
{
    for (int i = 0; i < 1500; ++i) {
        if (readFile(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// How long a client in another process may take to reach a state (it starts
// under the sanitizers) while a server of this process answers it.
inline constexpr std::chrono::milliseconds kServingWait{60000};

// Waits until the file holds the text, running the handlers of a server in
// this process's network context meanwhile.
inline bool waitForTextServing(const fs::path& path, const std::string& text)
{
    return nettest::pollUntil([&] { return readFile(path).find(text) != std::string::npos; }, kServingWait);
}

// The lines of a client's log at one of the levels ("warning", "error",
// "critical"), without the colours of their level words.
inline std::vector<std::string> logLinesAt(const std::string& log, const std::vector<std::string>& levels)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::string plain;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\x1b') {
                plain += line[i];
                continue;
            }
            while (i < line.size() && line[i] != 'm')
                ++i;
        }
        if (std::any_of(levels.begin(), levels.end(), [&](const std::string& level) {
                return plain.find("] [" + level + "] ") != std::string::npos;
            }))
            found.push_back(plain);
    }
    return found;
}

// The client's window on the test display, found by its window class; empty
// when there is none.
inline std::string findWindow(const std::string& windowClass)
{
    const auto tree = testsupport::runProgram({"/usr/bin/xwininfo", "-root", "-tree"});
    if (!tree)
        return {};
    std::istringstream lines(*tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('"' + windowClass + '"') == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        return id;
    }
    return {};
}

// The window's pixels as ImageMagick reads them from the X server: RGB
// triples, row by row. Without a window id, import would wait for a click on
// a window while it holds the server, which stops every other client of the
// display: then nothing is read. The time limit covers any other wait.
inline std::string windowPixels(const std::string& windowId, const fs::path& dir)
{
    if (windowId.empty())
        return {};
    const fs::path shot = dir / "window.png";
    if (!testsupport::runProgram({"/usr/bin/timeout", "20", "/usr/bin/import", "-window", windowId, shot.string()}))
        return {};
    return testsupport::runProgram({"/usr/bin/convert", shot.string(), "-depth", "8", "rgb:-"}).value_or("");
}

using Rgb = std::array<float, 3>;

inline Rgb rgbOf(uint32_t color)
{
    return {float(color >> 16 & 0xFF), float(color >> 8 & 0xFF), float(color & 0xFF)};
}

// Whether the pixel is the colour under some light between dim and full:
// the same colour scaled, each channel within a few steps.
inline bool isLitColor(const Rgb& pixel, const Rgb& color)
{
    const float dot = pixel[0] * color[0] + pixel[1] * color[1] + pixel[2] * color[2];
    const float norm = color[0] * color[0] + color[1] * color[1] + color[2] * color[2];
    const float scale = norm > 0 ? dot / norm : 0;
    if (scale < 0.25f || scale > 1.3f)
        return false;
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - std::min(255.0f, color[c] * scale)) > 14.0f)
            return false;
    }
    return true;
}

// The built client as a file of the folder, linked where it can be (copied
// elsewhere): the client finds its work directory beside or above its own
// folder when the current folder holds none.
inline fs::path placeClient(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path program = folder / fs::path(CORVANTH_CLIENT).filename();
    std::error_code failed;
    fs::create_hard_link(CORVANTH_CLIENT, program, failed);
    if (failed)
        fs::copy_file(CORVANTH_CLIENT, program, fs::copy_options::overwrite_existing);
    return program;
}

// Fills the form, presses the sign-in button once the client runs and
// notes each text the welcome screen's status shows.
inline std::string signInProbe(const std::string& server, const std::string& version, const std::string& world = "")
{
    return R"(
g_app.onRun = function()
  local window = g_ui.getRootWidget():getChildById("welcomeWindow")
  local form = window:getChildById("signInForm")
  form:getChildById("accountEdit"):setText("1234")
  form:getChildById("passwordEdit"):setText("secret")
  form:getChildById("characterEdit"):setText("Knight")
  form:getChildById("serverEdit"):setText(")" +
           server + R"(")
  form:getChildById("versionEdit"):setText(")" +
           version + R"(")
  form:getChildById("worldEdit"):setText(")" +
           world + R"(")
  local button = form:getChildById("buttonRow"):getChildById("signInButton")
  button.onClick(button)
  local last = ""
  g_dispatcher.cycleEvent(function()
    local status = window:getChildById("statusLabel"):getText()
    local shown = window:isVisible() and not g_ui.getRootWidget():recursiveGetChildById("gameMapPanel")
    local now = (shown and "welcome: " or "game: ") .. status
    if now ~= last then
      last = now
      local file = io.open("events.txt", "a")
      file:write("status " .. now .. "\n")
      file:close()
    end
  end, 50)
end
)";
}

// The bundled work directory's files, as the client ships them.
inline void copyBundledWorkDirectory(const fs::path& to)
{
    const fs::path data = fs::path(CORVANTH_SOURCE_DIR) / "data";
    for (const char* entry : {"init.lua", "game_screen.lua", "session.lua", "watch.lua", "html.lua",
                              "game_features.lua", "fonts", "styles", "ui", "particles", "modules", "data"})
        fs::copy(data / entry, to / entry, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace processtest
