// Test support: pixels as the X server holds them, not as a fresh repaint would draw them.
#pragma once

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vorn::test {

// A region of a window (the whole window when the region is empty), on a 24-bit TrueColor
// screen: 32 bits per pixel, blue in the lowest byte, as QImage::Format_RGB32 holds it.
inline QImage CaptureWindow(xcb_connection_t* connection, xcb_window_t window, QRect region = {}) {
    if (region.isEmpty()) {
        auto* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (geometry == nullptr)
            return {};
        region = QRect(0, 0, geometry->width, geometry->height);
        std::free(geometry);
    }
    auto* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                      static_cast<int16_t>(region.x()), static_cast<int16_t>(region.y()),
                      static_cast<uint16_t>(region.width()), static_cast<uint16_t>(region.height()),
                      ~0u),
        nullptr);
    if (reply == nullptr)
        return {};
    const QImage image(xcb_get_image_data(reply), region.width(), region.height(),
                       region.width() * 4, QImage::Format_RGB32);
    QImage copy = image.copy();
    std::free(reply);
    return copy;
}

} // namespace vorn::test
