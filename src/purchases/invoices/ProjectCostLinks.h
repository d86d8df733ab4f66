#pragma once
// The projects that a cost document may be linked to, and the check that a
// cost already re-invoiced to a client in a project settlement may not be
// changed. The projects module fills the two provider slots when a company is
// chosen and clears them when it closes; without it documents have no projects.
#include "core/Providers.h"
#include "sales/invoices/ProjectChoice.h"

#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

// The kind of a cost document.
enum TProjectCostSource : unsigned char { pcsPurchase, pcsExpense, pcsDepreciation };

using TProjectChoiceProvider = std::function<TProjectChoices(int companyId, const QList<int>& idsToKeep)>;
// The project settlement a document's costs are re-invoiced in; empty when none.
using TProjectReinvoiceProvider = std::function<QString(TProjectCostSource source, int documentId)>;

int ProjectChoiceCount(const TProjectChoices& choices);
int ProjectChoiceIndexOf(const TProjectChoices& choices, int id);
QString ProjectChoiceCaptionOf(const TProjectChoices& choices, int id);
// The active, non-internal choices and the one to keep (id not 0), in list order.
TProjectChoices SelectableProjectChoices(const TProjectChoices& choices, int idToKeep);

using ProjectCostChoicesProvider = TProviderKey<TProjectChoiceProvider, "ProjectCostChoices">;
using ProjectReinvoiceProvider = TProviderKey<TProjectReinvoiceProvider, "ProjectReinvoice">;

void SetProjectChoiceProvider(TProjectChoiceProvider provider);
void SetProjectReinvoiceProvider(TProjectReinvoiceProvider provider);
void ClearProjectLinks();
bool ProjectLinksAvailable();
TProjectChoices ProjectChoices(int companyId, const QList<int>& idsToKeep);
QString ProjectReinvoiceText(TProjectCostSource source, int documentId);
// The refusal for a re-invoiced document; empty when nothing blocks.
QString ProjectReinvoiceBlockMessage(TProjectCostSource source, int documentId, const QString& documentLabel,
                                     const QString& consequence);

} // namespace vendaro
