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

// Whether the program runs on X11, where the actions above can work at all.
bool Available();

// Whether a window manager runs that maximizes windows on request: one that announces itself
// (EWMH _NET_SUPPORTING_WM_CHECK, a window naming itself) and lists the maximized states in
// _NET_SUPPORTED. False on a bare X server and on any platform other than X11.
bool WindowManagerMaximizes();
bool WindowManagerMaximizesOn(const std::string& displayName);

// The same actions on an explicit X display (e.g. ":5"), whatever platform Qt uses; an
// empty name means $DISPLAY. Used by the two above and by tests against a private server.
bool PostCloseRequestOn(const std::string& displayName, TWindowId window);
bool BringToFrontOn(const std::string& displayName, TWindowId window);

} // namespace ForeignWindow
