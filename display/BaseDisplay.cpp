/*
 * A diagram box, drawn as a rounded rectangle on the diagram area, with an icon, a name line and
 * up to RowCount parameter rows, or a single summary line when the style is dsNet. Its labels and
 * icon are created on the diagram area itself rather than inside the box, so the box positions
 * them in area coordinates and deletes them itself. WriteInfo stores the texts per 1-based row,
 * and the two refresh methods turn the stored texts into captions. Select and Unselect swap the
 * host's colours and call the connector hook.
 */
#include "display/BaseDisplay.h"

#include "display/DisplayHost.h"
#include "display/DisplayImage.h"
#include "display/DisplayLabel.h"
#include "display/LayoutMetrics.h"

#include <QMouseEvent>

namespace {

// The parts have the diagram area as parent, so one may already be gone; the pointer is then null
// and the delete does nothing.
template <typename T> void DeleteIfAlive(QPointer<T>& part) {
    delete part.data();
    part.clear();
}

// A font with no point size has a pixel size; points become pixels at 4/3, so 2 points add 8/3,
// which integer division makes 2 pixels.
QFont EnlargedFont(QFont font, int points) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + points);
    else
        font.setPixelSize(font.pixelSize() + points * 4 / 3);
    return font;
}

QRect Bounds(const QWidget* w) {
    return w->geometry();
}

} // namespace

TBaseDisplay::TBaseDisplay(IDisplayHost& host, int top, int left, int height, int width,
                           TDisplayStyle style)
    : TKestShape(host.DiagramArea()), m_host(host), m_style(style) {
    // Colours come from the host so that Select and Unselect can later swap them for the selected
    // ones.
    SetColor(host.GetColor(etBox));
    Pen()->SetColor(host.GetColor(etBoxBorder));
    SetShape(stRectangle);
    SetRoundRectRadius(2);
    setGeometry(left, top, width, height);

    const QSize imageSize = host.ObjectImageSize();
    // The icon sits 5 pixels right of the box's left edge; its coordinates are the area's, not the
    // box's.
    m_image = new TDisplayImage(Area(), QRect(left + 5, top + LayoutMetrics.IconTop,
                                              imageSize.width(), imageSize.height()));
    m_image->show();
    WireMouseDown(m_image);
    if (style == dsNet)
        CreateNetRow();
    else
        CreateBoxRows();
    show();
}

TBaseDisplay::~TBaseDisplay() {
    // Called first so that the host hears of the box while its labels still exist.
    NotifyHostOfDestruction();
    for (int i = 0; i < RowCount; ++i) {
        DeleteIfAlive(m_ParamLabel[i]);
        DeleteIfAlive(m_ValueLabel[i]);
    }
    DeleteIfAlive(m_nameLabel);
    DeleteIfAlive(m_image);
}

void TBaseDisplay::NotifyHostOfDestruction() {
    // The flag makes a second call do nothing.
    if (!m_destroyNotified) {
        m_destroyNotified = true;
        m_host.OnDestroyShape(this);
    }
}

QWidget* TBaseDisplay::Area() const {
    return m_host.DiagramArea();
}

TDisplayLabel* TBaseDisplay::CreateLabel(QWidget* area, int left, int top, int width, int height,
                                         bool wordWrap) {
    auto* label = new TDisplayLabel(area, QRect(left, top, width, height), wordWrap);
    label->SetFontColor(clBlack);
    label->SetAlignment(Qt::AlignLeft);
    label->show();
    return label;
}

void TBaseDisplay::CreateBoxRows() {
    const int right = x() + width();
    // geometry().right() is the last pixel column, so +1 is the icon's end; with a 16-pixel icon
    // at left+5 the text starts at left+25.
    const int textLeft = Bounds(m_image).right() + 1 + 4;
    m_nameLabel = CreateLabel(Area(), textLeft, y() + LayoutMetrics.IconTop, right - textLeft - 4,
                              LayoutMetrics.NameLabelHeight);
    m_nameLabel->setFont(EnlargedFont(Area()->font(), 2));
    m_nameLabel->SetFontColor(m_host.GetColor(etDisplayName));
    // The icon takes the name line's height so that it sits centred in it.
    m_image->resize(m_image->width(), m_nameLabel->height());
    WireMouseDown(m_nameLabel);
    AddInfoRow();
    AddInfoRow();
}

