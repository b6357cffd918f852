#pragma once

class QWidget;
class TBaseDisplay;
class TMyScrollBox;

// The selected box of the diagram and the order in which the keyboard walks the boxes: the
// visible boxes among the diagram area's children, in the order they were created (per row the
// hardware box, then its clients; the row of unconnected clients first). Net boxes stay hidden
// and are never candidates.
class TDiagramSelection {
public:
    explicit TDiagramSelection(TMyScrollBox& scrollBox);

    TBaseDisplay* Selected() const { return m_selected; }

    // Unselects the previous box, selects ADisplay (none clears) and scrolls it into view.
    void SelectDisplay(TBaseDisplay* ADisplay);
    // A box that is going: the selection must not keep pointing at it.
    void Forget(const TBaseDisplay* box);

    TBaseDisplay* FirstDisplay() const;
    TBaseDisplay* LastDisplay() const;
    // The candidate after / before ADisplay; none past either end. From none, the first / last.
    TBaseDisplay* NextDisplay(const TBaseDisplay* ADisplay) const;
    TBaseDisplay* PreviousDisplay(const TBaseDisplay* ADisplay) const;

    // Tab walks forward, Shift+Tab backward, each clearing the selection past the end and
    // starting again on the next press.
    void SelectNext();
    void SelectPrevious();

private:
    TMyScrollBox& m_scrollBox;
    TBaseDisplay* m_selected = nullptr;
};
