#pragma once

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace windowtest {

// Test programs of this kind run side by side on one display; input and the
// clipboard belong to one of them at a time. The lock is a file per display.
class DisplayInputLock
{
public:
    DisplayInputLock()
    {
        std::string name = "/tmp/corvanth-display-input";
        if (const char* display = std::getenv("DISPLAY"))
            name += std::string("-") + display;
        m_fd = ::open((name + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~DisplayInputLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DisplayInputLock(const DisplayInputLock&) = delete;
    DisplayInputLock& operator=(const DisplayInputLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace windowtest
