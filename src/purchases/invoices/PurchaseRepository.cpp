// The purchase repository: construction, the shared helpers, saving and
// deleting, the single-purpose updates and the reports to the corrections module.
#include "purchases/invoices/PurchaseRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/invoices/PurchaseRepositoryInternal.h"
#include "purchases/invoices/PurchaseRowMaps.h"
#include "core/db/RowMap.h"
#include "purchases/invoices/PurchaseSchema.h"
#include "purchases/invoices/PurchaseValidation.h"

namespace vendaro {

namespace {

QString L(const char16_t* text) { return QString::fromUtf16(text); }

const QString kNotExists = QStringLiteral("Faktura zakupu o identyfikatorze %d nie istnieje.");
// Shared by NotifyCorrections and NotifyPaymentChange, so a failed check reads the same whichever
// step failed.
const QString kNoCheckNote = QStringLiteral("Nie sprawdzono korekt do zrobienia: %s");
const QString kNoLine = QStringLiteral("Faktura nie ma zapisanej pozycji %d.");

// Callers test this before and after a change: a document excluded both times is not reported,
// while one that enters or leaves the exclusion is.
bool Excluded(const TPurchaseInvoice& invoice) { return invoice.Rejected || invoice.PreviousProgram; }

QString ProviderMessage(const QString& provider)
{
    return Format("Dokumenty zakupu są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

} // namespace

// The hook is called by Save once the invoice is stored, with the stored record and whether it was
// new.
void SetPurchaseSavedHook(TPurchaseSavedHook hook)
{
    FillProvider<PurchaseSavedHookProvider>(std::move(hook));
}
void ClearPurchaseSavedHook()
{
    ClearProvider<PurchaseSavedHookProvider>();
}
// May be empty; Save tests it before the call.
const TPurchaseSavedHook& PurchaseSavedHook()
{
    return Provider<PurchaseSavedHookProvider>();
}
void SetPurchaseXmlLineReader(TPurchaseXmlLineReader reader)
{
    FillProvider<PurchaseXmlLineReaderProvider>(std::move(reader));
}
void ClearPurchaseXmlLineReader()
{
    ClearProvider<PurchaseXmlLineReaderProvider>();
}
const TPurchaseXmlLineReader& PurchaseXmlLineReader()
{
    return Provider<PurchaseXmlLineReaderProvider>();
}

// --- construction and shared helpers ------------------------------------------------------

bool TPurchaseRepository::IsSupportedProvider(const QString& provider) { return IsPurchaseProviderSupported(provider); }

// The throw inside the conditional lets a null pointer be refused before there is a reference to
// delegate with.
TPurchaseRepository::TPurchaseRepository(TDbConnection* connection, int companyId)
    : TPurchaseRepository(connection ? *connection
                                     : throw EArgumentNilError(L(u"Repozytorium faktur zakupu wymaga połączenia z bazą danych.")),
                          companyId)
{
}

TPurchaseRepository::TPurchaseRepository(TDbConnection& connection, int companyId) : FConnection(connection)
{
    // The connection is checked first, as the provider and dialect are then asked of it. A closed
    // connection raises the same error as a missing one.
    if (!connection.IsOpen())
        throw EArgumentNilError(L(u"Repozytorium faktur zakupu wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(connection);
    if (!IsSupportedProvider(provider))
        throw EPurchaseError(ProviderMessage(provider));
    if (companyId < 1)
        throw EPurchaseError(L(u"Wybierz firmę, której faktury zakupu mają być prowadzone."));
    // The dialect is kept for the life of the repository, and so is the company: the header
    // statements in this class filter by FCompanyId.
    FIsSqlServer = IsSqlServerConnection(connection);
    FCompanyId = companyId;
    RegisterPurchaseMigrations();
    FCompanies = std::make_unique<TCompanyRepository>(connection);
}

// Defined here, where TCompanyRepository is a complete type, as the deletion of the object held by
// FCompanies needs it.
TPurchaseRepository::~TPurchaseRepository() = default;

bool TPurchaseRepository::SchemaExists() { return PurchaseTablesExist(FConnection); }

void TPurchaseRepository::CreateSchema() { EnsurePurchaseTables(FConnection); }

// An invoice of another company counts as not existing. The updates of lines rely on this call,
// since their own statements have no company condition.
void TPurchaseRepository::EnsureInvoiceExists(int id)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura_zakupu WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Field(0).AsInteger() == 0)
        throw EPurchaseError(Format(kNotExists, id));
}

// The separator is a comma with a space: "a, b" gives two columns, while "a,b" would stay one.
int TPurchaseRepository::InsertRow(const QString& table, const QString& columns,
                                   const std::function<void(TDbQuery&)>& fill)
{
    return InsertRow(table, columns.split(QStringLiteral(", ")), fill);
}

// The fill function has to bind a value for each listed column; the id given to the new row is
// returned.
int TPurchaseRepository::InsertRow(const QString& table, const QStringList& columns,
                                   const std::function<void(TDbQuery&)>& fill)
{
    TDbQuery q(FConnection, InsertSql(table, columns, FConnection.Dialect(), true));
    fill(q);
    return int(ExecInsertReturningId(q));
}

// Serves both the insert and the update in Save. The company is bound after the row map so that
// its value is the one that stands; the update adds the id and version itself.
void TPurchaseRepository::BindHeader(TDbQuery& q, const TPurchaseInvoice& inv)
{
    purchasemaps::Header().Bind(q, inv);
    // The repository's company, whatever the record says.
    SetParamInteger(q, u"id_firma", FCompanyId);
}

// Replaces all amount rows instead of comparing them, so they get their ids anew with each save
// and these should not be kept elsewhere. Needs the transaction that Save opens: a failure between
// the delete and the last insert would otherwise lose amounts.
void TPurchaseRepository::WriteAmounts(TPurchaseInvoice& inv)
{
    TDbQuery del(FConnection, QStringLiteral("DELETE FROM faktura_zakupu_kwota WHERE id_faktura_zakupu = :id"));
    SetParamInteger(del, u"id", inv.Id);
    del.ExecSQL();
    const QStringList columns = purchasemaps::Amount().InsertColumns();
    for (int i = 0; i < inv.Amounts.size(); ++i) {
        TPurchaseAmount& a = inv.Amounts[i];
        a.Id = InsertRow(QStringLiteral("faktura_zakupu_kwota"), columns, [&](TDbQuery& q) {
            purchasemaps::Amount().Bind(q, a);
            SetParamInteger(q, u"id_faktura_zakupu", inv.Id);
            // The order is numbered from 1 by place in the list.
            SetParamInteger(q, u"kolejnosc", i + 1);
        });
    }
}

// Replaces the stored lines and their components. What other methods wrote to a line, such as its
// fixed asset or product, is overwritten with the values of the record; the version check in Save
// stops a stale record from doing that.
void TPurchaseRepository::WriteLines(TPurchaseInvoice& inv)
{
    // Components go first: they are found through their lines, and with the lines gone the
    // subquery would find nothing.
    TDbQuery parts(FConnection, QStringLiteral("DELETE FROM faktura_zakupu_pozycja_skladnik WHERE id_pozycja IN "
                                               "(SELECT id FROM faktura_zakupu_pozycja WHERE id_faktura_zakupu = :id)"));
    SetParamInteger(parts, u"id", inv.Id);
    parts.ExecSQL();
    TDbQuery lines(FConnection, QStringLiteral("DELETE FROM faktura_zakupu_pozycja WHERE id_faktura_zakupu = :id"));
    SetParamInteger(lines, u"id", inv.Id);
    lines.ExecSQL();
    // Lines generated from the amounts alone are not stored: reading restores them.
    if (!inv.HasOwnLines())
        return;
    const QStringList withAccount = purchasemaps::Line().InsertColumns();
    // Two column lists are prepared, and each line takes the one that fits its account.
    QStringList withoutAccount = withAccount;
    withoutAccount.removeAll(QStringLiteral("konto_ksiegowe"));
    const QStringList partColumns = purchasemaps::LinePart().InsertColumns();
    for (TPurchaseLine& l : inv.Lines) {
        // Cleaned before the test for emptiness, so the choice of columns and the stored text
        // agree. The caller's copy carries the cleaned number too.
        l.AccountNumber = TrimControl(l.AccountNumber).left(50);
        // The account column exists only after "ZakupyKsiegi": left out when empty.
        l.Id = InsertRow(QStringLiteral("faktura_zakupu_pozycja"), l.AccountNumber.isEmpty() ? withoutAccount : withAccount,
                         [&](TDbQuery& q) {
                             purchasemaps::Line().Bind(q, l);
                             SetParamInteger(q, u"id_faktura_zakupu", inv.Id);
                         });
        for (int k = 0; k < l.Parts.size(); ++k)
            InsertRow(QStringLiteral("faktura_zakupu_pozycja_skladnik"), partColumns, [&](TDbQuery& q) {
                purchasemaps::LinePart().Bind(q, l.Parts[k]);
                // The id has just been returned by the insert of the line, so the components have
                // to follow it.
                SetParamInteger(q, u"id_pozycja", l.Id);
                SetParamInteger(q, u"kolejnosc", k + 1);
            });
    }
}

// --- save -------------------------------------------------------------------------------

void TPurchaseRepository::Save(TPurchaseInvoice& invoice, const QString& user)
{
    // Notes belong to the latest operation. Save then normalises, checks, writes in one
    // transaction, reads the record back and only after that calls the hooks.
    FCorrectionNotes.clear();
    // Everything happens on a copy: the caller's record changes only when the save succeeded.
    TPurchaseInvoice work = invoice;
    // Remembered now, because the insert sets the id and the hook at the end still has to know.
    const bool isNew = work.Id == 0;
    work.CompanyId = FCompanyId;
    // Runs before the validation, so the checks see the same totals, VAT and positions that are
    // going to be stored.
    NormalizePurchaseInvoice(work);

    const QString invalid = ValidatePurchaseInvoice(work, VatRules(work));
    if (!invalid.isEmpty())
        throw EPurchaseError(invalid);

    TPurchaseInvoice duplicate;
    if (FindDuplicate(work, duplicate))
        throw EPurchaseError(Format("Faktura %s od %s jest już zapisana (z %s).", duplicate.Number,
                                    duplicate.SupplierName, FormatDatePl(duplicate.IssueDate)));

    // Once project costs of the invoice were reinvoiced, its project and markup data are frozen.
    // The signatures are compared, so other fields can still be edited.
    if (!isNew) {
        EnsureInvoiceExists(work.Id);
        if (!ProjectReinvoiceText(pcsPurchase, work.Id).isEmpty()) {
            const TPurchaseInvoice stored = Load(work.Id);
            if (stored.ProjectLinkSignature() != work.ProjectLinkSignature())
                throw EPurchaseError(ProjectReinvoiceBlockMessage(pcsPurchase, work.Id,
                                                                  QStringLiteral("faktura ") + stored.Number,
                                                                  QStringLiteral("nie można zmienić projektu ani narzutu")));
        }
    }

    // The old record has to be read before the update replaces it. Only a change of an invoice
    // approved both before and after is reported from here, and not one excluded both times;
    // approving an invoice for the first time is not.
    bool report = false;
    TPurchaseInvoice before;
    if (HookActive() && !isNew && work.State == pstApproved) {
        before = Load(work.Id);
        report = before.State == pstApproved && !(Excluded(before) && Excluded(work));
    }

    // One reading of the clock, so a new invoice has equal creation and modification times.
    const QDateTime now = Clock::Now();
    work.ModifiedBy = TrimControl(user);
    work.ModifiedAt = now;
    if (isNew) {
        work.CreatedBy = work.ModifiedBy;
        work.CreatedAt = now;
    }

    RunInTransaction(FConnection, [&] {
        if (isNew) {
            work.Id = InsertRow(QStringLiteral("faktura_zakupu"), purchasemaps::Header().InsertColumns(),
                                [&](TDbQuery& q) { BindHeader(q, work); });
            work.Version = 0;
        } else {
            // The version in the condition is the one the record was loaded with. Loaded at 4, the
            // update stores 5; if another window stored 5 first, no row matches 4 and a conflict
            // is raised instead of overwriting its changes. A missing version counts as 0.
            TDbQuery q(FConnection, QStringLiteral("UPDATE faktura_zakupu SET ") + purchasemaps::Header().SetList()
                                        + QStringLiteral(", wersja = COALESCE(wersja, 0) + 1 WHERE id = :id AND "
                                                         "id_firma = :id_firma AND COALESCE(wersja, 0) = :wersja"));
            BindHeader(q, work);
            SetParamInteger(q, u"id", work.Id);
            SetParamInteger(q, u"wersja", work.Version);
            if (q.ExecSQL() == 0)
                throw EPurchaseConflict(L(u"Faktura zakupu została zmieniona w międzyczasie (inne okno lub stanowisko) - "
                                          u"zmian nie zapisano. Wczytaj ją ponownie."));
            // Keeps the copy in step with the row, so it can be saved again without a false
            // conflict.
            ++work.Version;
        }
        // Both need work.Id, which for a new invoice exists only after the insert above.
        WriteAmounts(work);
        WriteLines(work);
    });

    // The stored record: texts in their stored forms, the file and payments flags.
    TPurchaseInvoice stored;
    // The caller's record is replaced here for the first time, so an error above leaves it as it
    // was. If the row cannot be read back, the written copy serves.
    invoice = FindById(work.Id, stored) ? stored : work;

    if (const TPurchaseSavedHook& hook = PurchaseSavedHook()) {
        try {
            hook(invoice, isNew);
        } catch (...) {
            // The contractor check is advice; the save stands.
        }
    }
    // Both sides were read from the database where possible, so trimming of texts on storing does
    // not pass for a change.
    if (report && PurchaseLedgerDataChanged(before, invoice))
        NotifyCorrections(invoice, user);
}

// --- delete and single-purpose updates ----------------------------------------------------

bool TPurchaseRepository::HasPayments(int invoiceId)
{
    // Counts by invoice id alone; Delete has already checked that the invoice belongs to the
    // company.
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura_zakupu_zaplata WHERE id_faktura_zakupu = :id"));
    SetParamInteger(q, u"id", invoiceId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

bool TPurchaseRepository::HasFixedAssetCard(int invoiceId)
{
    // Looks at stored lines, since a card is tied to a line and not to the header.
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura_zakupu_pozycja WHERE id_faktura_zakupu = :id "
                                           "AND id_srodek_trwaly IS NOT NULL"));
    SetParamInteger(q, u"id", invoiceId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

// Refuses in turn an approved invoice, one with payments, in the VAT register, reinvoiced to a
// project or with a fixed asset card. Each message says what stands in the way, and nothing is
// deleted until all the checks have passed.
void TPurchaseRepository::Delete(int id)
{
    EnsureInvoiceExists(id);
    // An approved invoice may have entries in the VAT register, KPiR or books
    // that only reverting the approval removes: it goes back to "do sprawdzenia" first.
    TPurchaseInvoice invoice = Load(id);
    if (invoice.State == pstApproved)
        throw EPurchaseError(Format(L(u"Faktura %s jest zatwierdzona - otwórz ją i zmień stan na „do sprawdzenia” "
                                      u"(faktura może być w ewidencji VAT i KPiR), zanim ją usuniesz."),
                                    invoice.Number));
    if (HasPayments(id))
        throw EPurchaseError(L(u"Faktura ma zapisane zapłaty - usuń je przed usunięciem faktury."));
    if (IsInVatRegister(id))
        throw EPurchaseError(L(u"Faktura jest ujęta w ewidencji VAT - usuń jej wpisy w oknie JPK_VAT (albo wczytaj "
                               u"zakupy ponownie po zmianie faktury) przed usunięciem faktury."));
    const QString reinvoiced =
        ProjectReinvoiceBlockMessage(pcsPurchase, id, QStringLiteral("faktura zakupu"), QStringLiteral("nie można jej usunąć"));
    // An empty text means no reinvoicing blocks the deletion.
    if (!reinvoiced.isEmpty())
        throw EPurchaseError(reinvoiced);
    if (HasFixedAssetCard(id))
        throw EPurchaseError(L(u"Z faktury utworzono kartę środka trwałego / WNiP - usuń najpierw kartę (albo odłącz ją "
                               u"od faktury) przed usunięciem faktury."));
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM faktura_zakupu WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    // References the checks above do not know of can still make the database refuse; the user then
    // gets a readable reason instead of the database's text.
    try {
        q.ExecSQL();
    } catch (const EDatabaseError&) {
        throw EPurchaseError(L(u"Nie można usunąć faktury zakupu, do której odwołują się inne dane (np. wpis w "
                               u"ewidencji VAT albo zapłaty)."));
    }
}

// Changes a few header columns without a full save. It does not compare the version but raises it,
// so an editor still holding the older record gets a conflict in Save instead of silently undoing
// this change. No row matched is not an error here: callers check the invoice first.
void TPurchaseRepository::TouchHeader(int invoiceId, const QString& user, const QString& setColumn,
                                      const std::function<void(TDbQuery&)>& fill)
{
    // setColumn is one of the repository's own "kolumna = :kolumna" texts.
    TDbQuery q(FConnection, QStringLiteral("UPDATE faktura_zakupu SET ")
                                + (setColumn.isEmpty() ? QString() : setColumn + QStringLiteral(", "))
                                + QStringLiteral("zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, "
                                                 "wersja = COALESCE(wersja, 0) + 1 WHERE id = :id AND id_firma = :id_firma"));
    // With no column and no fill, only the user, time and version change, as after an update of a
    // line.
    if (fill)
        fill(q);
    SetParamTextTrimmed(q, u"zmienil", user, 50);
    SetParamDate(q, u"data_modyfikacji", Clock::Now());
    SetParamInteger(q, u"id", invoiceId);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.ExecSQL();
}

void TPurchaseRepository::SetContractor(int invoiceId, int contractorId, const QString& user)
{
    FCorrectionNotes.clear();
    EnsureInvoiceExists(invoiceId);
    TPurchaseInvoice before;
    // Has to come before the update, as the old state is needed for the comparison afterwards.
    const bool tracked = LoadIfTracked(invoiceId, before);
    TouchHeader(invoiceId, user, QStringLiteral("id_kontrahent = :id_kontrahent"),
                [contractorId](TDbQuery& q) { SetParamId(q, u"id_kontrahent", contractorId); });
    if (tracked)
        NotifyAfterChange(before, user);
}

void TPurchaseRepository::SetRejected(int invoiceId, bool rejected, const QString& reason, const QString& user)
{
    FCorrectionNotes.clear();
    const TPurchaseInvoice loaded = Load(invoiceId);
    // Matters only when a rejection is withdrawn, since rejecting an approved invoice raises
    // below.
    const bool tracked = HookActive() && loaded.State == pstApproved;
    // The conditions guard rejecting only. Withdrawing a rejection is possible in any state.
    if (rejected) {
        if (loaded.State == pstApproved)
            throw EPurchaseError(Format(L(u"Faktura %s jest zatwierdzona - otwórz ją i zmień stan na „do sprawdzenia” "
                                          u"(faktura może być w ewidencji VAT i KPiR), zanim ją odrzucisz."),
                                        loaded.Number));
        if (IsInVatRegister(invoiceId))
            throw EPurchaseError(Format(L(u"Faktura %s jest ujęta w ewidencji VAT - usuń jej wpisy w oknie JPK_VAT, "
                                          u"zanim ją odrzucisz."),
                                        loaded.Number));
        if (HasFixedAssetCard(invoiceId))
            throw EPurchaseError(Format(L(u"Z faktury %s utworzono kartę środka trwałego / WNiP - usuń najpierw kartę "
                                          u"(albo odłącz ją od faktury), zanim odrzucisz fakturę."),
                                        loaded.Number));
    }
    TouchHeader(invoiceId, user, QStringLiteral("odrzucona = :odrzucona, powod_odrzucenia = :powod_odrzucenia"),
                [&](TDbQuery& q) {
                    SetParamInteger(q, u"odrzucona", rejected ? 1 : 0);
                    // Withdrawing a rejection also clears the stored reason.
                    SetParamTextTrimmed(q, u"powod_odrzucenia", rejected ? reason : QString(), 256);
                });
    if (tracked)
        NotifyAfterChange(loaded, user);
}

void TPurchaseRepository::SetPreviousProgram(int invoiceId, bool value, const QString& user)
{
    FCorrectionNotes.clear();
    EnsureInvoiceExists(invoiceId);
    // Only setting the mark is blocked; it can be removed even when the register holds the
    // invoice.
    if (value && IsInVatRegister(invoiceId))
        throw EPurchaseError(Format(L(u"Faktura %s jest ujęta w ewidencji VAT programu - nie można jej oznaczyć jako "
                                      u"rozliczonej w poprzednim programie."),
                                    Load(invoiceId).Number));
    TPurchaseInvoice before;
    const bool tracked = LoadIfTracked(invoiceId, before);
    TouchHeader(invoiceId, user, QStringLiteral("poprzedni_program = :poprzedni_program"),
                [value](TDbQuery& q) { SetParamInteger(q, u"poprzedni_program", value ? 1 : 0); });
    if (tracked)
        NotifyAfterChange(before, user);
}

// The line is found by its position, not its id, because a save writes the lines anew. Line and
// header change in one transaction, so the new card never appears without a new version. Lines
// generated from amounts are not stored, so for them this raises that there is no such line.
void TPurchaseRepository::SetLineFixedAsset(int invoiceId, int position, int fixedAssetId, const QString& user)
{
    EnsureInvoiceExists(invoiceId);
    RunInTransaction(FConnection, [&] {
        TDbQuery q(FConnection, QStringLiteral("UPDATE faktura_zakupu_pozycja SET id_srodek_trwaly = :id_srodek_trwaly "
                                               "WHERE id_faktura_zakupu = :id AND kolejnosc = :kolejnosc"));
        SetParamId(q, u"id_srodek_trwaly", fixedAssetId);
        SetParamInteger(q, u"id", invoiceId);
        SetParamInteger(q, u"kolejnosc", position);
        if (q.ExecSQL() == 0)
            throw EPurchaseError(Format(kNoLine, position));
        TouchHeader(invoiceId, user);
    });
}

void TPurchaseRepository::SetLineProducts(int invoiceId, const QList<int>& positions, const QList<int>& productIds,
                                          const QString& user)
{
    if (positions.size() != productIds.size())
        throw EArgumentError(L(u"Liczba pozycji i towarów musi być taka sama."));
    // Leaves before the header is touched, so an empty call does not raise the version.
    if (positions.isEmpty())
        return;
    EnsureInvoiceExists(invoiceId);
    RunInTransaction(FConnection, [&] {
        TDbQuery q(FConnection, QStringLiteral("UPDATE faktura_zakupu_pozycja SET id_towar = :id_towar "
                                               "WHERE id_faktura_zakupu = :id AND kolejnosc = :kolejnosc"));
        for (int i = 0; i < positions.size(); ++i) {
            SetParamId(q, u"id_towar", productIds[i]);
            SetParamInteger(q, u"id", invoiceId);
            SetParamInteger(q, u"kolejnosc", positions[i]);
            // One missing position ends the whole transaction, so the products are assigned to all
            // the lines or to none.
            if (q.ExecSQL() == 0)
                throw EPurchaseError(Format(kNoLine, positions[i]));
        }
        TouchHeader(invoiceId, user);
    });
}

// --- reports to the corrections module ------------------------------------------------------

bool TPurchaseRepository::HookActive() const { return FNotifyChanges && bool(PurchaseChangedHook()); }

// Gives false also for an invoice that is missing or belongs to another company. With
// ignoreExclusions the rejected and previous program marks are not looked at.
bool TPurchaseRepository::IsApprovedInRegisters(int invoiceId, bool ignoreExclusions)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT stan, odrzucona, poprzedni_program FROM faktura_zakupu "
                                           "WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", invoiceId);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Eof() || q.Field(0).AsInteger() != PurchaseStateCode(pstApproved))
        return false;
    return ignoreExclusions || (q.Field(1).AsInteger() == 0 && q.Field(2).AsInteger() == 0);
}

void TPurchaseRepository::NotifyCorrections(const TPurchaseInvoice& invoice, const QString& user)
{
    if (!HookActive())
        return;
    // The change is already stored when this runs, so an error of the hook must not look like a
    // failed save: it is logged and left as a note for the user.
    try {
        for (const QString& note : PurchaseChangedHook()(FConnection, invoice, user))
            if (!note.trimmed().isEmpty())
                FCorrectionNotes << note.trimmed();
    } catch (const std::exception& e) {
        const QString number = invoice.Number.trimmed();
        // The text goes both to the log and to the note, so the two can be matched.
        const QString message = ExceptionText(e);
        LogError(Format("Zmiana zatwierdzonego dokumentu zakupu %s - błąd haka korekt: %s",
                        number.isEmpty() ? Format("id %d", invoice.Id) : number, message));
        FCorrectionNotes << Format(kNoCheckNote, message);
    }
}

bool TPurchaseRepository::LoadIfTracked(int invoiceId, TPurchaseInvoice& before)
{
    // Exclusions are ignored, because the coming change may be the very one that sets or lifts
    // them; NotifyAfterChange weighs them once both states are known. The record is filled only
    // when the result is true.
    if (!HookActive() || !IsApprovedInRegisters(invoiceId, true))
        return false;
    before = Load(invoiceId);
    return true;
}

// Reads the invoice again and reports it if it is approved before and after, not excluded both
// times, and its ledger data differ. A change that leaves those data alone gives no report.
void TPurchaseRepository::NotifyAfterChange(const TPurchaseInvoice& before, const QString& user)
{
    const TPurchaseInvoice current = Load(before.Id);
    if (before.State == pstApproved && current.State == pstApproved && !(Excluded(before) && Excluded(current))
        && PurchaseLedgerDataChanged(before, current))
        NotifyCorrections(current, user);
}

void TPurchaseRepository::NotifyPaymentChange(int invoiceId, const QString& user)
{
    if (invoiceId <= 0 || !HookActive())
        return;
    // During a batch the ids are only collected, each once, so ten payments of one invoice leave a
    // single entry.
    if (FPaymentBatch > 0) {
        if (!FBatchInvoiceIds.contains(invoiceId))
            FBatchInvoiceIds << invoiceId;
        return;
    }
    try {
        // A payment does not change the exclusions, so an excluded invoice can be passed over at
        // once. There is no comparison of ledger data here: the payment itself is the reason for
        // the report.
        if (IsApprovedInRegisters(invoiceId, false))
            NotifyCorrections(Load(invoiceId), user);
    } catch (const EPurchaseError& e) {
        // Errors of reading the invoice become notes as well, since the payment should not fail
        // because of the check.
        FCorrectionNotes << Format(kNoCheckNote, e.Message());
    } catch (const ECompanyError& e) {
        FCorrectionNotes << Format(kNoCheckNote, e.Message());
    }
}

} // namespace vendaro
