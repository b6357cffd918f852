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

QString RowsTable(const QString& view, const TInfoRows& rows) {
    QString html = QStringLiteral("<tr><td colspan=\"2\"><i>%1</i></td></tr>").arg(view.toHtmlEscaped());
    for (const TInfoRow& row : rows)
        html += QStringLiteral("<tr><td>&nbsp;&nbsp;%1</td><td>%2</td></tr>")
                    .arg(row.Param.toHtmlEscaped(), row.Value.trimmed().toHtmlEscaped());
    return html;
}

} // namespace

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
        if (!rows.empty())
            html += RowsTable(host.DisplayTexts().ViewName(view), rows);
    }
    return html + QStringLiteral("</table>");
}

bool TBoxToolTips::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_area || event->type() != QEvent::ToolTip)
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    TBaseDisplay* box = BoxOfPart(m_area->childAt(help->pos()));
    if (box == nullptr || box->isHidden()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), ToolTipText(*box, m_host), m_area, box->geometry());
    return true;
}
