/*
 * Renders the scroll box's diagram into a PNG image or an SVG document, for saving to a file or
 * for the clipboard. The picture size is the children's extent, or the viewport size when that
 * extent is empty. Paint fills the host's background colour and then renders the content's
 * children on top. SVG output has its font-family attributes rewritten to the face actually
 * resolved, plus a generic family. Files go through QSaveFile, and SaveWidgetPicture applies the
 * same choice between SVG and PNG to any widget.
 */
#include "app/DiagramPicture.h"

#include "app/MyScrollBox.h"
#include "controls/KestColor.h"
#include "display/DisplayHost.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QRegularExpression>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {

// About 39.37 inches per meter. At 96 pixels per inch, Image stores qRound(3779.5) = 3780 dots per
// meter.
constexpr double InchesPerMeter = 1 / 0.0254;

// The drawing names the families the program asked for, which may be names only its own font
// setup knows (an alias): anywhere else the text would take another face and no longer fit its
// boxes. It names the family that was drawn with instead, and a generic family after it.
QByteArray WithFamiliesUsed(const QByteArray& svg) {
    // Static, so the expression is compiled once. The capture is the attribute's value between the
    // double quotes.
    static const QRegularExpression familyAttribute(QStringLiteral("font-family=\"([^\"]*)\""));
    QString text = QString::fromUtf8(svg);
    QString result;
    qsizetype done = 0;
    auto matches = familyAttribute.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // QFontInfo reports the family that font matching actually chose for the requested name.
        const QFontInfo used{QFont(match.captured(1))};
        const QString generic = used.fixedPitch() ? QStringLiteral("monospace")
                                                  : QStringLiteral("sans-serif");
        // Single quotes are removed because the family is wrapped in them, and HTML escaping keeps
        // the attribute well formed. A name resolved to family X becomes font-family="'X',
        // sans-serif".
        const QString family = used.family().remove(QLatin1Char('\'')).toHtmlEscaped();
        // Copies the unchanged text between the previous match and this one.
        result += QStringView(text).mid(done, match.capturedStart() - done);
        result += QStringLiteral("font-family=\"'%1', %2\"").arg(family, generic);
        done = match.capturedEnd();
    }
    result += QStringView(text).mid(done);
    return result.toUtf8();
}

QByteArray SvgOf(const QSize& size, int pixelsPerInch, const QString& title,
                 const std::function<void(QPainter&)>& paint) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    // A view box equal to the size gives one SVG unit per pixel.
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(pixelsPerInch);
    generator.setTitle(title);
    QPainter painter(&generator);
    paint(painter);
    // Ending the painter makes the generator finish its output before the buffer is read.
    painter.end();
    return WithFamiliesUsed(buffer.data());
}

bool WriteFile(const QString& file, const QByteArray& data) {
    // Written aside and renamed: a failed save leaves an earlier picture whole.
    QSaveFile out(file);
    // Each step runs only if the previous one succeeded, so the rename happens only after a
    // complete write.
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
}

bool WriteImage(const QString& file, const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Always encoded as PNG, whatever the file's extension.
    return image.save(&buffer, "PNG") && WriteFile(file, buffer.data());
}

} // namespace

TDiagramPicture::TDiagramPicture(const TMyScrollBox& scrollBox, const IDisplayHost& host,
                                 int pixelsPerInch)
    : m_scrollBox(scrollBox), m_host(host), m_pixelsPerInch(pixelsPerInch) {}

QSize TDiagramPicture::Size() const {
    // Falls back to the visible area when the content has no positive extent.
    const QSize extent = m_scrollBox.ChildrenExtent();
    if (extent.width() > 0 && extent.height() > 0)
        return extent;
    return m_scrollBox.viewport()->size();
}

void TDiagramPicture::Paint(QPainter& painter) const {
    const QRect area(QPoint(0, 0), Size());
    painter.fillRect(area, ToQColor(m_host.GetColor(etBackground)));
    // DrawChildren without DrawWindowBackground keeps the content widget's own background from
    // covering the fill.
    m_scrollBox.Content()->render(&painter, QPoint(0, 0), QRegion(area), QWidget::DrawChildren);
}

QImage TDiagramPicture::Image() const {
    // RGB32 has no alpha, and the background fill covers every pixel.
    QImage image(Size(), QImage::Format_RGB32);
    const int dotsPerMeter = qRound(m_pixelsPerInch * InchesPerMeter);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    Paint(painter);
    return image;
}

QByteArray TDiagramPicture::Svg() const {
    return SvgOf(Size(), m_pixelsPerInch, m_scrollBox.window()->windowTitle(),
                 [this](QPainter& painter) { Paint(painter); });
}

QMimeData* TDiagramPicture::MimeData() const {
    // Returns a new object holding both the bitmap and the SVG. The caller must pass it on or
    // delete it.
    auto* data = new QMimeData;
    data->setImageData(Image());
    data->setData(QStringLiteral("image/svg+xml"), Svg());
    return data;
}

bool TDiagramPicture::IsSvgFile(const QString& file) {
    // The match ignores case, so "Diagram.SVG" is treated as SVG.
    return file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

bool TDiagramPicture::SaveTo(const QString& file) const {
    return IsSvgFile(file) ? WriteFile(file, Svg()) : WriteImage(file, Image());
}

bool SaveWidgetPicture(QWidget& widget, const QString& file) {
    if (!TDiagramPicture::IsSvgFile(file))
        return WriteImage(file, widget.grab().toImage());
    // The widget's logical horizontal DPI becomes the SVG resolution.
    const int ppi = widget.logicalDpiX();
    return WriteFile(file, SvgOf(widget.size(), ppi, widget.windowTitle(),
                                 [&widget](QPainter& painter) { widget.render(&painter); }));
}
