// The project's headers come before the context's own, which brings Xlib:
// its macros (None, Bool, Status...) must not reach the libraries they use.
#include "core/app/logger.h"

#include "graphics/x11/glx_context.h"

#include <string_view>

namespace {

// What every configuration must have: a double-buffered true-colour window
// with 8 bits a channel at least.
constexpr int kChannelBits = 8;
// The list runs in attribute and value pairs up to the closing None. The channel sizes are
// minimums, so a 10-bit configuration passes too and scoreOf has to rank the matches.
constexpr int kConfigAttributes[] = {GLX_X_RENDERABLE,
                                     True,
                                     GLX_DRAWABLE_TYPE,
                                     GLX_WINDOW_BIT,
                                     GLX_RENDER_TYPE,
                                     GLX_RGBA_BIT,
                                     GLX_X_VISUAL_TYPE,
                                     GLX_TRUE_COLOR,
                                     GLX_RED_SIZE,
                                     kChannelBits,
                                     GLX_GREEN_SIZE,
                                     kChannelBits,
                                     GLX_BLUE_SIZE,
                                     kChannelBits,
                                     GLX_ALPHA_SIZE,
                                     kChannelBits,
                                     GLX_DOUBLEBUFFER,
                                     True,
                                     None};

// What makes one matching configuration better than another, by weight.
constexpr int kExactChannelsScore = 4;
// The weights 4, 2 and 1 make each trait outweigh the lesser ones together: exact channels alone
// score 4, against 2 + 1 = 3 for the other two.
constexpr int kNoDepthOrStencilScore = 2;
constexpr int kPlainVisualScore = 1;
// A 32-bit visual would make the window see-through under a compositor.
constexpr int kPlainVisualDepth = 24;

using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned);
using CopySubBufferMesa = void (*)(Display*, GLXDrawable, int, int, int, int);

