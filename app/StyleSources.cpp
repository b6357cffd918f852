#include "app/StyleSources.h"

#include "app/SkinData.h"
#include "app/VisualStyleData.h"

TStyleSources StyleSourcesOf(const TSkinData* skin, const TVisualStyleData* visualStyle,
                             TColor windowColor) {
    TStyleSources sources;
    if (skin) {
        sources.HasSkin = true;
        sources.TabCheckedBody = skin->BodyColor(QStringLiteral("Tab"), sksChecked, 1);
    }
    if (visualStyle) {
        // The scheme is refilled at once; the copy keeps the colours valid beyond that anyway.
        sources.SystemColor = [style = *visualStyle](TColor system) {
            return style.SystemColor(system);
        };
    }
    sources.WindowColor = windowColor;
    return sources;
}
