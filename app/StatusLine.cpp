/*
 * Fills the status-line pattern and announces changed status text to assistive technology.
 * FormatStatusLine walks a printf-like format, filling %d and %s in order from four fixed
 * arguments: the client count, the client word, the channel count and the channel word.
 * TStatusAnnouncer keeps a hidden 1x1 child of the status bar whose accessible interface, made by
 * a factory installed once, reports a Notification named by the text; Say renames it and re-shows
 * it on each change.
 */
#include "app/StatusLine.h"

#include <QAccessibleWidget>
#include <QWidget>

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
        // A '%' at the very end is copied as it is.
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
        // Example: "%5d" with 3 gives "    3", "%-4s" with "ab" gives "ab  ". Reading digits stops
        // once the width reaches 1000.
        while (j < format.size() && format.at(j).isDigit() && width < 1000)
            width = width * 10 + format.at(j++).digitValue();
        const QChar conversion = j < format.size() ? format.at(j).toLower() : QChar();
        // Anything else, such as "%x", copies only the '%' and carries on from the next character,
        // so the text stays unchanged.
        if (conversion != QLatin1Char('d') && conversion != QLatin1Char('s')) {
            result += ch;
            continue;
        }
        i = j;
        // A fifth or later conversion is consumed and writes nothing.
        if (next >= arguments.size())
            continue;
        const TArgument& argument = arguments[next++];
        // The argument's own type decides the text: "%s" in the count's place still prints the
        // number.
        QString text = std::holds_alternative<int>(argument)
                           ? QString::number(std::get<int>(argument))
                           : std::get<QString>(argument);
        if (text.size() < width)
            text = leftAlign ? text.leftJustified(width) : text.rightJustified(width);
        result += text;
    }
    return result;
}

namespace {

const char* const NoticeProperty = "vornStatusNotice";

// A notification named by its text; it draws nothing.
class TNoticeAccessible : public QAccessibleWidget {
public:
    explicit TNoticeAccessible(QWidget* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? widget()->accessibleName() : QString();
    }
};

QAccessibleInterface* NoticeFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(NoticeProperty).toBool())
        return new TNoticeAccessible(widget);
    return nullptr;
}

} // namespace

TStatusAnnouncer::TStatusAnnouncer(QWidget* statusBar) : m_notice(new QWidget) {
    // A function-local static initialises once, so the factory is installed once however many
    // announcers are made.
    static const bool installed = [] {
        QAccessible::installFactory(NoticeFactory);
        return true;
    }();
    (void)installed;
    // Marked before it has a parent: its accessible interface may be made as soon as it has one.
    m_notice->setProperty(NoticeProperty, true);
    // Parented to the status bar, which then owns the widget; it is kept hidden, takes no mouse
    // events or focus.
    m_notice->setParent(statusBar);
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->setFocusPolicy(Qt::NoFocus);
    m_notice->setGeometry(0, 0, 1, 1);
    m_notice->hide();
}

void TStatusAnnouncer::Say(const QString& text) {
    // Repeats of the same text are dropped; the first call only sets the name, so the initial text
    // is not announced.
    if (m_started && text == m_last)
        return;
    const bool first = !m_started;
    m_started = true;
    m_last = text;
    m_notice->setAccessibleName(text);
    if (first)
        return;
    // Appearing is what a screen reader announces.
    m_notice->hide();
    m_notice->show();
}
