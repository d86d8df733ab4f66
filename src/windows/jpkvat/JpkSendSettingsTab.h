#pragma once
// The "Wysyłka JPK" tab of the tax settings window: the send settings panel
// over the window's connection, reporting on the window's status line.
#include "windows/taxsettings/TaxSettingsForm.h"

namespace vendaro {

class TJpkSendSettingsPanel;
class TJpkSendSettingsRepository;

class TJpkSendSettingsTab final : public ITaxSettingsTab {
public:
    TJpkSendSettingsTab(TfrmTaxSettings& window, TAppGroup* tabs);
    ~TJpkSendSettingsTab() override;
    void Load(TDbConnection* connection, const TCompany& company, const TUser& user, const QDate& today) override;

    TJpkSendSettingsPanel* Panel() const { return FPanel; }
    TAppGroup* Group() const { return FGroup; }

private:
    TfrmTaxSettings& FWindow;
    TAppGroup* FGroup = nullptr;
    TJpkSendSettingsPanel* FPanel = nullptr; // owned by the window
    std::unique_ptr<TJpkSendSettingsRepository> FRepository;
};

// The tab's factory for the window's tab slot.
std::unique_ptr<ITaxSettingsTab> MakeJpkSendSettingsTab(TfrmTaxSettings& window, TAppGroup* tabs);
// The panel of a tax settings window that has the tab, else null.
TJpkSendSettingsPanel* JpkSendSettingsPanelOf(const TfrmTaxSettings& window);

} // namespace vendaro
