/*
 * Looks up project choices in a list and passes questions about projects and re-invoicing to two
 * functions held in provider slots. With a slot unfilled the answer is an empty list or an empty
 * text, so callers see "no projects" or "nothing blocks" and need no error handling. The block
 * message is built from the settlement text, so one lookup decides both whether to refuse and what
 * to say.
 */
#include "purchases/invoices/ProjectCostLinks.h"

#include "base/Format.h"

namespace vendaro {

int ProjectChoiceCount(const TProjectChoices& choices)
{
    return int(choices.size());
}

// The first match wins; -1 for an unlisted id, which ProjectChoiceCaptionOf turns into an empty
// caption.
int ProjectChoiceIndexOf(const TProjectChoices& choices, int id)
{
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].Id == id)
            return i;
    return -1;
}

QString ProjectChoiceCaptionOf(const TProjectChoices& choices, int id)
{
    const int index = ProjectChoiceIndexOf(choices, id);
    return index < 0 ? QString() : choices[index].Caption();
}

TProjectChoices SelectableProjectChoices(const TProjectChoices& choices, int idToKeep)
{
    TProjectChoices result;
    for (const TProjectChoice& c : choices)
        if ((c.Active && !c.Internal) || (idToKeep != 0 && c.Id == idToKeep))
            result.append(c);
    return result;
}

void SetProjectChoiceProvider(TProjectChoiceProvider provider)
{
    FillProvider<ProjectCostChoicesProvider>(std::move(provider));
}

void SetProjectReinvoiceProvider(TProjectReinvoiceProvider provider)
{
    FillProvider<ProjectReinvoiceProvider>(std::move(provider));
}

void ClearProjectLinks()
{
    ClearProvider<ProjectCostChoicesProvider>();
    ClearProvider<ProjectReinvoiceProvider>();
}

// Tests the choices slot alone; ProjectReinvoiceText checks the other slot for itself.
bool ProjectLinksAvailable()
{
    return bool(Provider<ProjectCostChoicesProvider>());
}

TProjectChoices ProjectChoices(int companyId, const QList<int>& idsToKeep)
{
    const TProjectChoiceProvider& provider = Provider<ProjectCostChoicesProvider>();
    return provider ? provider(companyId, idsToKeep) : TProjectChoices();
}

QString ProjectReinvoiceText(TProjectCostSource source, int documentId)
{
    const TProjectReinvoiceProvider& provider = Provider<ProjectReinvoiceProvider>();
    // Id 0, the default of a record, is answered without asking the provider, and
    // ProjectReinvoiceBlockMessage then blocks nothing.
    if (!provider || documentId == 0)
        return {};
    return provider(source, documentId);
}

QString ProjectReinvoiceBlockMessage(TProjectCostSource source, int documentId, const QString& documentLabel,
                                     const QString& consequence)
{
    const QString settlement = ProjectReinvoiceText(source, documentId);
    if (settlement.isEmpty())
        return {};
    return Format(QStringLiteral("Koszty z dokumentu (%s) są refakturowane klientowi w rozliczeniu projektu %s - %s. "
                                 "Najpierw usuń koszt z rozliczenia (rozliczenie przygotowane, bez faktury)."),
                  documentLabel, settlement, consequence);
}

} // namespace vendaro
