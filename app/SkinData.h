#pragma once

// A tool-bar skin: an INI-like text with a first section naming the skin ("Name=Light") and one
// section per user-interface element. Per state an element has
//   <State>.Body=<fill type>, <colour 1>, <colour 2>, <colour 3>, <colour 4>
//   <State>.Borders=<fill type>, <colour 1>, <colour 2>, <colour 3>, <colour 4>
//   <State>.TextColor=<colour>
// with colours written as "$00BBGGRR" (a TColor in hexadecimal) or as a colour name ("clWhite",
// "clBtnFace", "clNone"). Lines starting with ';' are comments.

#include "controls/KestColor.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <stdexcept>

enum TSkinState {
    sksNormal,
    sksDisabled,
    sksHotTrack,
    sksPushed,
    sksChecked,
    sksCheckedAndHotTrack,
};
inline constexpr int SkinStateCount = 6;

// Fill types of a Body or Borders line.
enum TSkinFillType {
    sftNone = 0,
    sftSolid = 1,
    sftVerticalGradient = 2,
    sftHorizontalGradient = 3
};

struct TSkinPaint {
    int FillType = sftNone;
    std::array<TColor, 4> Colors{clNone, clNone, clNone, clNone};
};

struct TSkinStateEntry {
    TSkinPaint Body;
    TSkinPaint Borders;
    TColor TextColor = clNone;
};

class TSkinFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "$00BBGGRR" or a colour name (case-insensitive) -> TColor; nullopt for anything else.
std::optional<TColor> ParseSkinColor(const QString& text);

class TSkinData {
public:
    // Throws TSkinFormatError naming the line for anything it cannot read.
    static TSkinData Parse(const QStringList& lines);
    // One of the embedded skins: "STYLE_LIGHT", "STYLE_MODERN" or "STYLE_DARK".
    static TSkinData FromResource(const QString& resourceName);

    QString Name() const { return m_name; }
    QStringList Elements() const;
    // Element names compare ignoring case. An element or state the skin does not describe
    // gives nullptr, and the colour getters then give clNone.
    const TSkinStateEntry* Entry(const QString& element, TSkinState state) const;
    TColor BodyColor(const QString& element, TSkinState state, int colorNumber = 1) const;
    TColor BorderColor(const QString& element, TSkinState state, int colorNumber = 1) const;
    TColor TextColor(const QString& element, TSkinState state) const;

private:
    struct TElement {
        QString Name;
        std::array<std::optional<TSkinStateEntry>, SkinStateCount> States;
    };
    QString m_name;
    std::map<QString, TElement> m_elements; // by case-folded name
};
