#pragma once

// The window's two image lists: CommandImages (24 x 24, tool bar and menus) and ObjectImages
// (16 x 16, the diagram's boxes and the tab strip), embedded as resources.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

// Indices into CommandImages.
enum TCommandImage {
    ciExit = 0,
    ciHelp = 1,
    ciAbout = 2,
    ciReset = 3,
    ciKill = 4,
    ciBringToFront = 5,
    ciSettings = 6,
    ciLanguage = 7,
    ciGerman = 8,
    ciGermanChosen = 9,
    ciEnglish = 10,
    ciEnglishChosen = 11,
    ciStyle = 12,
    ciResetDark = 13, // the reset icon for the Dark style
    ciViewStatus = 14,
    ciViewQueues = 15,
    ciViewMsgRate = 16,
    ciViewFilter = 17,
    ciViewOptions = 18,
    ciViewHandles = 19,
    ciIdentify = 20,
};
inline constexpr int CommandImageCount = 21;

// Indices into ObjectImages.
enum TObjectImage {
    oiHardware = 0,     // a LIN channel, for light backgrounds
    oiHardwareDark = 1, // the same for the Dark style
    oiClient = 2,       // an application
    oiNetwork = 3,
    oiNetworkDark = 4,
};
inline constexpr int ObjectImageCount = 5;

inline constexpr QSize CommandImageListSize(24, 24);
inline constexpr QSize ObjectImageListSize(16, 16);

// The images as QImage (usable without a GUI application); a null image for an index outside
// the list.
QImage CommandImageData(int index);
QImage ObjectImageData(int index);

// The same as pixmaps for painting and icons; these need a QGuiApplication.
QPixmap CommandImage(int index);
QPixmap ObjectImage(int index);

// A command image in every form it has: 24 x 24, and 36 x 36 and 48 x 48 drawn for 1.5 and 2
// times the density, so that a tool bar or menu that asks for a larger icon gets a sharp one.
QIcon CommandIcon(int index);
// The forms of a command image, smallest first.
QList<QPixmap> CommandImageForms(int index);
