/*
 * Puts the send settings panel on a tab of the tax settings window. The constructor builds the
 * group and the panel and routes its messages to the window's status line; Load then opens a
 * repository on the given connection and hands it to the panel.
 */
#include "windows/jpkvat/JpkSendSettingsTab.h"

#include "tax/jpkvat/JpkSendSettings.h"
#include "windows/jpkvat/JpkSendSettingsPanel.h"

namespace vendaro {

TJpkSendSettingsTab::TJpkSendSettingsTab(TfrmTaxSettings& window, TAppGroup* tabs) : FWindow(window)
{
    FGroup = window.AddGroup("grpJpkSend", tabs, QStringLiteral("Wysyłka JPK"));
    FPanel = new TJpkSendSettingsPanel(&window, FGroup);
    FPanel->setObjectName(QStringLiteral("pnlJpkSend"));
    FPanel->OnStatus = [this](const QString& text, bool isError) { FWindow.SetStatus(text, isError); };
}

// Defined here, where the repository type is complete, as unique_ptr needs that to delete it.
TJpkSendSettingsTab::~TJpkSendSettingsTab() = default;

void TJpkSendSettingsTab::Load(TDbConnection* connection, const TCompany& company, const TUser& user,
                               const QDate& today)
{
    FRepository.reset();
    try {
        if (connection) {
            auto repository = std::make_unique<TJpkSendSettingsRepository>(connection);
            // FRepository is set only after this succeeds, so a failure leaves it null and the
            // panel read-only.
            repository->CreateSchema();
            FRepository = std::move(repository);
        }
    } catch (const Exception& e) {
        // The panel then shows the defaults, read-only.
        FWindow.SetStatus(QStringLiteral("Dane wysyłki JPK: ") + e.Message(), true);
    }
    // Must precede Load, which picks the revenue by this day.
    FPanel->SetToday(today);
    FPanel->Load(FRepository.get(), company, user, FRepository != nullptr);
}

std::unique_ptr<ITaxSettingsTab> MakeJpkSendSettingsTab(TfrmTaxSettings& window, TAppGroup* tabs)
{
    return std::make_unique<TJpkSendSettingsTab>(window, tabs);
}

TJpkSendSettingsPanel* JpkSendSettingsPanelOf(const TfrmTaxSettings& window)
{
    return window.findChild<TJpkSendSettingsPanel*>(QStringLiteral("pnlJpkSend"));
}

} // namespace vendaro
