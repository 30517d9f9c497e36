#pragma once

// A program the benchmarks start and read: its standard output in a pipe,
// read line by line, and the process stopped when it is dropped.

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace benchsupport {

// A child process with its standard output in a pipe; killed when dropped.
class Child
{
public:
    Child(std::vector<std::string> args, const char* workDir)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (workDir)
            posix_spawn_file_actions_addchdir_np(&actions, workDir);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The rest of the line that starts with the text, or nothing at the end
    // of the output.
    std::optional<std::string> waitForLine(const std::string& text)
    {
        std::string line;
        char c = 0;
        while (::read(m_out, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (const auto at = line.find(text); at != std::string::npos)
                return line.substr(at + text.size());
            line.clear();
        }
        return std::nullopt;
    }

    // Reads the output to its end and waits for the exit; true for status 0.
    bool finish()
    {
        char buffer[4096];
        while (::read(m_out, buffer, sizeof buffer) > 0) {
        }
        int status = 0;
        const bool done = waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

} // namespace benchsupport
