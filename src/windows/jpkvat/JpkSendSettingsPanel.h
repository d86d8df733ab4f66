#pragma once
// The editor of a company's JPK send settings, placed by a host window into
// one of its layout groups: the way of authorising an upload, the
// certificate of a qualified signature, the revenue of the return filed two
// years before, the gateway environment, a description of what "Wyślij" will
// do and the save button.
#include "core/users/User.h"
#include "ksef/client/KsefCertificates.h"
#include "masterdata/company/Company.h"
#include "tax/jpkvat/JpkSendSettings.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

class TAppCodeForm;
class TAppGroup;

class TJpkSendSettingsPanel : public QObject {
    Q_OBJECT
public:
    using TStatusFunc = std::function<void(const QString& text, bool isError)>;

    // Builds the editors as items of the group; the host owns the panel.
    TJpkSendSettingsPanel(TAppCodeForm* host, TAppGroup* group);

    // The repository may be null (the host could not open it): defaults shown.
    void Load(TJpkSendSettingsRepository* repository, const TCompany& company, const TUser& user, bool canEdit);
    bool Save();
    bool EditedSettings(TJpkSendSettings& settings, QString& error) const;
    void UpdateFields();
    // The certificates to offer instead of reading the certificate folder.
    void SetCertificates(const TKsefCertificateList& certificates);

    const TJpkSendSettings& Settings() const { return FSettings; }
    QComboBox* MethodCombo() const { return FMethod; }
    QComboBox* CertificateCombo() const { return FCertificate; }
    QLineEdit* RevenueEdit() const { return FRevenue; }
    QComboBox* EnvironmentCombo() const { return FEnvironment; }
    QLabel* InfoLabel() const { return FInfo; }
    QPushButton* SaveButton() const { return FSaveButton; }
    // The items: the editor with its caption.
    QWidget* CertificateItem() const;
    QWidget* RevenueItem() const;
    QWidget* EnvironmentItem() const;
    QLabel* RevenueCaption() const;
    bool ItemShown(QWidget* item) const;

    // The sending day that fixes the revenue year; invalid: today.
    QDate Today() const { return FToday; }
    void SetToday(const QDate& day) { FToday = day; }
    TStatusFunc OnStatus;

private:
    int CurrentRevenueYear() const { return TJpkSendSettings::RevenueYearFor(FToday); }
    TJpkVatAuthMethod SelectedMethod() const;
    void FillCertificates();
    void EditorChanged();
    QString MethodText(TJpkVatAuthMethod method) const;
    void DoStatus(const QString& text, bool isError);

    TAppCodeForm* FHost;
    TJpkSendSettingsRepository* FRepository = nullptr;
    TCompany FCompany;
    TUser FUser;
    bool FCanEdit = false;
    QDate FToday;
    TJpkSendSettings FSettings;
    TKsefCertificateList FCertificates;
    bool FCertificatesLoaded = false;
    QString FMissingThumbprint;
    QList<TJpkVatAuthMethod> FMethods{jamAuthData, jamQualifiedSignature, jamExternalSignature};
    QList<TJpkEnvironment> FEnvironments{jgeProduction};
    QComboBox* FMethod = nullptr;
    QComboBox* FCertificate = nullptr;
    QLineEdit* FRevenue = nullptr;
    QComboBox* FEnvironment = nullptr;
    QLabel* FInfo = nullptr;
    QPushButton* FSaveButton = nullptr;
    bool FLoading = false;
};

} // namespace vendaro
