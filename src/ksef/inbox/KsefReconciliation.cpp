/*
 * Checks one month of a company's invoices against the records downloaded from KSeF and against
 * the VAT register, and gathers the discrepancies as a list of issues. Check reads the
 * environment, works out the bounds of the month and runs coverage, purchases and sales in that
 * order, all appending to one result through TChecker. Coverage comes first because it sets
 * SyncedTo, on which one purchase check relies. Table presence is tested before the checks, so a
 * missing table narrows the report. Severity is not stored but derived from the kind of an issue,
 * for the counts and the printout alike.
 */
#include "ksef/inbox/KsefReconciliation.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/Purchase.h"

#include <functional>

namespace vendaro {

namespace {

// The first slot takes the program's amount and the second the one from KSeF; AddAmounts passes
// them in that order.
const char16_t* const kAmountMessage =
    u"Kwota brutto w programie %s, w KSeF %s - sprawdź fakturę (np. wpisaną ręcznie przed pobraniem z KSeF).";

QString L(const char16_t* text) { return QString::fromUtf16(text); }

QString Dotted(const QDateTime& t) { return t.toString(QStringLiteral("yyyy.MM.dd HH:mm")); }

// Reads the stored date and time as UTC, whatever zone the value itself carries, and moves them to
// the computer's zone. In Polish winter time 31 January 23:30 becomes 1 February 00:30, which can
// put an invoice into another month.
QDateTime LocalOfUtc(const QDateTime& stored)
{
    if (!stored.isValid())
        return {};
    return QDateTime(stored.date(), stored.time(), Qt::UTC).toLocalTime();
}

// Works in both directions, with one grosz as the smallest difference that counts: 100.00 against
// 100.01 differs, whichever side is larger.
bool Differs(Money a, Money b)
{
    const Money d = a > b ? a - b : b - a;
    return d >= Money::Parse(u"0.01");
}

// Carries the connection, the company and the result through one run. It holds the connection and
// the result by reference, so it must not outlive them.
class TChecker {
public:
    TChecker(TDbConnection& c, int companyId, TKsefReconciliationResult& r) : C(c), Company(companyId), R(r) {}

    bool Has(const char* table) { return TableExists(C, QString::fromLatin1(table)); }

    // Runs a statement and hands each record to row, with the query standing on it. The :id_firma
    // parameter is set here, so each statement has to contain it; bind adds the remaining ones and
    // may be empty. A return inside row skips just that record.
    void Each(const QString& sql, const std::function<void(TDbQuery&)>& bind, const std::function<void(TDbQuery&)>& row)
    {
        TDbQuery q(C, sql);
        SetParamInteger(q, u"id_firma", Company);
        if (bind)
            bind(q);
        q.Open();
        for (; !q.Eof(); q.Next())
            row(q);
    }

    void Add(TKsefIssueKind kind, const QString& document, const QString& counterparty, const QString& number,
             const QString& message)
    {
        TKsefReconciliationIssue issue;
        issue.Kind = kind;
        issue.Document = document;
        issue.Counterparty = counterparty;
        issue.KsefNumber = number;
        issue.Message = message;
        R.Issues.append(issue);
    }

    // Add appends the issue first, so the last element is the one to complete. HasAmounts tells
    // the printout that two amounts were compared and may be shown.
    void AddAmounts(TKsefIssueKind kind, const QString& document, const QString& counterparty, const QString& number,
                    Money program, Money ksef)
    {
        Add(kind, document, counterparty, number, Format(L(kAmountMessage), FormatAmountPl(program), FormatAmountPl(ksef)));
        R.Issues.last().HasAmounts = true;
        R.Issues.last().ProgramAmount = program;
        R.Issues.last().KsefAmount = ksef;
    }

