/*
 * Builds the diagram's tooltips from an event filter on the diagram area. A tooltip request is
 * mapped from the widget under the pointer to its box, and the box's full name and every view's
 * rows are rendered as one HTML table. Show remembers the box, position and text, so RefreshShown
 * can rewrite the tooltip after a poll, but only while Qt still displays exactly that text.
 */
#include "display/BoxToolTips.h"

#include "display/BaseDisplay.h"
#include "display/DisplayHost.h"
#include "display/DisplayImage.h"
#include "display/DisplayLabel.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace {

constexpr TDisplaymode AllViews[] = {dmStatus, dmQueues, dmMsgRate, dmFilter, dmOptions, dmHandles};

// A heading in italics, then its rows indented one step further; `depth` steps in all.
QString RowsTable(const QString& heading, const TInfoRows& rows, int depth = 0) {
    // Two non-breaking spaces per depth step; at depth 1 both the heading and each parameter cell
    // start with "&nbsp;&nbsp;", so detail sections sit indented under their view's rows.
    const QString indent = QStringLiteral("&nbsp;&nbsp;").repeated(depth);
    QString html = QStringLiteral("<tr><td colspan=\"2\">%1<i>%2</i></td></tr>")
                       .arg(indent, heading.toHtmlEscaped());
    for (const TInfoRow& row : rows) {
        // Values are trimmed and escaped before a marked one is wrapped in bold, so the bold tag
        // itself is never escaped.
        QString value = row.Value.trimmed().toHtmlEscaped();
        if (row.Marked)
            value = QStringLiteral("<b>%1</b>").arg(value);
        html += QStringLiteral("<tr><td>%1&nbsp;&nbsp;%2&nbsp;&nbsp;</td><td>%3</td></tr>")
                    .arg(indent, row.Param.toHtmlEscaped(), value);
    }
    return html;
}

} // namespace

// The filter is parented to the area, so it is deleted with the area and never outlives the widget
// it watches.
TBoxToolTips::TBoxToolTips(IDisplayHost& host, QWidget* area)
    : QObject(area), m_host(host), m_area(area) {
    area->installEventFilter(this);
}

TBaseDisplay* TBoxToolTips::BoxOfPart(QWidget* part) {
    if (auto* box = dynamic_cast<TBaseDisplay*>(part))
        return box;
    if (auto* label = dynamic_cast<TDisplayLabel*>(part))
        return label->OwnerBox();
    if (auto* image = dynamic_cast<TDisplayImage*>(part))
        return image->OwnerBox();
    return nullptr;
}

QString TBoxToolTips::ToolTipText(TBaseDisplay& box, const IDisplayHost& host) {
    QString html = QStringLiteral("<p style=\"white-space:pre\"><b>%1</b></p><table>")
                       .arg(box.FullName().toHtmlEscaped());
    for (TDisplaymode view : AllViews) {
        const TInfoRows rows = box.ViewRows(view);
        if (rows.empty())
            continue;
        html += RowsTable(host.DisplayTexts().ViewName(view), rows);
        for (const TInfoSection& section : box.DetailSections(view))
            html += RowsTable(section.Heading, section.Rows, 1);
    }
    return html + QStringLiteral("</table>");
}

bool TBoxToolTips::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_area || event->type() != QEvent::ToolTip)
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    // childAt returns null over an empty spot; BoxOfPart then falls through all three casts and
    // returns null.
    TBaseDisplay* box = BoxOfPart(m_area->childAt(help->pos()));
    if (box == nullptr || box->isHidden()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    Show(box, help->globalPos());
    return true;
}

void TBoxToolTips::Show(TBaseDisplay* box, const QPoint& globalPos) {
    m_shownBox = box;
    m_shownAt = globalPos;
    m_shownText = ToolTipText(*box, m_host);
    // The box's geometry is in area coordinates, like m_area, and is the rectangle outside of
    // which Qt hides the tip.
    QToolTip::showText(globalPos, m_shownText, m_area, box->geometry());
}

void TBoxToolTips::RefreshShown() {
    if (!m_shownBox && m_shownText.isEmpty())
        return;
    // Ours only while it shows what we gave it: Qt closes it on its own (mouse moved away,
    // time out) and other widgets show theirs.
    if (!QToolTip::isVisible() || QToolTip::text() != m_shownText) {
        m_shownBox = nullptr;
        m_shownText.clear();
        return;
    }
    if (!m_shownBox || m_shownBox->isHidden()) {
        // The box went with a rebuild: what the tooltip says is about something gone.
        QToolTip::hideText();
        m_shownText.clear();
        return;
    }
    Show(m_shownBox, m_shownAt);
}
