/*
 * Keeps one selected box and walks the visible boxes of the diagram area in their child order.
 * Every look-up rebuilds the candidate list from the scroll box's content widget, so boxes added,
 * removed, shown or hidden since the last call are taken into account at once. SelectDisplay is
 * the one place that changes the selection: it unselects the old box, selects the new one, scrolls
 * it into view and announces it for accessibility.
 */
#include "app/DiagramSelection.h"

#include "app/MyScrollBox.h"
#include "display/BaseDisplay.h"
#include "display/DiagramAccessibility.h"

#include <vector>

namespace {

// Keeps the area's direct children that are box displays and not hidden, in child order; other
// child widgets fail the dynamic_cast and are skipped. isHidden reads the box's own flag, not
// whether an ancestor is hidden.
std::vector<TBaseDisplay*> Candidates(const QWidget* area) {
    std::vector<TBaseDisplay*> boxes;
    for (QObject* child : area->children()) {
        auto* box = dynamic_cast<TBaseDisplay*>(child);
        if (box && !box->isHidden())
            boxes.push_back(box);
    }
    return boxes;
}

} // namespace

TDiagramSelection::TDiagramSelection(TMyScrollBox& scrollBox) : m_scrollBox(scrollBox) {}

void TDiagramSelection::SelectDisplay(TBaseDisplay* ADisplay) {
    // Reselecting the box already selected skips Unselect, so it keeps its state and is only
    // scrolled to and announced again.
    if (m_selected && m_selected != ADisplay) {
        m_selected->Unselect();
        m_selected = nullptr;
    }
    m_selected = ADisplay;
    if (ADisplay) {
        ADisplay->Select();
        m_scrollBox.EnsureVisible(ADisplay->geometry());
        DiagramAccessibility::AnnounceFocus(ADisplay);
    }
}

void TDiagramSelection::Forget(const TBaseDisplay* box) {
    if (box == m_selected)
        m_selected = nullptr;
}

TBaseDisplay* TDiagramSelection::FirstDisplay() const {
    const auto boxes = Candidates(m_scrollBox.Content());
    return boxes.empty() ? nullptr : boxes.front();
}

TBaseDisplay* TDiagramSelection::LastDisplay() const {
    const auto boxes = Candidates(m_scrollBox.Content());
    return boxes.empty() ? nullptr : boxes.back();
}

TBaseDisplay* TDiagramSelection::NextDisplay(const TBaseDisplay* ADisplay) const {
    if (!ADisplay)
        return FirstDisplay();
    const auto boxes = Candidates(m_scrollBox.Content());
    // Stops one short of the end: the last candidate has no next. With boxes A, B, C, Next(B) is
    // C, while Next(C) and a box no longer among the candidates both fall through to nullptr.
    for (std::size_t i = 0; i + 1 < boxes.size(); ++i)
        if (boxes[i] == ADisplay)
            return boxes[i + 1];
    return nullptr;
}

TBaseDisplay* TDiagramSelection::PreviousDisplay(const TBaseDisplay* ADisplay) const {
    if (!ADisplay)
        return LastDisplay();
    const auto boxes = Candidates(m_scrollBox.Content());
    for (std::size_t i = 1; i < boxes.size(); ++i)
        if (boxes[i] == ADisplay)
            return boxes[i - 1];
    return nullptr;
}

void TDiagramSelection::SelectNext() {
    TBaseDisplay* target = NextDisplay(m_selected);
    // Past the last box target stays null and SelectDisplay clears the selection; with nothing
    // selected the walk starts at the first box.
    if (!target && !m_selected)
        target = FirstDisplay();
    SelectDisplay(target);
}

void TDiagramSelection::SelectPrevious() {
    TBaseDisplay* target = PreviousDisplay(m_selected);
    if (!target && !m_selected)
        target = LastDisplay();
    SelectDisplay(target);
}
