#pragma once

// The tabs of a TKestMDITabSet: an owned, ordered collection of items. Each
// tab has an identity that stays with it when it moves, an optional image per
// state and a text. Adding, deleting and moving tabs notify the tab set.

#include <memory>
#include <vector>

#include <QMetaType>
#include <QString>

class TKestMDITabs;
class TKestMDITabSet;

class TKestMDITab {
public:
    explicit TKestMDITab(TKestMDITabs& collection);
    TKestMDITab(const TKestMDITab&) = delete;
    TKestMDITab& operator=(const TKestMDITab&) = delete;

    // Identity, unique within the collection; assigned at creation, never reused.
    int ID() const { return m_nID; }
    // Position in the collection; writing it moves the tab.
    int Index() const;
    void SetIndex(int index);

    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int HotImageIndex() const { return m_hotImageIndex; }
    void SetHotImageIndex(int index);
    int SelectedImageIndex() const { return m_selectedImageIndex; }
    void SetSelectedImageIndex(int index);
    QString Text() const { return m_text; }
    void SetText(const QString& text);
    // The caller's data, not owned.
    void* Data() const { return m_data; }
    void SetData(void* data) { m_data = data; }

    // Selects this tab; with fFireEvent the tab set announces the selection.
    void Select(bool fFireEvent);

    TKestMDITabSet* TabSet() const { return m_TabSet; }

private:
    void Changed();

    TKestMDITabs& m_collection;
    TKestMDITabSet* m_TabSet;
    int m_nID;
    int m_imageIndex = -1;
    int m_hotImageIndex = -1;
    int m_selectedImageIndex = -1;
    QString m_text;
    void* m_data = nullptr;
};

Q_DECLARE_METATYPE(TKestMDITab*)

class TKestMDITabs {
public:
    explicit TKestMDITabs(TKestMDITabSet* ATabSet);
    ~TKestMDITabs();
    TKestMDITabs(const TKestMDITabs&) = delete;
    TKestMDITabs& operator=(const TKestMDITabs&) = delete;

    TKestMDITabSet* TabSet() const { return m_TabSet; }
    int Count() const { return static_cast<int>(m_items.size()); }
    // The tab at `index`; nullptr outside 0 .. Count() - 1.
    TKestMDITab* Items(int index) const;
    // Copies texts, images and data of `source`'s tab to the tab at `index`.
    void SetItems(int index, const TKestMDITab& source);

    // Appends a new tab. The tab set counts it as visible at once, so it can be selected before
    // the next paint without moving it to the front.
    TKestMDITab* Add();
    void Delete(int index);
    void Clear();
    // Makes this collection a copy of `source` (texts, images, data; new identities).
    void Assign(const TKestMDITabs& source);

    // Search by text ignores the case of ASCII letters only.
    TKestMDITab* Find(const QString& Text) const;
    TKestMDITab* FindData(const void* Data) const;
    int IndexOf(const QString& Text) const;
    int IndexOf(const TKestMDITab* ATab) const;

    // Notifications are held back inside a bracket and given once at its end.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TKestMDITab;
    void Move(int from, int to);
    void Changed();

    TKestMDITabSet* m_TabSet;
    std::vector<std::unique_ptr<TKestMDITab>> m_items;
    int m_nNextID = 1; // 0 stands for "no tab"
    int m_nUpdateCount = 0;
    bool m_fChangedInUpdate = false;
};
