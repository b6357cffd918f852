#pragma once

#include <QString>

// Formats the status line "%d %s on %d %s." with the number of client boxes, the word for
// clients, the number of hardware boxes and the word for channels, in that order. The format
// is a translatable text, so it is taken apart safely: %d and %s (also with a width such as
// %3d) take the next argument, %% gives a percent sign, anything else is copied as it is,
// and a directive without an argument left is dropped; a wrong format never crashes.
QString FormatStatusLine(const QString& format, int clients, const QString& clientWord,
                         int channels, const QString& channelWord);

class QWidget;

// Says a status line's new text to screen readers: a notification inside the status bar,
// which they read out when it appears. Only a text that differs from the last one is said, and
// the first one, which comes with the window, is not.
class TStatusAnnouncer {
public:
    explicit TStatusAnnouncer(QWidget* statusBar);

    void Say(const QString& text);
    QString LastText() const { return m_last; }

private:
    QWidget* m_notice;
    QString m_last;
    bool m_started = false;
};
