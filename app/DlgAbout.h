#pragma once

#include <QDialog>

class QLabel;
class TKestButton;
class TKestLabel;

// The About dialog: the program's version and copyright from its own version block, the
// maker's address and two links (web page, support e-mail), over the dialog's artwork. Each
// showing builds a new dialog, so its texts follow the current language.
class TAboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit TAboutDialog(QWidget* parent = nullptr);

    // The maker's addresses; the links open them through the desktop.
    static const char* const WebAddress;
    static const char* const SupportAddress;

    // "3.1.1.269  (x64)" for a valid version, "?" otherwise.
    static QString VersionText(const QString& programFile);
    // The build's processor architecture as users know it: x64, x86, arm64 ...
    static QString PlatformSuffix();

private:
    void FormCreate();
    void kestLabel1Click();
    void kestLabel2Click();

    void CreateControls();
    QLabel* AddLabel(const QString& text, int left, int top, bool bold = false);
    TKestLabel* AddLink(const QString& text, int left, int top);
    int Scaled(int value) const;

    int m_nPixelsPerInch = 96;
    QLabel* Image = nullptr;
    QLabel* Version = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* RightsLabel = nullptr;
    QLabel* SupportLabel = nullptr;
    QLabel* Address1 = nullptr;
    QLabel* StreetLabel = nullptr;
    QLabel* CityLabel = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label5 = nullptr;
    TKestLabel* kestLabel1 = nullptr;
    TKestLabel* kestLabel2 = nullptr;
    TKestButton* Button1 = nullptr;
};
