#pragma once
// The main-window command "Właściciele": its checks (a chosen company that is
// a business), the partners lookup of a civil partnership and what the owners
// window gets. The owners list window registers the command with itself as
// the factory; until then nothing places it on the ribbon.
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "masterdata/registries/OnlineRegistry.h"
#include "ui/main/MainCommands.h"

#include <functional>
#include <memory>

class QWidget;

namespace vendaro {

class TTaxSettingsRepository;

// The partners registered in CEIDG under the company's NIP.
using TOwnersPartnersLookup = std::function<QList<TCeidgEntry>()>;

// What the command passes to the owners window it opens.
struct TOwnersWindowInputs {
    TCompany Company;
    TUser User;
    bool CanEdit = false;   // add or edit on OWNERS
    bool CanDelete = false; // delete on OWNERS: owners and identity history entries
    // Empty when the session has no online registry service.
    TOwnersPartnersLookup PartnersLookup;
    // The tax settings (and through them the owners) on the session's
    // connection, living as long as the window; empty without a connection.
    std::shared_ptr<TTaxSettingsRepository> TaxSettings;
};

using TOwnersWindowFactory = std::function<QWidget*(TMainCommandContext& context, const TOwnersWindowInputs& inputs)>;

inline const QString kOwnersWindowKey = QStringLiteral("OWNERS");

// The command of the ribbon item "Owners", opening the window of `factory`.
TMainCommand MakeOwnersCommand(TOwnersWindowFactory factory);

// The partners lookup of the company through the online registry service;
// raises EOnlineRegistryError without a service or without the company's NIP.
QList<TCeidgEntry> LookupOwnerPartners(IOnlineRegistryService* service, const TCompany& company);

// The unlock of a change in a settled period as the session's logged-in user
// gives it: the login and the administrator flag come from that user only.
TTaxSettingsUnlock SessionTaxSettingsUnlock(const TMainHost& host, const QString& reason);

} // namespace vendaro
