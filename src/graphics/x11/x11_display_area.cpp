/*
 * Narrows the answer step by step. It starts with the whole default screen and replaces it only
 * when XRandR is present, its resources can be read, and the chosen output has a CRTC with a real
 * size. Each XRandR reply is freed by the function that asked for it, so the screen resources
 * outlive both helpers.
 */
#include "graphics/x11/x11_display_area.h"

#include <optional>

#include <X11/extensions/Xrandr.h>

namespace {

// The output whose area counts as the primary display: XRandR's primary
// output, or else the first one that shows something; 0 for none.
RROutput primaryOutput(Display* display, XRRScreenResources* resources, Window root)
{
    RROutput output = XRRGetOutputPrimary(display, root);
    for (int i = 0; !output && i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        // An output without a CRTC is connected to nothing on the screen, so the search goes on to
        // the next one.
        if (info && info->crtc)
            output = resources->outputs[i];
        if (info)
            XRRFreeOutputInfo(info);
    }
    return output;
}

// The output's area on the screen, when it shows something.
std::optional<X11ScreenArea> outputArea(Display* display, XRRScreenResources* resources, RROutput output)
{
    std::optional<X11ScreenArea> area;
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
    if (info && info->crtc) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc);
        // An empty CRTC leaves the optional unset, and the caller then keeps the whole screen.
        if (crtc && crtc->width > 0 && crtc->height > 0)
            area = X11ScreenArea{Point(crtc->x, crtc->y), Size(int(crtc->width), int(crtc->height))};
        if (crtc)
            XRRFreeCrtcInfo(crtc);
    }
    if (info)
        XRRFreeOutputInfo(info);
    return area;
}

} // namespace

X11ScreenArea x11PrimaryDisplayArea(Display* display)
{
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    X11ScreenArea area{Point(0, 0), Size(DisplayWidth(display, screen), DisplayHeight(display, screen))};

    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return area;
    // The current variant returns the configuration the server already knows, without the slow
    // probing of the hardware.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return area;
    if (const RROutput output = primaryOutput(display, resources, root)) {
        if (const std::optional<X11ScreenArea> shown = outputArea(display, resources, output))
            area = *shown;
    }
    XRRFreeScreenResources(resources);
    return area;
}
