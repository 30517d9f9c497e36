// Keeps the OpenGL driver of the test display loaded until the test program
// exits, for the programs that make OpenGL contexts.
//
// Mesa's software driver keeps a small allocation for the whole process in a
// global of its own (its size and presence depend on the processor). The
// driver is unloaded when the last display that used it closes, and loaded
// again by the next: each load makes the allocation anew, and at exit
// LeakSanitizer finds the earlier ones with no owner left in sight, and even
// the last one once its driver is gone. Loaded once and kept, the driver's
// global stays in sight and nothing leaks; leak detection stays on for
// everything else.
//
// The driver is pinned before the first display suite runs (suites whose
// names end in "DisplayTest", the ones the run gives a display), by opening
// the display once and asking its GLX screens for their configurations,
// which loads the driver, and marking every loaded driver object never to be
// unloaded.

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kDisplaySuiteSuffix = "DisplayTest";
constexpr std::string_view kDriverSuffix = "_dri.so";

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::string> loadedDrivers()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && endsWith(info->dlpi_name, kDriverSuffix))
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    return drivers;
}

// Loads the driver of every screen of the display and pins it.
void pinDisplayDrivers()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        int count = 0;
        if (GLXFBConfig* configs = glXGetFBConfigs(display, screen, &count))
            XFree(configs);
    }
    // RTLD_NOLOAD finds the loaded object without loading another, and
    // RTLD_NODELETE stays with it after this handle is closed.
    for (const std::string& driver : loadedDrivers()) {
        if (void* handle = dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    }
    XCloseDisplay(display);
}

class DriverKeeper : public ::testing::EmptyTestEventListener
{
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override
    {
        if (m_pinned || !endsWith(suite.name(), kDisplaySuiteSuffix))
            return;
        m_pinned = true;
        pinDisplayDrivers();
    }

    bool m_pinned = false;
};

// The listeners take ownership of the keeper.
const bool s_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DriverKeeper);
    return true;
}();

} // namespace
