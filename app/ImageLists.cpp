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
    return QImage(
        QStringLiteral(":/%1/%2%3").arg(QLatin1String(list)).arg(index).arg(QLatin1String(form)));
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
