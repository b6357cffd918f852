#pragma once

// A visual style for the standard controls: the signature "VCL_STYLE 2.0" followed by a zlib
// stream of an INI text
//   [Style]         Name=Light
//   [SystemColors]  clBtnFace=#E7EFF5  clActiveCaption=#1762A1  ...
// The system colours are what the colour scheme and the window's palette read.

#include "controls/KestColor.h"

#include <QByteArray>
#include <QPalette>
#include <QString>

#include <map>
#include <stdexcept>

class TStyleDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TVisualStyleData {
public:
    static constexpr const char* Signature = "VCL_STYLE 2.0";

    // Throws TStyleDataError for a wrong signature, a damaged stream or an unreadable colour.
    static TVisualStyleData Parse(const QByteArray& data);
    // One of the embedded styles: "STYLE_LIGHT" or "STYLE_DARK".
    static TVisualStyleData FromResource(const QString& resourceName);
    // The stored form of a style text.
    static QByteArray Encode(const QString& text);

    QString Name() const { return m_name; }
    // The explicit RGB value the style gives a system colour (e.g. clBtnFace); clNone when the
    // style does not define it or the argument is not a system colour.
    TColor SystemColor(TColor systemColor) const;
    // A palette for the standard controls built from the system colours.
    QPalette Palette() const;

private:
    QString m_name;
    std::map<TColor, TColor> m_systemColors;
};
