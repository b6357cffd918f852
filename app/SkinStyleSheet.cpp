/*
 * Builds a Qt style sheet string from the skin's colours, one rule per selector. Each TRule
 * collects properties through chained calls: Color and Border add a property only for colours
 * other than clNone, Plain adds fixed text, and Text writes the rule only when a colour property
 * was added. SkinStyleSheet looks up each colour by a fixed element name and state and
 * concatenates the rule texts in array order.
 */
#include "app/SkinStyleSheet.h"

#include <QStringList>

namespace {

QString CssColor(TColor color) {
    // HexRgb writes "#rrggbb", so any alpha in the converted colour is dropped.
    return ToQColor(color).name(QColor::HexRgb);
}

// One rule; properties whose colour is clNone are dropped, and so is a rule left empty.
class TRule {
public:
    explicit TRule(QString selector) : m_selector(std::move(selector)) {}
    TRule& Color(const char* property, TColor color) {
        if (color != clNone)
            m_body << QStringLiteral("%1: %2;").arg(QLatin1String(property), CssColor(color));
        return *this;
    }
    TRule& Border(TColor color) {
        if (color != clNone)
            m_body << QStringLiteral("border: 1px solid %1;").arg(CssColor(color));
        return *this;
    }
    // Kept apart from the colour properties, so fixed layout text alone never keeps a rule.
    TRule& Plain(const char* text) {
        m_extra << QLatin1String(text);
        return *this;
    }
    // Example: a QToolBar rule whose body and text colours are both clNone gives an empty string,
    // and its "border: none;" is dropped with it; with only a body colour it gives "QToolBar {
    // background-color: #rrggbb; border: none; }\n", plain text always after the colours.
    QString Text() const {
        if (m_body.isEmpty())
            return {};
        return m_selector + QStringLiteral(" { ") + (m_body + m_extra).join(u' ') +
               QStringLiteral(" }\n");
    }

private:
    QString m_selector;
    QStringList m_body;
    QStringList m_extra;
};

} // namespace

QString SkinStyleSheet(const TSkinData& skin) {
    const QString toolbar = QStringLiteral("Toolbar");
    const QString item = QStringLiteral("ToolbarItem");
    const QString popup = QStringLiteral("Popup");
    const QString menuItem = QStringLiteral("MenuItem");
    const QString separator = QStringLiteral("Separator");
    const QString statusBar = QStringLiteral("StatusBar");

    // Tool-button text takes the Toolbar element's normal text colour, while hover, pressed and
    // checked backgrounds and borders come from ToolbarItem states; menus mix Popup for the frame
    // with MenuItem for text and highlights.
    const TRule rules[] = {
        TRule(QStringLiteral("QToolBar"))
            .Color("background-color", skin.BodyColor(toolbar, sksNormal))
            .Color("color", skin.TextColor(toolbar, sksNormal))
            .Plain("border: none;"),
        // Texts on the bar ("Display:") follow the skin, not the palette of the style before.
        TRule(QStringLiteral("QToolBar QLabel")).Color("color", skin.TextColor(toolbar, sksNormal)),
        TRule(QStringLiteral("QToolBar::separator"))
            .Color("background-color", skin.BodyColor(separator, sksNormal))
            .Plain("width: 1px; height: 1px; margin: 4px 3px;"),
        TRule(QStringLiteral("QToolBar QToolButton"))
            .Color("color", skin.TextColor(toolbar, sksNormal))
            .Plain("background: transparent; border: 1px solid transparent; padding: 2px;"),
        TRule(QStringLiteral("QToolBar QToolButton:hover"))
            .Color("background-color", skin.BodyColor(item, sksHotTrack))
            .Border(skin.BorderColor(item, sksHotTrack)),
        TRule(QStringLiteral("QToolBar QToolButton:pressed"))
            .Color("background-color", skin.BodyColor(item, sksPushed))
            .Border(skin.BorderColor(item, sksPushed)),
        TRule(QStringLiteral("QToolBar QToolButton:checked"))
            .Color("background-color", skin.BodyColor(item, sksChecked))
            .Border(skin.BorderColor(item, sksChecked)),
        TRule(QStringLiteral("QToolBar QToolButton:checked:hover"))
            .Color("background-color", skin.BodyColor(item, sksCheckedAndHotTrack))
            .Border(skin.BorderColor(item, sksCheckedAndHotTrack)),
        TRule(QStringLiteral("QToolBar QToolButton:disabled"))
            .Color("color", skin.TextColor(item, sksDisabled)),
        TRule(QStringLiteral("QMenu"))
            .Color("background-color", skin.BodyColor(popup, sksNormal))
            .Border(skin.BorderColor(popup, sksNormal))
            .Color("color", skin.TextColor(menuItem, sksNormal)),
        TRule(QStringLiteral("QMenu::item:selected"))
            .Color("background-color", skin.BodyColor(menuItem, sksHotTrack))
            .Color("color", skin.TextColor(menuItem, sksHotTrack)),
        TRule(QStringLiteral("QMenu::item:checked"))
            .Color("background-color", skin.BodyColor(menuItem, sksChecked)),
        TRule(QStringLiteral("QMenu::item:disabled"))
            .Color("color", skin.TextColor(menuItem, sksDisabled)),
        TRule(QStringLiteral("QMenu::separator"))
            .Color("background-color", skin.BodyColor(separator, sksNormal))
            .Plain("height: 1px; margin: 3px 6px;"),
        TRule(QStringLiteral("QStatusBar"))
            .Color("background-color", skin.BodyColor(statusBar, sksNormal))
            .Color("color", skin.TextColor(statusBar, sksNormal)),
        TRule(QStringLiteral("QStatusBar QLabel"))
            .Color("color", skin.TextColor(statusBar, sksNormal)),
    };
    QString sheet;
    // Each non-empty rule ends with a newline, so the sheet holds one rule per line; a skin whose
    // looked-up colours are all clNone gives an empty sheet.
    for (const TRule& rule : rules)
        sheet += rule.Text();
    return sheet;
}
