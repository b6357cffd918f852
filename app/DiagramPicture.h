#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class IDisplayHost;
class QMimeData;
class QPainter;
class QWidget;
class TMyScrollBox;

// A picture of the whole diagram, not only the part the scroll box shows, at the pixel density
// the window draws it with: as a PNG image, or as an SVG drawing whose texts stay text.
class TDiagramPicture {
public:
    TDiagramPicture(const TMyScrollBox& scrollBox, const IDisplayHost& host, int pixelsPerInch);

    // The diagram's extent; the visible area when it holds no box.
    QSize Size() const;
    QImage Image() const;
    QByteArray Svg() const;
    // The image and the drawing, for the clipboard.
    QMimeData* MimeData() const;
    // SVG when the name ends in ".svg" (any case), else PNG; false when it could not be written.
    bool SaveTo(const QString& file) const;

    static bool IsSvgFile(const QString& file);

private:
    void Paint(QPainter& painter) const;

    const TMyScrollBox& m_scrollBox;
    const IDisplayHost& m_host;
    int m_pixelsPerInch;
};

// Saves a picture of `widget` with its children as it looks now: SVG or PNG by the file name.
bool SaveWidgetPicture(QWidget& widget, const QString& file);
