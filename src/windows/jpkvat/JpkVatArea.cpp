/*
 * Registers the JPK_VAT schemas, the text saying where the send settings are found, and the
 * factory of their tab.
 */
#include "windows/jpkvat/JpkVatArea.h"

#include "tax/jpkvat/JpkSendSettings.h"
#include "tax/jpkvat/JpkVatSchemas.h"
#include "windows/jpkvat/JpkSendSettingsTab.h"

namespace vendaro {

void RegisterJpkVatArea(TAppAreas&)
{
    RegisterJpkVatSchemas();
    SetJpkSendSettingsLocation(QStringLiteral("Podatki → Ustawienia podatkowe, zakładka „Wysyłka JPK”"));
    // The tax settings window asks the tabs of later areas after its own.
    auto tabs = std::make_shared<TTaxSettingsTabFactories>();
    // Works on a copy, so the list already provided stays unchanged until FillProvider installs
    // the new one.
    if (const auto& others = Provider<TaxSettingsTabsProvider>())
        *tabs = *others;
    tabs->removeIf([](const TTaxSettingsTabFactory& f) {
        return f.target<decltype(&MakeJpkSendSettingsTab)>() != nullptr;
    });
    tabs->append(&MakeJpkSendSettingsTab);
    FillProvider<TaxSettingsTabsProvider>(std::move(tabs));
}

} // namespace vendaro