// Compares whole space-separated names. A plain substring search would find GLX_EXT_swap_control
// inside GLX_EXT_swap_control_tear.
bool hasExtension(const char* extensions, std::string_view name)
{
    if (!extensions)
        return false;
    std::string_view list(extensions);
    while (!list.empty()) {
        const size_t end = list.find(' ');
        if (list.substr(0, end) == name)
            return true;
        // The last name has no space after it. Going on would compute npos + 1, which wraps to 0,
        // and the loop would remove nothing and never end.
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// A non-null address does not prove that the function is supported, so callers look for its
// extension first.
template<typename Function>
Function procAddress(const char* name)
{
    return reinterpret_cast<Function>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

} // namespace

// After an explicit release the handles are null and this makes no X calls. Otherwise the display
// must still be open here.
GlxContext::~GlxContext()
{
    release();
}

// Must run before visualInfo and create, which use the visual and the configuration stored here.
void GlxContext::chooseConfig(Display* display, int screen)
{
    m_display = display;
    m_screen = screen;
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(m_display, m_screen, kConfigAttributes, &count);
    if (!configs || count == 0) {
        if (configs)
            XFree(configs);
        g_logger.fatal("Could not find a suitable pixel format");
        return;
    }

    // Anything that matched the request will do; the best score wins.
    int best = -1;
    // Starting at -1 with a strict comparison shuts out configurations that scoreOf rejects with
    // -1. On a tie the earlier one stays, which keeps GLX's own order.
    int bestScore = -1;
    for (int i = 0; i < count; ++i) {
        const int score = scoreOf(configs[i]);
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best >= 0) {
        m_fbConfig = configs[best];
        m_visualInfo = glXGetVisualFromFBConfig(m_display, m_fbConfig);
    }
    // Frees just the array: the chosen handle stays usable, and the visual is an allocation of its
    // own that release frees.
    XFree(configs);
    if (!m_visualInfo)
        g_logger.fatal("Could not find a suitable pixel format");
}

// Gives -1 without a visual, otherwise 0 to 7. Exact channels on a 24-bit visual but with a depth
// buffer give 4 + 0 + 1 = 5.
int GlxContext::scoreOf(GLXFBConfig config) const
{
    // A configuration without a visual is not taken at all.
    XVisualInfo* visual = glXGetVisualFromFBConfig(m_display, config);
    if (!visual)
        return -1;
    const auto value = [&](int attribute) {
        int result = 0;
        glXGetFBConfigAttrib(m_display, config, attribute, &result);
        return result;
    };
    // Exactly 8 bits a channel with no depth or stencil buffer, on a plain
    // 24-bit visual, is the best.
    int score = 0;
    if (value(GLX_RED_SIZE) == kChannelBits && value(GLX_GREEN_SIZE) == kChannelBits &&
        value(GLX_BLUE_SIZE) == kChannelBits && value(GLX_ALPHA_SIZE) == kChannelBits)
        score += kExactChannelsScore;
    if (value(GLX_DEPTH_SIZE) == 0 && value(GLX_STENCIL_SIZE) == 0)
        score += kNoDepthOrStencilScore;
    // This is the visual's colour depth, not the depth buffer queried above.
    if (visual->depth == kPlainVisualDepth)
        score += kPlainVisualScore;
    XFree(visual);
    return score;
}

// The window must have been made with the visual from chooseConfig, or the context cannot be made
// current on it.
void GlxContext::create(Window window)
{
    m_window = window;
    // A legacy context: the renderer uses the compatibility profile.
    m_context = glXCreateNewContext(m_display, m_fbConfig, GLX_RGBA_TYPE, nullptr, True);
    if (!m_context) {
        g_logger.fatal("Unable to create GL context");
        return;
    }
    if (!glXMakeCurrent(m_display, m_window, m_context))
        g_logger.fatal("Unable to make current GLX context");
    const char* extensions = glXQueryExtensionsString(m_display, m_screen);
    m_hasBufferAge = hasExtension(extensions, "GLX_EXT_buffer_age");
    if (hasExtension(extensions, "GLX_MESA_copy_sub_buffer"))
        m_copySubBuffer = procAddress<CopySubBufferMesa>("glXCopySubBufferMESA");
}

// The context is made not current first, because GLX puts off destroying one that is still
// current. Clearing the fields turns later swaps, copies and age queries into no-ops.
void GlxContext::release()
{
    if (m_context) {
        if (!glXMakeCurrent(m_display, None, nullptr))
            g_logger.error("Release of dc and rc failed.");
        glXDestroyContext(m_display, m_context);
        m_context = nullptr;
    }
    if (m_visualInfo) {
        XFree(m_visualInfo);
        m_visualInfo = nullptr;
    }
    m_fbConfig = nullptr;
    m_hasBufferAge = false;
    m_copySubBuffer = nullptr;
    m_window = 0;
    m_display = nullptr;
}

void GlxContext::swapBuffers()
{
    if (m_display && m_window)
        glXSwapBuffers(m_display, m_window);
}

void GlxContext::copySubBuffer(int x, int y, int width, int height)
{
    if (m_copySubBuffer && m_context)
        m_copySubBuffer(m_display, m_window, x, y, width, height);
}

int GlxContext::backBufferAge() const
{
    if (!m_hasBufferAge || !m_context)
        return 0;
    // An age of 1 means the buffer holds the picture of the latest swap, 2 the one before it.
    unsigned age = 0;
    glXQueryDrawable(m_display, m_window, GLX_BACK_BUFFER_AGE_EXT, &age);
    return int(age);
}

void GlxContext::setSwapInterval(bool enable)
{
    if (!m_display || !m_window || !m_context)
        return;
    const int interval = enable ? 1 : 0;
    const char* extensions = glXQueryExtensionsString(m_display, m_screen);
    if (hasExtension(extensions, "GLX_EXT_swap_control")) {
        if (const auto swapInterval = procAddress<SwapIntervalExt>("glXSwapIntervalEXT"))
            swapInterval(m_display, m_window, interval);
        // Once the EXT extension is listed the MESA one is not tried, even if no function address
        // came back.
        return;
    }
    // The MESA function takes no drawable: it acts on the current context, so create must have
    // made it current.
    if (hasExtension(extensions, "GLX_MESA_swap_control")) {
        if (const auto swapInterval = procAddress<SwapIntervalMesa>("glXSwapIntervalMESA"))
            swapInterval(unsigned(interval));
    }
}
