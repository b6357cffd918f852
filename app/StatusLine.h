#pragma once

#include <QString>

// Formats the status line "%d %s on %d %s." with the number of client boxes, the word for
// clients, the number of hardware boxes and the word for channels, in that order. The format
// is a translatable text, so it is taken apart safely: %d and %s (also with a width such as
// %3d) take the next argument, %% gives a percent sign, anything else is copied as it is,
// and a directive without an argument left is dropped; a wrong format never crashes.
QString FormatStatusLine(const QString& format, int clients, const QString& clientWord,
                         int channels, const QString& channelWord);
