#pragma once

// A window that shows translatable texts registers itself with the resource-string repository
// and is told through TranslationChanged whenever the texts have changed; it then fetches every
// text it shows again through KestLoadResString.
class IKestLocalizerListener {
public:
    virtual ~IKestLocalizerListener() = default;
    virtual void TranslationChanged() = 0;
};
