/*
 * Keeps the tabs of a tab set as an ordered vector of owned tab objects and reports changes to
 * that tab set. A tab holds a reference to its collection and the collection's tab-set pointer, so
 * its position, moves and selection are answered through the collection, while its own property
 * setters report content changes straight to the tab set. Collection edits go through Changed,
 * which inside a BeginUpdate bracket only records the change and lets the closing EndUpdate send
 * one TabsChanged. Tab IDs come from a counter in the collection that is only ever incremented.
 */
#include "controls/KestMDITabs.h"

#include <algorithm>

#include "controls/KestMDITabSet.h"

namespace {

// Folds only 'A' to 'Z' by adding the ASCII case offset; every other character, including
// non-ASCII letters, comes back unchanged.
QChar AsciiLower(QChar c) {
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 0x20) : c;
}

// Different lengths never match, and checking them first keeps std::equal from reading past the
// end of b. For example "Tab" and "TAB" compare equal, but two non-ASCII letters that differ only
// in case do not.
bool SameTextAscii(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    return std::equal(a.cbegin(), a.cend(), b.cbegin(),
                      [](QChar x, QChar y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

// --- TKestMDITab -----------------------------------------------------------------------------

TKestMDITab::TKestMDITab(TKestMDITabs& collection)
    : m_collection(collection), m_TabSet(collection.TabSet()), m_nID(collection.m_nNextID++) {}

// A linear scan by pointer, so it costs O(Count) and gives -1 for a tab that is not in the
// collection.
int TKestMDITab::Index() const {
    return m_collection.IndexOf(this);
}

// Move ignores an out-of-range source and clamps the target, so SetIndex(100) on a tab in a
// three-tab collection makes it the last tab.
void TKestMDITab::SetIndex(int index) {
    m_collection.Move(Index(), index);
}

// Content changes go straight to the tab set and bypass the collection's update bracket, so
// BeginUpdate does not hold them back.
void TKestMDITab::Changed() {
    if (m_TabSet != nullptr)
        m_TabSet->TabContentChanged();
}

void TKestMDITab::SetImageIndex(int index) {
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    Changed();
}

void TKestMDITab::SetHotImageIndex(int index) {
    if (index == m_hotImageIndex)
        return;
    m_hotImageIndex = index;
    Changed();
}

void TKestMDITab::SetSelectedImageIndex(int index) {
    if (index == m_selectedImageIndex)
        return;
    m_selectedImageIndex = index;
    Changed();
}

void TKestMDITab::SetText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    Changed();
}

// The index is looked up when this is called, so it stays correct after moves.
void TKestMDITab::Select(bool fFireEvent) {
    if (m_TabSet == nullptr)
        return;
    if (fFireEvent)
        m_TabSet->SetTabIndex(Index());
    else
        m_TabSet->SetTabIndexNoEvent(Index());
}

// --- TKestMDITabs ------------------------------------------------------------------------------

TKestMDITabs::TKestMDITabs(TKestMDITabSet* ATabSet) : m_TabSet(ATabSet) {}

TKestMDITabs::~TKestMDITabs() = default;

TKestMDITab* TKestMDITabs::Items(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

// Copies through the setters, so each image or text that differs sends its own TabContentChanged;
// data is copied without a notification, and the target keeps its own ID.
void TKestMDITabs::SetItems(int index, const TKestMDITab& source) {
    TKestMDITab* tab = Items(index);
    if (tab == nullptr)
        return;
    tab->SetImageIndex(source.ImageIndex());
    tab->SetHotImageIndex(source.HotImageIndex());
    tab->SetSelectedImageIndex(source.SelectedImageIndex());
    tab->SetText(source.Text());
    tab->SetData(source.Data());
}

// CountAddedTab runs before the new tab is appended, so at that moment Count() does not include it
// yet.
TKestMDITab* TKestMDITabs::Add() {
    if (m_TabSet != nullptr)
        m_TabSet->CountAddedTab();
    m_items.push_back(std::make_unique<TKestMDITab>(*this));
    TKestMDITab* tab = m_items.back().get();
    Changed();
    return tab;
}

void TKestMDITabs::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    // The tab leaves the collection before it is freed, so nothing sees it half gone.
    std::unique_ptr<TKestMDITab> gone = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    // The removed tab is freed only when gone goes out of scope, after Changed has run.
    Changed();
}

// Clearing an empty collection sends no notification.
void TKestMDITabs::Clear() {
    if (m_items.empty())
        return;
    m_items.clear();
    Changed();
}

void TKestMDITabs::Assign(const TKestMDITabs& source) {
    // Without this guard, clearing m_items below would destroy the source's own tabs before they
    // were copied.
    if (&source == this)
        return;
    BeginUpdate();
    m_items.clear();
    for (const auto& item : source.m_items) {
        // The new tab takes a fresh ID from this collection's counter; the source's IDs are not
        // copied.
        m_items.push_back(std::make_unique<TKestMDITab>(*this));
        SetItems(Count() - 1, *item);
    }
    // The loop appends directly and never calls the collection's Changed, so without this flag
    // EndUpdate would send nothing, even when the source is empty.
    m_fChangedInUpdate = true;
    EndUpdate();
}

void TKestMDITabs::Move(int from, int to) {
    if (from < 0 || from >= Count())
        return;
    // The target is an index in the final order. Example: with 4 tabs, Move(0, 9) clamps to 3; the
    // erase leaves 3 tabs, and inserting at 3 appends, so the first tab becomes the last.
    to = std::clamp(to, 0, Count() - 1);
    if (from == to)
        return;
    auto item = std::move(m_items[static_cast<size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
    Changed();
}

TKestMDITab* TKestMDITabs::Find(const QString& Text) const {
    // When nothing matches, IndexOf gives -1 and Items(-1) gives nullptr.
    return Items(IndexOf(Text));
}

TKestMDITab* TKestMDITabs::FindData(const void* Data) const {
    // Compares pointers only, and the first match wins; a null Data matches the first tab that
    // holds no data.
    for (const auto& item : m_items)
        if (item->Data() == Data)
            return item.get();
    return nullptr;
}

int TKestMDITabs::IndexOf(const QString& Text) const {
    // The first tab whose text matches wins.
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(m_items[static_cast<size_t>(i)]->Text(), Text))
            return i;
    return -1;
}

int TKestMDITabs::IndexOf(const TKestMDITab* ATab) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)].get() == ATab)
            return i;
    return -1;
}

void TKestMDITabs::BeginUpdate() {
    ++m_nUpdateCount;
}

void TKestMDITabs::EndUpdate() {
    // An extra EndUpdate at count 0 is ignored. Only closing the outermost bracket sends a
    // notification, and only if a change was recorded inside it.
    if (m_nUpdateCount > 0 && --m_nUpdateCount == 0 && m_fChangedInUpdate) {
        m_fChangedInUpdate = false;
        Changed();
    }
}

void TKestMDITabs::Changed() {
    if (m_nUpdateCount > 0) {
        m_fChangedInUpdate = true;
        return;
    }
    if (m_TabSet != nullptr)
        m_TabSet->TabsChanged();
}
