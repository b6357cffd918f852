/*
 * Connects the Save Picture and Copy Picture commands to a picture of the diagram, built anew on
 * each use with the pixels per inch that the supplied function returns at that moment. Both
 * commands are enabled only while the scroll box is not hidden, through update handlers registered
 * with the command set. Saving asks for a file name, adds a missing ending and reports a failed
 * write.
 */
#include "app/PictureCommands.h"

#include "app/CommandSet.h"
#include "app/MyScrollBox.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// The dialog's title: the command's caption without its accelerator mark.
QString DialogTitle(const QAction* command) {
    return command->iconText();
}

} // namespace

TPictureCommands::TPictureCommands(TCommandSet& commands, TMyScrollBox& scrollBox,
                                   const IDisplayHost& host, std::function<int()> pixelsPerInch,
                                   QWidget* window)
    : QObject(window), m_commands(commands), m_scrollBox(scrollBox), m_host(host),
      m_pixelsPerInch(std::move(pixelsPerInch)), m_window(window) {
    connect(commands.FileSavePicture, &QAction::triggered, this,
            &TPictureCommands::SavePictureExecute);
    connect(commands.FileCopyPicture, &QAction::triggered, this,
            &TPictureCommands::CopyPictureExecute);
    for (QAction* command : {commands.FileSavePicture, commands.FileCopyPicture})
        commands.OnUpdate(command, [this, command] { command->setEnabled(!m_scrollBox.isHidden()); });
}

TDiagramPicture TPictureCommands::Picture() const {
    return TDiagramPicture(m_scrollBox, m_host, m_pixelsPerInch());
}

void TPictureCommands::SavePictureExecute() {
    const QString filters = KestLoadResString(&Main_PictureFilter);
    QString chosenFilter;
    QString file = QFileDialog::getSaveFileName(
        m_window, DialogTitle(m_commands.FileSavePicture),
        QDir::home().filePath(QStringLiteral("vorn-diagram.png")), filters, &chosenFilter);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    // A name without a known ending takes the one of the chosen file type.
    const bool known = TDiagramPicture::IsSvgFile(file) ||
                       file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    // For example, "plan" with the SVG filter chosen becomes "plan.svg", and "plan.jpg" with the
    // PNG filter becomes "plan.jpg.png".
    if (!known)
        file += chosenFilter.contains(QStringLiteral("*.svg")) ? QStringLiteral(".svg")
                                                               : QStringLiteral(".png");
    SavePictureAs(file);
}

bool TPictureCommands::SavePictureAs(const QString& file) {
    if (Picture().SaveTo(file))
        return true;
    QMessageBox::warning(m_window, DialogTitle(m_commands.FileSavePicture),
                         KestLoadResString(&Main_PictureSaveError).arg(QDir::toNativeSeparators(file)));
    return false;
}

void TPictureCommands::CopyPictureExecute() {
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(Picture().MimeData());
}