void TBaseDisplay::AddInfoRow() {
    // Takes the first empty slot, so rows fill in order; a full box or a net box gains nothing.
    int row = 0;
    while (row < RowCount && m_ParamLabel[row])
        ++row;
    if (row == RowCount || m_style == dsNet)
        return;
    const int right = x() + width();
    // The first row sits 2 pixels below the name line, each later one 1 pixel below the row above.
    const int top = row == 0 ? m_nameLabel->y() + m_nameLabel->height() + 2
                             : m_ParamLabel[row - 1]->y() + m_ParamLabel[row - 1]->height() + 1;
    auto* param = CreateLabel(Area(), x() + 4, top, LayoutMetrics.ParamLabelWidth,
                              LayoutMetrics.InfoRowHeight);
    param->SetAlignment(Qt::AlignRight);
    const int paramRight = param->x() + param->width();
    auto* value = CreateLabel(Area(), paramRight + 1, top, right - paramRight - 2,
                              LayoutMetrics.InfoRowHeight);
    for (TDisplayLabel* label : {param, value}) {
        label->SetFontColor(m_host.GetColor(etDisplayParam));
        WireMouseDown(label);
    }
    m_ParamLabel[row] = param;
    m_ValueLabel[row] = value;
    // Without this, a write of texts equal to the stored ones would return early and the new
    // labels would stay empty.
    m_captionsShown = false; // the new row shows its texts at the next write
}

void TBaseDisplay::CreateNetRow() {
    const int right = x() + width();
    const int textLeft = Bounds(m_image).right() + 1 + 4;
    m_nameLabel = CreateLabel(Area(), textLeft, y() + LayoutMetrics.IconTop, right - textLeft - 2,
                              LayoutMetrics.InfoRowHeight, true);
    m_nameLabel->SetFontColor(m_host.GetColor(etDisplayName));
    m_nameLabel->resize(LayoutMetrics.NetNameWidth, m_nameLabel->height());
    WireMouseDown(m_nameLabel);
    const int nameRight = m_nameLabel->x() + m_nameLabel->width();
    auto* summary = CreateLabel(Area(), nameRight + 2, y() + 5, right - nameRight - 4,
                                LayoutMetrics.InfoRowHeight);
    summary->SetFontColor(m_host.GetColor(etDisplayParam));
    WireMouseDown(summary);
    // Only the parameter slot is filled; an empty value slot 0 is how WriteInfo recognises a net
    // box.
    m_ParamLabel[0] = summary;
}

void TBaseDisplay::WireMouseDown(QWidget* part) {
    if (auto* label = dynamic_cast<TDisplayLabel*>(part))
        label->SetOwnerBox(&m_host, this);
    else if (auto* image = dynamic_cast<TDisplayImage*>(part))
        image->SetOwnerBox(&m_host, this);
}

void TBaseDisplay::mousePressEvent(QMouseEvent* event) {
    m_host.OnDisplayMouseDown(this, event);
}

void TBaseDisplay::SetConnectorSelected(bool) {}

void TBaseDisplay::ShowInfo(TDisplaymode) {}

void TBaseDisplay::WriteInfo(int paramIndex, const QString& param, const QString& value) {
    // Row indexes are 1-based; any other index stores nothing but still rebuilds the captions when
    // they are not yet shown.
    const bool row = paramIndex >= 1 && paramIndex <= RowCount;
    // Most polls write the texts already shown: building the captions again is their cost.
    if (m_captionsShown &&
        (!row || (m_strParam[paramIndex - 1] == param && m_strValue[paramIndex - 1] == value)))
        return;
    if (row) {
        m_strParam[paramIndex - 1] = param;
        m_strValue[paramIndex - 1] = value;
    }
    m_captionsShown = true;
    if (!m_ValueLabel[0])
        RefreshNetCaption();
    else
        RefreshCaptions();
}

