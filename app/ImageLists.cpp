#include "app/ImageLists.h"

#include <mutex>

// The resources live in a static library: register them before the first look-up.
static void RegisterIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace {

QImage LoadImage(const char* list, int index, int count, const char* form = "") {
    static std::once_flag registered;
    std::call_once(registered, RegisterIconResources);
    if (index < 0 || index >= count)
        return {};
    QImage image(
        QStringLiteral(":/%1/%2%3").arg(QLatin1String(list)).arg(index).arg(QLatin1String(form)));
    // The reader takes a name ending in "@2x" for a picture of twice the density, which an icon
    // would then offer only where the device pixel ratio is 2. Every form is drawn for a density
    // of its own at a ratio of 1: the icon picks it by its pixel size.
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace

QImage CommandImageData(int index) {
    return LoadImage("CommandImages", index, CommandImageCount);
}

QImage ObjectImageData(int index) {
    return LoadImage("ObjectImages", index, ObjectImageCount);
}

QPixmap CommandImage(int index) {
    return QPixmap::fromImage(CommandImageData(index));
}

QPixmap ObjectImage(int index) {
    return QPixmap::fromImage(ObjectImageData(index));
}

QList<QPixmap> CommandImageForms(int index) {
    QList<QPixmap> forms;
    for (const char* form : {"", "@1.5x", "@2x"}) {
        const QImage image = LoadImage("CommandImages", index, CommandImageCount, form);
        if (!image.isNull())
            forms << QPixmap::fromImage(image);
    }
    return forms;
}

QIcon CommandIcon(int index) {
    QIcon icon;
    for (const QPixmap& form : CommandImageForms(index))
        icon.addPixmap(form);
    return icon;
}
