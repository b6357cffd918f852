// vorn-controls-gallery: shows the custom controls in one window (see ControlsGallery.h) until
// it is closed. scripts/screenshots.sh captures it for docs/screenshots.

#include "app/FontAliases.h"
#include "tools/gallery/ControlsGallery.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    // The gallery scales itself from the screen's density, as the monitor does.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const QString fontProblem = LoadFontAliases();
    QApplication app(argc, argv);
    if (!fontProblem.isEmpty())
        std::fprintf(stderr, "vorn-controls-gallery: %s\n", qPrintable(fontProblem));
    const int pixelsPerInch = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    TControlsGallery gallery(pixelsPerInch);
    gallery.move(0, 0);
    gallery.show();
    return app.exec();
}
