/*
 * Expands the shared string list twice: once into the record definitions and once into a list of
 * their addresses. It then registers that list with the repository once, during static
 * initialization.
 */
#include "localization/LocalizationResStrings.h"

#include "localization/KestResourceStringsRepository.h"

// The header's extern declaration is already visible here, so each const record keeps external
// linkage. #name makes the registered name the identifier itself, e.g. "Main_Active".
#define VORN_DEFINE_RES_STRING(name, text) const TResStringRec name{#name, text};
VORN_LOCALIZATION_RES_STRINGS(VORN_DEFINE_RES_STRING)
#undef VORN_DEFINE_RES_STRING

const std::vector<PResStringRec>& LocalizationResStringList() {
#define VORN_LIST_RES_STRING(name, text) &name,
    static const std::vector<PResStringRec> list{
        VORN_LOCALIZATION_RES_STRINGS(VORN_LIST_RES_STRING)};
#undef VORN_LIST_RES_STRING
    return list;
}

void AddLocalizationResStrings(TKestResourceStrings& AStrings) {
    for (PResStringRec reference : LocalizationResStringList())
        AStrings.Add(QString::fromLatin1(reference->Name), reference);
}

void RegisterLocalizationResStrings() {
    ResourceStringsRepository().RegisterStrings(AddLocalizationResStrings);
}

namespace {

// Every string is known to the repository before any window exists.
[[maybe_unused]] const bool g_registeredAtStartup = (RegisterLocalizationResStrings(), true);

} // namespace
