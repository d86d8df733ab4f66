/*
 * Fits pro formas into the general draft mechanism. BeginNew takes no mode or source, so BeginIn
 * leaves both in members for InitializeNew to read and puts them back afterwards; one object can
 * therefore run only one begin at a time. InitializeNew fills the draft's rows from a new, edited
 * or copied pro forma, and CommitDocument reads them back and saves them through the pro forma
 * repository.
 */
#include "sales/proforma/ProformaDraftDefinition.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/drafts/DocumentDrafts.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/proforma/ProformaRepository.h"

#include <algorithm>

namespace vendaro {

namespace {

// Runs while the base class is being initialised, before FProformas is set, so a null repository
// has to be caught here, ahead of the dereference.
TInvoiceRepository* InvoicesOf(TProformaRepository* proformas)
{
    if (!proformas)
        throw EArgumentNilError(QStringLiteral("Edycja pro form wymaga repozytorium pro form."));
    return &proformas->Invoices();
}

} // namespace

TProformaDraftDefinition::TProformaDraftDefinition(TProformaRepository* proformas)
    : TInvoiceDraftDefinition(InvoicesOf(proformas), kProformaDraftType), FProformas(proformas)
{
}

TDocumentDraftInfo TProformaDraftDefinition::BeginIn(TDocumentDrafts& drafts, TBeginMode mode, int sourceId)
{
    FMode = mode;
    FSourceId = sourceId;
    // The destructor restores the mode even when BeginNew throws. A leftover bmEdit would make the
    // next plain begin load and lock the old source again.
    struct TReset {
        TProformaDraftDefinition* Self;
        ~TReset()
        {
            Self->FMode = bmNew;
            Self->FSourceId = 0;
        }
    } reset{this};
    return drafts.BeginNew();
}

TDocumentDraftInfo TProformaDraftDefinition::BeginNewProforma(TDocumentDrafts& drafts)
{
    return BeginIn(drafts, bmNew, 0);
}

TDocumentDraftInfo TProformaDraftDefinition::BeginEditProforma(TDocumentDrafts& drafts, int proformaId)
{
    // Save treats id 0 as a pro forma not stored yet, so there is nothing to edit below 1.
    if (proformaId < 1)
        throw EDocumentDraftError(QStringLiteral("Podaj pro formę do edycji."));
    TDocumentDraftInfo holder;
    // A draft already open on this pro forma ends the begin, before its state is looked at. The
    // exception carries the holder and whether it is the same user.
    if (drafts.FindForDocument(proformaId, holder))
        throw EDocumentDraftLocked(holder, holder.UserId == drafts.Owner().UserId);
    QString reason;
    if (!CanEdit(drafts.Connection(), proformaId, reason))
        throw EDocumentDraftError(reason);
    return BeginIn(drafts, bmEdit, proformaId);
}

TDocumentDraftInfo TProformaDraftDefinition::BeginCopyProforma(TDocumentDrafts& drafts, int proformaId)
{
    // There is no state check here: realised and cancelled pro formas may be copied as well. A
    // missing one fails when InitializeNew loads it.
    return BeginIn(drafts, bmCopy, proformaId);
}

void TProformaDraftDefinition::InitializeNew(TDocumentDraftContext& context)
{
    // The clock is read once, so the dates set below cannot fall on two sides of midnight.
    const QDate today = Clock()().date();
    const TDocumentDraftInfo& info = context.Info();
    TInvoice proforma;
    switch (FMode) {
    case bmEdit: {
        proforma = FProformas->Load(FSourceId);
        // The draft was begun as a new document, so its source is written in now. CommitDocument
        // takes both values from the draft's info: the id makes Save update instead of insert, and
        // the version reveals a change made in the meantime.
        TDbQuery bind(context.Connection(), QStringLiteral("UPDATE dokument_roboczy SET id_dokument = :id_dokument, "
                                                           "wersja_zrodla = :wersja_zrodla WHERE id = :id"));
        bind.ParamByName(u"id_dokument").SetAsInteger(proforma.Id);
        bind.ParamByName(u"wersja_zrodla").SetAsInteger(proforma.Version);
        bind.ParamByName(u"id").SetAsInteger(info.Id);
        bind.ExecSQL();
        // The lock names the document type as well as the id, because ids of different document
        // types can coincide.
        TDbQuery lock(context.Connection(),
                      QStringLiteral("INSERT INTO dokument_blokada (typ_dokumentu, id_dokument, id_dokument_roboczy) "
                                     "VALUES (:typ_dokumentu, :id_dokument, :id_dokument_roboczy)"));
        lock.ParamByName(u"typ_dokumentu").SetAsString(kProformaDraftType);
        lock.ParamByName(u"id_dokument").SetAsInteger(proforma.Id);
        lock.ParamByName(u"id_dokument_roboczy").SetAsInteger(info.Id);
        lock.ExecSQL();
        break;
    }
    case bmCopy: {
        proforma = FProformas->Load(FSourceId);
        // Kept before IssueDate is overwritten, since the payment terms below are measured from
        // it.
        const QDate oldIssue = proforma.IssueDate;
        proforma.Id = 0;
        proforma.NumberInSeries = 0;
        proforma.Version = 0;
        proforma.Number.clear();
        proforma.IssueDate = today;
        if (proforma.SaleDate.isValid())
            proforma.SaleDate = today;
        // Each due date keeps its distance from the issue date: issued on 1 March, due on 15 March
        // and copied on 10 April, it becomes 24 April. A due date before the issue date gives
        // today.
        for (TInvoicePaymentTerm& term : proforma.PaymentTerms)
            if (term.DueDate.isValid())
                term.DueDate = today.addDays(std::max<qint64>(0, oldIssue.daysTo(term.DueDate)));
        proforma.CreatedBy.clear();
        proforma.CreatedAt = QDateTime();
        proforma.ModifiedBy.clear();
        proforma.ModifiedAt = QDateTime();
        break;
    }
    case bmNew:
        proforma = NewInvoice(Repository().CompanyId(), ikVat, today);
        proforma.SaleDate = today;
        break;
    }
    // Holds in all three modes, so an edited pro forma with a blank place is given the default
    // too.
    if (proforma.IssuePlace.trimmed().isEmpty())
        proforma.IssuePlace = FProformas->DefaultIssuePlace();
    // Pro formas count in their own counter table, so no invoice series may stay attached.
    proforma.SeriesId = 0;
    Repository().Calculate(proforma);
    Repository().StoreDraft(info.Id, info.HeaderRowId, proforma);
}

void TProformaDraftDefinition::InitializeCopy(TDocumentDraftContext& /*context*/)
{
    // The general copy is refused; BeginCopyProforma starts a new draft in bmCopy mode instead.
    throw EDocumentDraftError(QStringLiteral("Kopię pro formy tworzy się na liście pro form („Kopiuj”)."));
}

bool TProformaDraftDefinition::CanEdit(TDbConnection& /*connection*/, int documentId, QString& reason)
{
    reason.clear();
    try {
        // The effective state decides, so a realised pro forma whose invoice was cancelled can be
        // edited. A missing one raises EProformaError, which the handler below turns into the
        // reason; errors outside the invoice family pass on.
        if (FProformas->EffectiveState(documentId) == prsOpen)
            return true;
        reason = QStringLiteral("Pro forma jest zrealizowana albo anulowana - zmienić można tylko otwartą pro "
                                "formę (skopiuj ją).");
    } catch (const EInvoiceError& e) {
        reason = e.Message();
    }
    return false;
}

TInvoice TProformaDraftDefinition::ContextProforma(TDocumentDraftContext& context)
{
    const TDocumentDraftInfo& info = context.Info();
    return Repository().LoadDraft(info.Id, info.HeaderRowId);
}

int TProformaDraftDefinition::CommitDocument(TDocumentDraftContext& context)
{
    // Compares the connection objects themselves. On another connection Save would run outside the
    // drafts' transaction, and one side could be committed without the other.
    if (&context.Connection() != &Repository().Connection())
        throw EDocumentDraftError(QStringLiteral("Wersje robocze pro form i repozytorium pro form muszą używać tego "
                                                 "samego połączenia z bazą (jedna transakcja zapisu)."));
    TInvoice proforma = ContextProforma(context);
    // Identity comes from the draft's info, not from its rows: id 0 makes Save insert, any other
    // id updates the row that still has this version.
    proforma.Id = context.Info().DocumentId;
    proforma.Version = context.Info().SourceVersion;
    try {
        FProformas->Save(proforma, context.Owner().UserName);
    } catch (const EInvoiceConflict& e) {
        // Turned into the drafts' own conflict type, so that code working with drafts need not
        // know the invoice one.
        throw EDocumentDraftConflict(e.Message() + QStringLiteral(" Wersja robocza została zachowana."));
    }
    // Save has filled in the id of a newly inserted pro forma by now.
    return proforma.Id;
}

QString TProformaDraftDefinition::Caption(TDocumentDraftContext& context)
{
    const TInvoice proforma = ContextProforma(context);
    QString text = QStringLiteral("Faktura pro forma ");
    const QString number = proforma.Number.trimmed();
    text += number.isEmpty() ? QStringLiteral("(nowa)") : number;
    // The index is negative without a buyer, and the name part is then left out. A fresh draft
    // with no buyer reads "Faktura pro forma (nowa), pozycje: 0, brutto ...".
    const int buyer = IndexOfPartyKind(proforma.Parties, ipkBuyer);
    if (buyer >= 0 && !proforma.Parties[buyer].Party.Name.trimmed().isEmpty())
        text += QStringLiteral(", ") + proforma.Parties[buyer].Party.Name.trimmed();
    text += Format(QStringLiteral(", pozycje: %d, brutto %s %s"), int(proforma.Lines.size()),
                   FormatAmountPl(proforma.TotalGross), proforma.CurrencyCode);
    return text;
}

} // namespace vendaro