    TDbConnection& C;
    int Company;
    TKsefReconciliationResult& R;
};

} // namespace

// The numeric value of the kind is the index, so the captions must follow the order of the enum,
// and a new kind needs its caption at the same position.
QString KsefIssueKindCaption(TKsefIssueKind kind)
{
    static const char16_t* const captions[] = {
        u"Pobieranie z KSeF",          u"Zakup z KSeF poza programem", u"Zakup z KSeF pominięty",
        u"Zakup do sprawdzenia",       u"Zakup poza ewidencją VAT",    u"Zakup - inna kwota",
        u"Zakup - nieznany numer KSeF", u"Sprzedaż bez KSeF",          u"Sprzedaż z KSeF poza programem",
        u"Sprzedaż - inna kwota",      u"Sprzedaż - nieznany numer KSeF"};
    return L(captions[kind]);
}

// Kinds not named here fall to the default, so a new kind counts as a warning until it gets a case
// of its own.
TKsefIssueSeverity KsefIssueSeverity(TKsefIssueKind kind)
{
    switch (kind) {
    case kikPurchaseSkipped:
        return kisvInfo;
    case kikPurchaseNotInRegister:
    case kikPurchaseAmountDiffers:
    case kikSaleNotImported:
    case kikSaleAmountDiffers:
        return kisvError;
    default:
        return kisvWarning;
    }
}

QString KsefIssueSeverityCaption(TKsefIssueSeverity severity)
{
    switch (severity) {
    case kisvInfo:
        return QStringLiteral("informacja");
    case kisvWarning:
        return QStringLiteral("ostrzeżenie");
    case kisvError:
        return QStringLiteral("błąd");
    }
    return {};
}

int TKsefReconciliationResult::Count(TKsefIssueSeverity severity) const
{
    int n = 0;
    for (const TKsefReconciliationIssue& i : Issues)
        if (KsefIssueSeverity(i.Kind) == severity)
            ++n;
    return n;
}

// March 2026 is written 03.2026 here, month first, while the print document's heading uses
// 2026.03.
QString TKsefReconciliationResult::Summary() const
{
    if (Issues.isEmpty())
        return Format(QStringLiteral("Uzgodnienie z KSeF za %.2d.%d: bez rozbieżności."), Month, Year);
    return Format(QStringLiteral("Uzgodnienie z KSeF za %.2d.%d: błędy %d, ostrzeżenia %d, informacje %d."), Month, Year,
                  Count(kisvError), Count(kisvWarning), Count(kisvInfo));
}

TPrintDocument TKsefReconciliationResult::ToPrintDocument(const QString& companyName) const
{
    TPrintDocument doc = TPrintDocument::Make(QStringLiteral("Uzgodnienie z KSeF"),
                                              Format(QStringLiteral("%s - %s"), companyName,
                                                     Format(QStringLiteral("%d.%.2d"), Year, Month)),
                                              true);
    doc.Footer = QStringLiteral("Vendaro - Halvo Software");
    TPrintSection section = TPrintSection::Make(Summary());
    section.AddPair(QStringLiteral("Środowisko KSeF:"),
                    EnvironmentCode.isEmpty() ? QStringLiteral("nieskonfigurowane") : EnvironmentCode);
    // SyncedTo stays null when no environment is configured or a direction has no download record,
    // and such cases print as not downloaded.
    section.AddPair(QStringLiteral("Faktury pobrane z KSeF do:"),
                    SyncedTo.isValid() ? Dotted(SyncedTo) : QStringLiteral("nie pobierano"));
    if (Issues.isEmpty()) {
        section.Notes = QStringLiteral("Faktury w KSeF zgadzają się z programem i ewidencją VAT.");
    } else {
        section.AddColumn(QStringLiteral("Waga"), 11);
        section.AddColumn(QStringLiteral("Rodzaj"), 22);
        section.AddColumn(QStringLiteral("Dokument"), 18);
        section.AddColumn(QStringLiteral("Kontrahent"), 25);
        section.AddColumn(QStringLiteral("Numer KSeF"), 30);
        section.AddColumn(QStringLiteral("W programie"), 12, paRight);
        section.AddColumn(QStringLiteral("W KSeF"), 12, paRight);
        section.AddColumn(QStringLiteral("Opis"), 40);
        // The cells follow the order of the columns above. Amount cells stay blank for issues
        // without a comparison, and the last argument marks the rows of error severity.
        for (const TKsefReconciliationIssue& i : Issues)
            section.AddRow({KsefIssueSeverityCaption(KsefIssueSeverity(i.Kind)), KsefIssueKindCaption(i.Kind), i.Document,
                            i.Counterparty, i.KsefNumber, i.HasAmounts ? FormatAmountPl(i.ProgramAmount) : QString(),
                            i.HasAmounts ? FormatAmountPl(i.KsefAmount) : QString(), i.Message},
                           KsefIssueSeverity(i.Kind) == kisvError);
    }
    doc.Sections.append(section);
    return doc;
}

namespace {

// The month checked and what the company's KSeF set-up allows.
struct TMonthScope {
    int Year = 0;
    int Month = 0;
    // From is the first midnight of the month and To the first midnight after it, which no longer
    // belongs to the range. December 2026 runs from 1 December 2026 up to, but not including, 1
    // January 2027.
    QDateTime From;
    QDateTime To;
    // Trimmed and in upper case; empty when KSeF is not configured.
    QString Env;
    bool Prod = false;
    // True when an environment is set and the ksef_faktura table exists.
    bool Inbox = false;
    bool BuyerCashMethod = false;
};

// Statements bound here compare with >= :od and < :do, so a document of the last day counts
// whatever its time of day.
void BindMonth(TDbQuery& q, const TMonthScope& m)
{
    SetParamDate(q, u"od", m.From);
    SetParamDate(q, u"do", m.To);
}

// Documents of the month whose gross in the program (column 3) differs from
// the one in KSeF (column 4); columns 0-2 name the document.
void CompareAmounts(TChecker& k, const TMonthScope& m, TKsefIssueKind kind, const QString& sql)
{
    k.Each(sql,
           [&](TDbQuery& q) {
               // A statement passed to this function has to use :srodowisko, :od and :do besides
               // :id_firma.
               SetParamText(q, u"srodowisko", m.Env);
               BindMonth(q, m);
           },
           [&](TDbQuery& q) {
               const Money program = q.Field(3).AsMoney();
               const Money ksef = q.Field(4).AsMoney();
               // The statements return matched pairs whether or not they agree; deciding here
               // keeps the one-grosz rule the same for purchases and sales.
               if (Differs(program, ksef))
                   k.AddAmounts(kind, q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(), program, ksef);
           });
}

// Reports how far the downloads reach and leaves that moment in SyncedTo for the later checks and
// the printout.
void CheckCoverage(TChecker& k, TKsefReconciliationResult& r, const TMonthScope& m)
{
    const QDateTime& to = m.To;
    const QString& env = m.Env;
    // Download coverage. Both directions must have been listed; a missing one
    // means the inbox was never downloaded for it.
    const QString neverDownloaded =
        L(u"Nie pobierano faktur z KSeF - pobierz je w oknie „Faktury z KSeF”, inaczej uzgodnienie jest niepełne.");
    if (env.isEmpty()) {
        k.Add(kikNotSynced, {}, {}, {},
              L(u"KSeF nie jest skonfigurowany dla firmy - uzgodnienie obejmuje tylko faktury sprzedaży programu."));
    } else {
        if (!k.Has("ksef_pobieranie")) {
            k.Add(kikNotSynced, {}, {}, {}, neverDownloaded);
        } else {
            int rows = 0;
            QDateTime earliest;
            k.Each(QStringLiteral("SELECT kierunek, data_do FROM ksef_pobieranie WHERE id_firma = :id_firma AND "
                                  "srodowisko = :srodowisko"),
                   [&](TDbQuery& q) { SetParamText(q, u"srodowisko", env); },
                   [&](TDbQuery& q) {
                       const QDateTime local = LocalOfUtc(q.Field(1).AsDateTime());
                       ++rows;
                       // The older date counts, since the month is covered only as far as both
                       // lists reach. Sales up to 1 April 08:00 and purchases up to 31 March 12:00
                       // give 31 March 12:00.
                       if (!earliest.isValid() || local < earliest)
                           earliest = local;
                   });
            if (rows < 2) {
                k.Add(kikNotSynced, {}, {}, {}, neverDownloaded);
            } else {
                r.SyncedTo = earliest;
                // March is complete only when both lists reach 1 April 00:00 or later, so a month
                // still running gets this issue too.
                if (to > r.SyncedTo)
                    k.Add(kikNotSynced, {}, {}, {},
                          Format(L(u"Faktury z KSeF pobrano do %s - pobierz je ponownie, aby uzgodnienie objęło cały "
                                   u"miesiąc."),
                                 Dotted(r.SyncedTo)));
            }
        }
        // Added on top of the coverage issues, even when the download reaches past the end of the
        // month.
        if (!m.Prod)
            k.Add(kikNotSynced, {}, {}, {},
                  Format(L(u"Aktywne środowisko KSeF %s - faktury z niego nie są dokumentami i nie należą do ewidencji "
                           u"VAT."),
                         env));
    }
}

// Follows a received invoice through its stages: still in the inbox, waiting for approval,
// approved but absent from the VAT register, and present with another amount. Last come register
// entries whose KSeF number is not in the inbox. The first part needs only the inbox, the others
// also the faktura_zakupu table.
void CheckPurchases(TChecker& k, TKsefReconciliationResult& r, const TMonthScope& m)
{
    const int year = m.Year;
    const int month = m.Month;
    const QDateTime& from = m.From;
    const QDateTime& to = m.To;
    const QString& env = m.Env;
    const auto bindMonth = [&](TDbQuery& q) { BindMonth(q, m); };
    // Purchases.
    if (m.Inbox)
        k.Each(QStringLiteral("SELECT numer_faktury, nazwa_sprzedawcy, numer_ksef, stan, komunikat, data_nadania_numeru, "
                              "data_przyjecia FROM ksef_faktura WHERE id_firma = :id_firma AND srodowisko = :srodowisko "
                              "AND kierunek = 2 AND stan <> 3 ORDER BY data_nadania_numeru, id"),
               [&](TDbQuery& q) { SetParamText(q, u"srodowisko", env); },
               [&](TDbQuery& q) {
                   // The month is tested here and not in SQL because the stored time is UTC and
                   // its local date decides. The time of receipt stands in when the time of number
                   // assignment is null; a record with neither is left out.
                   QDateTime at = q.Field(5).AsDateTime();
                   if (!at.isValid())
                       at = q.Field(6).AsDateTime();
                   const QDate day = LocalOfUtc(at).date();
                   if (!day.isValid() || day < from.date() || day >= to.date())
                       return;
                   // State 3 does not get here, as the statement excludes it. State 4 is reported
                   // as skipped, with the stored message after a colon if there is one; the other
                   // states count as not yet moved to purchases.
                   if (q.Field(3).AsInteger() == 4) {
                       const QString message = q.Field(4).AsString();
                       k.Add(kikPurchaseSkipped, q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(),
                             L(u"Pominięta w oknie „Faktury z KSeF”") +
                                 (message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + message));
                   } else {
                       k.Add(kikPurchaseNotImported, q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(),
                             L(u"Faktura otrzymana w KSeF nie jest w zakupach - przenieś ją w oknie „Faktury z KSeF”."));
                   }
               });
    if (k.Has("faktura_zakupu")) {
        // The month goes by the date of receipt, so an invoice issued in March and received in
        // April is listed under April.
        k.Each(QStringLiteral("SELECT numer, dostawca_nazwa, numer_ksef FROM faktura_zakupu WHERE id_firma = :id_firma "
                              "AND stan = 1 AND odrzucona = 0 AND poprzedni_program = 0 AND data_wplywu >= :od AND "
                              "data_wplywu < :do ORDER BY data_wplywu, id"),
               bindMonth, [&](TDbQuery& q) {
                   k.Add(kikPurchaseToCheck, q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(),
                         L(u"Faktura czeka na sprawdzenie - po zatwierdzeniu trafi do ewidencji VAT i KPiR."));
               });
        // VAT may be deducted in a later month than that of issue, so the statement reaches back
        // twelve months and the exact period is worked out for each record. For March 2026 it
        // takes issue dates from 1 March 2025 to 31 March 2026. A buyer on the cash method is left
        // out, because that deduction depends on payment, which is not read here. The document
        // type is tested for NULL separately, since NULL <> 'MK' is not true in SQL.
        if (k.Has("rejestr_vat") && !m.BuyerCashMethod)
            k.Each(QStringLiteral("SELECT z.numer, z.dostawca_nazwa, z.numer_ksef, z.data_wystawienia, z.data_zakupu, "
                                  "z.data_wplywu, z.okres_vat_rok, z.okres_vat_miesiac, z.rodzaj_transakcji, "
                                  "(SELECT COUNT(*) FROM rejestr_vat r WHERE r.id_faktura_zakupu = z.id AND r.rok = :rok "
                                  "AND r.miesiac = :miesiac) AS wpisy FROM faktura_zakupu z WHERE z.id_firma = :id_firma "
                                  "AND z.stan = 2 AND z.poprzedni_program = 0 AND (z.dokument IS NULL OR z.dokument = '' "
                                  "OR z.dokument <> 'MK') AND z.suma_vat <> 0 AND z.data_wystawienia >= :od12 AND "
                                  "z.data_wystawienia < :do ORDER BY z.id"),
                   [&](TDbQuery& q) {
                       SetParamInteger(q, u"rok", year);
                       SetParamInteger(q, u"miesiac", month);
                       SetParamDate(q, u"od12", from.addMonths(-12));
                       SetParamDate(q, u"do", to);
                   },
                   [&](TDbQuery& q) {
                       // A temporary invoice filled with just the dates, the stored VAT period and
                       // the transaction, so that GetVatPeriod decides the month and its rule is
                       // not repeated here. If that method comes to need another field, the
                       // statement has to select it as well.
                       TPurchaseInvoice p;
                       p.IssueDate = q.Field(3).AsDateTime().date();
                       p.PurchaseDate = q.Field(4).AsDateTime().date();
                       p.ReceiptDate = q.Field(5).AsDateTime().date();
                       p.VatYear = q.Field(6).AsInteger();
                       p.VatMonth = q.Field(7).AsInteger();
                       const int code = q.Field(8).AsInteger();
                       // Code 0 is taken as a domestic purchase and does not reach
                       // PurchaseTransactionFromCode.
                       p.Transaction = code == 0 ? ptrDomestic : PurchaseTransactionFromCode(code);
                       const TPurchaseVatPeriod period = p.GetVatPeriod();
                       // Field 9 counts register entries of the checked month alone, so an entry
                       // booked in a different month does not prevent the issue.
                       if (period.Year == year && period.Month == month && q.Field(9).AsInteger() == 0)
                           k.Add(kikPurchaseNotInRegister, q.Field(0).AsString(), q.Field(1).AsString(),
                                 q.Field(2).AsString(),
                                 L(u"Zatwierdzona faktura z odliczeniem w tym miesiącu nie jest w ewidencji VAT - użyj "
                                   u"„Wczytaj faktury” w oknie JPK."));
                   });
        // Pairs in different currencies are left out, since their gross amounts cannot be
        // compared; a blank currency on either side is accepted as matching.
        if (m.Inbox)
            CompareAmounts(k, m, kikPurchaseAmountDiffers,
                           QStringLiteral("SELECT z.numer, z.dostawca_nazwa, z.numer_ksef, z.suma_brutto, k.brutto FROM "
                                          "faktura_zakupu z JOIN ksef_faktura k ON k.id_firma = z.id_firma AND k.numer_ksef = "
                                          "z.numer_ksef AND k.srodowisko = :srodowisko AND k.kierunek = 2 WHERE z.id_firma = "
                                          ":id_firma AND z.data_wplywu >= :od AND z.data_wplywu < :do AND (z.waluta = k.waluta "
                                          "OR z.waluta IS NULL OR z.waluta = '' OR k.waluta IS NULL OR k.waluta = '') ORDER BY z.id"));
        // A number absent from the inbox means something only when the inbox covers the whole
        // month, hence the demand for PROD and for SyncedTo at or past the month's end. With
        // downloads up to 20 March, a correct entry for an invoice of 25 March would be reported
        // without cause.
        if (k.Has("rejestr_vat") && k.Has("ksef_faktura") && m.Prod && r.SyncedTo.isValid() && r.SyncedTo >= to)
            k.Each(QStringLiteral("SELECT r.numer_dokumentu, r.nazwa_kontrahenta, r.numer_ksef FROM rejestr_vat r WHERE "
                                  "r.id_firma = :id_firma AND r.rodzaj = 2 AND r.rok = :rok AND r.miesiac = :miesiac AND "
                                  "r.oznaczenie_ksef = 1 AND NOT EXISTS (SELECT 1 FROM ksef_faktura k WHERE k.id_firma = "
                                  ":id_firma AND k.srodowisko = 'PROD' AND k.numer_ksef = r.numer_ksef) ORDER BY r.id"),
                   [&](TDbQuery& q) {
                       SetParamInteger(q, u"rok", year);
                       SetParamInteger(q, u"miesiac", month);
                   },
                   [&](TDbQuery& q) {
                       k.Add(kikPurchaseUnknownKsef, q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(),
                             L(u"Numeru KSeF wpisu nie ma wśród faktur pobranych z KSeF - sprawdź numer."));
                   });
    }
}

// Covers the program's own invoices not accepted in KSeF, inbox sales not yet imported, differing
// amounts and unknown numbers in the register. Nothing here depends on SyncedTo, so the result is
// not passed in.
void CheckSales(TChecker& k, const TMonthScope& m)
{
    const int year = m.Year;
    const int month = m.Month;
    const QString& env = m.Env;
    const auto bindMonth = [&](TDbQuery& q) { BindMonth(q, m); };
    // Sales.
    const bool sales = k.Has("faktura") && k.Has("faktura_ksef");
    // Runs even without a configured environment, because it looks up the PROD sending record
    // directly; an invoice sent only to another environment counts as not sent. The
    // faktura_poza_ksef condition is added only when that table exists, as naming a missing table
    // would make the statement fail.
    if (sales)
        k.Each(QStringLiteral("SELECT f.numer, (SELECT p.nazwa FROM faktura_podmiot p WHERE p.id_faktura = f.id AND "
                              "p.rodzaj = 2 AND p.kolejnosc = 0) AS nabywca, (SELECT s.stan FROM faktura_ksef s WHERE "
                              "s.id_faktura = f.id AND s.srodowisko = 'PROD') AS wysylka FROM faktura f WHERE f.id_firma = "
                              ":id_firma AND f.stan = 2 AND f.spoza_programu = 0 AND f.data_wystawienia >= :od AND "
                              "f.data_wystawienia < :do") +
                   (k.Has("faktura_poza_ksef")
                        ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM faktura_poza_ksef x WHERE x.id_faktura = f.id)")
                        : QString()) +
                   QStringLiteral(" ORDER BY f.data_wystawienia, f.id"),
               bindMonth, [&](TDbQuery& q) {
                   // State 3 means accepted and gives no issue. An invoice without a PROD record
                   // yields NULL, which is tested before the value is read as a number.
                   if (!q.Field(2).IsNull() && q.Field(2).AsInteger() == 3)
                       return;
                   // NULL comes first, as not sent; what remains after states 1 and 2 is reported
                   // as rejected.
                   const QString state = q.Field(2).IsNull()             ? QStringLiteral("niewysłana")
                                         : q.Field(2).AsInteger() == 1 ? QStringLiteral("oczekuje")
                                         : q.Field(2).AsInteger() == 2 ? QStringLiteral("w przetwarzaniu")
                                                                       : QStringLiteral("odrzucona");
                   k.Add(kikSaleNotInKsef, q.Field(0).AsString(), q.Field(1).AsString(), {},
                         Format(L(u"Faktura nie jest przyjęta w KSeF (%s) - wyślij ją z listy faktur; w JPK bez numeru "
                                  u"KSeF."),
                                state));
               });
    if (m.Inbox) {
        // States 3 and 4 are not selected, so a skipped sale gives no issue, unlike a skipped
        // purchase. The month goes by issue date and is filtered in SQL, with no conversion from
        // UTC.
        k.Each(QStringLiteral("SELECT numer_faktury, nazwa_nabywcy, numer_ksef FROM ksef_faktura WHERE id_firma = "
                              ":id_firma AND srodowisko = :srodowisko AND kierunek = 1 AND stan IN (1, 2, 5) AND "
                              "data_wystawienia >= :od AND data_wystawienia < :do ORDER BY data_wystawienia, id"),
               [&](TDbQuery& q) {
                   SetParamText(q, u"srodowisko", env);
                   bindMonth(q);
               },
               [&](TDbQuery& q) {
                   k.Add(kikSaleNotImported, q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(),
                         L(u"Faktura sprzedaży z KSeF (wystawiona poza programem) nie jest w programie - przenieś ją w "
                           u"oknie „Faktury z KSeF”, inaczej nie trafi do ewidencji VAT."));
               });
        // Needs the faktura table, to which the inbox record is joined by its id_faktura and not
        // by the KSeF number.
        if (sales)
            CompareAmounts(k, m, kikSaleAmountDiffers,
                           QStringLiteral("SELECT f.numer, k.nazwa_nabywcy, k.numer_ksef, f.suma_brutto, k.brutto FROM ksef_faktura k "
                                          "JOIN faktura f ON f.id = k.id_faktura WHERE k.id_firma = :id_firma AND k.srodowisko = "
                                          ":srodowisko AND k.kierunek = 1 AND k.stan = 3 AND f.data_wystawienia >= :od AND "
                                          "f.data_wystawienia < :do ORDER BY f.id"));
    }
    // An entry is reported when its number is found neither among the PROD sendings, nor among
    // numbers stored with invoices from outside the program, nor, if the inbox is available, among
    // its PROD records. The last condition is added only then, because the statement would
    // otherwise name a table that may not exist.
    if (sales && k.Has("rejestr_vat"))
        k.Each(QStringLiteral("SELECT r.numer_dokumentu, r.nazwa_kontrahenta, r.numer_ksef FROM rejestr_vat r WHERE "
                              "r.id_firma = :id_firma AND r.rodzaj = 1 AND r.rok = :rok AND r.miesiac = :miesiac AND "
                              "r.oznaczenie_ksef = 1 AND NOT EXISTS (SELECT 1 FROM faktura_ksef s JOIN faktura f ON f.id = "
                              "s.id_faktura WHERE f.id_firma = :id_firma AND s.srodowisko = 'PROD' AND s.numer_ksef = "
                              "r.numer_ksef) AND NOT EXISTS (SELECT 1 FROM faktura f WHERE f.id_firma = :id_firma AND "
                              "f.numer_ksef_spoza_programu = r.numer_ksef)") +
                   (m.Inbox ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ksef_faktura k WHERE k.id_firma = :id_firma "
                                           "AND k.srodowisko = 'PROD' AND k.numer_ksef = r.numer_ksef)")
                          : QString()) +
                   QStringLiteral(" ORDER BY r.id"),
               [&](TDbQuery& q) {
                   SetParamInteger(q, u"rok", year);
                   SetParamInteger(q, u"miesiac", month);
               },
               [&](TDbQuery& q) {
                   k.Add(kikSaleUnknownKsef, q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(),
                         L(u"Numeru KSeF wpisu nie ma w fakturach programu ani w pobranych z KSeF - sprawdź numer."));
               });
}

} // namespace

