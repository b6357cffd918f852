#pragma once

#include "app/DiagramPicture.h"

#include <QObject>

#include <functional>

class IDisplayHost;
class TCommandSet;
class TMyScrollBox;

// "Save Picture…" and "Copy Picture": the whole diagram to a PNG or SVG file chosen in the
// platform's file dialog, or to the clipboard in both forms. Both need a diagram on screen.
class TPictureCommands : public QObject {
public:
    TPictureCommands(TCommandSet& commands, TMyScrollBox& scrollBox, const IDisplayHost& host,
                     std::function<int()> pixelsPerInch, QWidget* window);

    TDiagramPicture Picture() const;
    // Writes the picture; on failure tells the user and returns false.
    bool SavePictureAs(const QString& file);

private:
    void SavePictureExecute();
    void CopyPictureExecute();

    TCommandSet& m_commands;
    TMyScrollBox& m_scrollBox;
    const IDisplayHost& m_host;
    std::function<int()> m_pixelsPerInch;
    QWidget* m_window;
};
