#pragma once
// The KSeF numbers behind collective payment identifiers, asked of KSeF through
// the collective identifier provider and cached: one suggestion pass asks at
// most once per identifier and stops asking after the first failure.
#include "sales/invoices/KsefCollectiveId.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace vendaro {

class TBankCollectiveLookup {
public:
    // Without a provider the lookup is disabled and answers nothing.
    explicit TBankCollectiveLookup(IKsefCollectiveIdProviderPtr provider);

    bool Enabled() const { return FProvider != nullptr; }
    // Forgets the empty answers and the failure of the pass before.
    void NewPass();
    // The KSeF numbers of the identifier (upper case, each once); false when
    // disabled or KSeF could not be asked in this pass.
    bool TryInvoicesOf(const QString& identifier, QStringList& invoices);

    const IKsefCollectiveIdProviderPtr& Provider() const { return FProvider; }
    const QString& Error() const { return FError; }
    int Calls() const { return FCalls; }

private:
    IKsefCollectiveIdProviderPtr FProvider;
    QHash<QString, QStringList> FKnown; // identifiers with invoices, for the life of the lookup
    QHash<QString, QStringList> FPass;  // identifiers answered with none, for this pass
    QString FError;
    int FCalls = 0;
};

} // namespace vendaro