void TBaseDisplay::ClearInfo(int paramIndex) {
    WriteInfo(paramIndex, QString(), QString());
}

// Joins both rows into one line: param "Rate", value "48000", empty second param and value "2 ch"
// gives "Rate: 48000, 2 ch".
void TBaseDisplay::RefreshNetCaption() {
    if (!m_ParamLabel[0])
        return;
    QString line;
    if (!m_strParam[0].isEmpty())
        line += m_strParam[0] + QStringLiteral(": ");
    line += m_strValue[0];
    if (!m_strParam[1].isEmpty() || !m_strValue[1].isEmpty())
        line += QStringLiteral(", ");
    if (!m_strParam[1].isEmpty())
        line += m_strParam[1] + QStringLiteral(": ");
    line += m_strValue[1];
    m_ParamLabel[0]->SetCaption(line);
}

void TBaseDisplay::RefreshCaptions() {
    for (int i = 0; i < RowCount; ++i) {
        if (!m_ParamLabel[i] || !m_ValueLabel[i])
            continue;
        const QString& param = m_strParam[i];
        const QString& value = m_strValue[i];
        if (param.isEmpty())
            m_ParamLabel[i]->SetCaption(QString());
        else
            m_ParamLabel[i]->SetCaption(value.isEmpty() ? param : param + QStringLiteral(": "));
        m_ValueLabel[i]->SetCaption(value);
    }
}

void TBaseDisplay::WriteRows(const TInfoRows& rows) {
    for (int row = 1; row <= RowCount; ++row) {
        // Rows past the end of `rows` are cleared only where a label exists, so a net box clears
        // its second row through its summary line.
        if (row <= static_cast<int>(rows.size()))
            WriteInfo(row, rows[row - 1].Param, rows[row - 1].Value);
        else if (m_ParamLabel[row - 1])
            ClearInfo(row);
    }
}

TInfoRows TBaseDisplay::ViewRows(TDisplaymode) {
    return {};
}

std::vector<TInfoSection> TBaseDisplay::DetailSections(TDisplaymode) {
    return {};
}

QString TBaseDisplay::Summary() {
    return FullName();
}

TInfoRows TBaseDisplay::ShownRows() const {
    TInfoRows rows;
    // Rows whose texts are both empty or only whitespace are left out.
    for (int i = 0; i < RowCount; ++i)
        if (!m_strParam[i].trimmed().isEmpty() || !m_strValue[i].trimmed().isEmpty())
            rows.push_back({m_strParam[i], m_strValue[i]});
    return rows;
}

QString TBaseDisplay::FullName() const {
    return m_nameLabel ? m_nameLabel->Caption() : QString();
}

void TBaseDisplay::Select() {
    m_selected = true;
    // The connector hook runs after the box colours change; it does nothing here.
    Pen()->SetColor(m_host.GetColor(etBoxSelectedBorder));
    SetColor(m_host.GetColor(etBoxSelected));
    SetConnectorSelected(true);
}

void TBaseDisplay::Unselect() {
    m_selected = false;
    Pen()->SetColor(m_host.GetColor(etBoxBorder));
    SetColor(m_host.GetColor(etBox));
    SetConnectorSelected(false);
}

TDisplayLabel* TBaseDisplay::ParamLabel(int row) const {
    // Accessors take 1-based rows and give null or an empty string outside 1..RowCount.
    return row >= 1 && row <= RowCount ? m_ParamLabel[row - 1].data() : nullptr;
}

TDisplayLabel* TBaseDisplay::ValueLabel(int row) const {
    return row >= 1 && row <= RowCount ? m_ValueLabel[row - 1].data() : nullptr;
}

QString TBaseDisplay::Param(int row) const {
    return row >= 1 && row <= RowCount ? m_strParam[row - 1] : QString();
}

QString TBaseDisplay::Value(int row) const {
    return row >= 1 && row <= RowCount ? m_strValue[row - 1] : QString();
}

TDisplayImage* TBaseDisplay::Image() const {
    return m_image;
}

TDisplayLabel* TBaseDisplay::NameLabel() const {
    return m_nameLabel;
}
