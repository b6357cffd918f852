#include "app/StatusLine.h"

#include <array>
#include <variant>

QString FormatStatusLine(const QString& format, int clients, const QString& clientWord,
                         int channels, const QString& channelWord) {
    using TArgument = std::variant<int, QString>;
    const std::array<TArgument, 4> arguments{clients, clientWord, channels, channelWord};
    std::size_t next = 0;

    QString result;
    result.reserve(format.size() + clientWord.size() + channelWord.size() + 8);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format.at(i);
        if (ch != QLatin1Char('%') || i + 1 >= format.size()) {
            result += ch;
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        // Optional left alignment and width, then the conversion letter.
        qsizetype j = i + 1;
        const bool leftAlign = format.at(j) == QLatin1Char('-');
        if (leftAlign)
            ++j;
        int width = 0;
        while (j < format.size() && format.at(j).isDigit() && width < 1000)
            width = width * 10 + format.at(j++).digitValue();
        const QChar conversion = j < format.size() ? format.at(j).toLower() : QChar();
        if (conversion != QLatin1Char('d') && conversion != QLatin1Char('s')) {
            result += ch;
            continue;
        }
        i = j;
        if (next >= arguments.size())
            continue;
        const TArgument& argument = arguments[next++];
        QString text = std::holds_alternative<int>(argument)
                           ? QString::number(std::get<int>(argument))
                           : std::get<QString>(argument);
        if (text.size() < width)
            text = leftAlign ? text.leftJustified(width) : text.rightJustified(width);
        result += text;
    }
    return result;
}