// Check dereferences the connection without testing it again, so it has to stay alive as long as
// this object is used.
TKsefReconciliation::TKsefReconciliation(TDbConnection* connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Uzgodnienie z KSeF wymaga połączenia z bazą danych."));
}

TKsefReconciliationResult TKsefReconciliation::Check(int year, int month, bool buyerCashMethod)
{
    TKsefReconciliationResult r;
    r.Year = year;
    r.Month = month;
    TChecker k(*FConnection, FCompanyId, r);
    TMonthScope m;
    m.Year = year;
    m.Month = month;
    // The month has to be 1 to 12; any other value gives an invalid date and leaves both bounds
    // invalid.
    m.From = QDateTime(QDate(year, month, 1), QTime(0, 0));
    m.To = m.From.addMonths(1);
    m.BuyerCashMethod = buyerCashMethod;
    // A stored " prod " becomes PROD, the form used by the SQL literals. Without the table or a
    // record for the company the code stays empty, which the checks read as not configured.
    if (k.Has("ksef_ustawienie"))
        k.Each(QStringLiteral("SELECT srodowisko FROM ksef_ustawienie WHERE id_firma = :id_firma"), {},
               [&](TDbQuery& q) { r.EnvironmentCode = q.Field(0).AsString().trimmed().toUpper(); });
    m.Env = r.EnvironmentCode;
    m.Prod = m.Env.compare(u"PROD", Qt::CaseInsensitive) == 0;
    CheckCoverage(k, r, m);
    // Has to be set after Env and before the two checks below, which leave out their inbox parts
    // while it is false.
    m.Inbox = !m.Env.isEmpty() && k.Has("ksef_faktura");
    CheckPurchases(k, r, m);
    CheckSales(k, m);
    return r;
}

} // namespace vendaro
