#pragma once

#include <cstdint>
#include <string>

// Actions on a top-level window of another application, addressed by its X11 window id.
// They run only when this program itself runs on X11 (Qt platform "xcb"); on any other
// platform (offscreen, Wayland without X) they do nothing and report failure. None of them
// waits for the other application.
namespace ForeignWindow {

using TWindowId = std::uint64_t;

// Asks the window to close the way a window manager does (ICCCM WM_DELETE_WINDOW). Fails,
// and sends nothing, when the window does not exist or does not take part in that protocol:
// a window that did not ask for close requests is never destroyed from here.
bool PostCloseRequest(TWindowId window);

// Restores the window to its normal state when it is minimized or maximized, then asks the
// window manager to activate it and raises it. Fails when the window does not exist.
bool BringToFront(TWindowId window);

// The same actions on an explicit X display (e.g. ":5"), whatever platform Qt uses; an
// empty name means $DISPLAY. Used by the two above and by tests against a private server.
bool PostCloseRequestOn(const std::string& displayName, TWindowId window);
bool BringToFrontOn(const std::string& displayName, TWindowId window);

} // namespace ForeignWindow
