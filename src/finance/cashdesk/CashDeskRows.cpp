/*
 * Describes, once per table, how the cash desk's records correspond to database columns, so that
 * column lists, statements, binding and reading all work from one list. Each map is built by a
 * lambda on the first call, kept in a function-local static and handed out by const reference, so
 * all callers share one unchanging object. Enumerations go through Coded with a pair of functions,
 * one giving the stored code and one turning it back into a value. Cut prepares texts for columns
 * of limited width.
 */
#include "finance/cashdesk/CashDeskRows.h"

namespace vendaro::cashdesk {

// The store takes its SELECT, INSERT and UPDATE of a desk from this map, so a column added here is
// used by all three at once and must already exist in the table kasa.
const TCashRowMap<TCashDesk>& DeskRows()
{
    // Initialisation of a local static runs once even when threads arrive together, and the map is
    // const afterwards, so the reference can be kept for the life of the program.
    static const TCashRowMap<TCashDesk> map = [] {
        TCashRowMap<TCashDesk> m;
        m.Key<&TCashDesk::Id>(QStringLiteral("id"))
            .Integer<&TCashDesk::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Text<&TCashDesk::Name>(QStringLiteral("nazwa"))
            .Text<&TCashDesk::Symbol>(QStringLiteral("symbol"))
            .Text<&TCashDesk::CurrencyCode>(QStringLiteral("waluta"))
            .Text<&TCashDesk::ReceiptPattern>(QStringLiteral("wzor_numeru_kp"))
            .Text<&TCashDesk::PaymentPattern>(QStringLiteral("wzor_numeru_kw"))
            .Text<&TCashDesk::ReportPattern>(QStringLiteral("wzor_numeru_raportu"));
        // Coded is declared in TCashRowMap and not in its base, so it is called on m itself and
        // not at the end of the chain above.
        m.Coded<&TCashDesk::NumberingPeriod, &CashNumberingPeriodCode, &CashNumberingPeriodOfCode>(
             QStringLiteral("numeracja"))
            .Coded<&TCashDesk::ReportPeriod, &CashReportPeriodCode, &CashReportPeriodOfCode>(
                QStringLiteral("okres_raportu"));
        // The creator and creation time carry cfNoUpdate because WriteDesk fills them in only for
        // an insert; the modifier, its time and the version are written on each save. The version
        // is also what WriteDesk compares to detect a concurrent change.
        m.Day<&TCashDesk::OpeningDate>(QStringLiteral("data_rozpoczecia"))
            .Amount<&TCashDesk::OpeningBalance>(QStringLiteral("stan_poczatkowy"), 2)
            .Boolean<&TCashDesk::Active>(QStringLiteral("aktywna"))
            .Text<&TCashDesk::Notes>(QStringLiteral("uwagi"), cfNullable)
            .Text<&TCashDesk::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&TCashDesk::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&TCashDesk::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&TCashDesk::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&TCashDesk::Version>(QStringLiteral("wersja"));
        return m;
    }();
    return map;
}

const TCashRowMap<TCashDocument>& DocumentRows()
{
    static const TCashRowMap<TCashDocument> map = [] {
        TCashRowMap<TCashDocument> m;
        // Company, desk and, below, kind are flagged cfNoUpdate: a stored document is meant to
        // stay where it was entered. Moving it to another desk would shift its amount from one
        // balance to another.
        m.Key<&TCashDocument::Id>(QStringLiteral("id"))
            .Integer<&TCashDocument::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&TCashDocument::DeskId>(QStringLiteral("id_kasa"), cfNoUpdate);
        // The balance queries of the store spell this code out: 2 is subtracted and anything else
        // is added. A change to CashDocumentKindCode would therefore have to reach that SQL and
        // the rows already stored.
        m.Coded<&TCashDocument::Kind, &CashDocumentKindCode, &CashDocumentKindOfCode>(QStringLiteral("rodzaj"), cfNoUpdate);
        // The sequence number and numbering key are stored next to the printed number, so neither
        // has to be parsed back out of a text whose pattern can change. The amount in kwota takes
        // its direction from rodzaj: a KW of 30 is stored as 30 and lowers the balance by 30.
        m.Text<&TCashDocument::Number>(QStringLiteral("numer"))
            .Integer<&TCashDocument::SequenceNo>(QStringLiteral("numer_kolejny"))
            .Integer<&TCashDocument::NumberingKey>(QStringLiteral("klucz_numeracji"))
            .Day<&TCashDocument::Date>(QStringLiteral("data"))
            .Integer<&TCashDocument::ContractorId>(QStringLiteral("id_kontrahent"), cfNullable)
            .Text<&TCashDocument::ContractorName>(QStringLiteral("kontrahent"), cfNullable)
            .Integer<&TCashDocument::EmployeeId>(QStringLiteral("id_pracownik"), cfNullable)
            .Amount<&TCashDocument::Amount>(QStringLiteral("kwota"), 2)
            .Text<&TCashDocument::CurrencyCode>(QStringLiteral("waluta"))
            .Float<&TCashDocument::ExchangeRate>(QStringLiteral("kurs"), cfNullable)
            .Day<&TCashDocument::RateDate>(QStringLiteral("data_kursu"))
            .Text<&TCashDocument::RateTable>(QStringLiteral("tabela_kursu"), cfNullable)
            .Text<&TCashDocument::Title>(QStringLiteral("tytul"), cfNullable)
            .Text<&TCashDocument::Notes>(QStringLiteral("uwagi"), cfNullable)
            .Text<&TCashDocument::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&TCashDocument::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&TCashDocument::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&TCashDocument::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&TCashDocument::Version>(QStringLiteral("wersja"));
        return m;
    }();
    return map;
}

const TCashRowMap<TCashSettlement>& SettlementRows()
{
    static const TCashRowMap<TCashSettlement> map = [] {
        TCashRowMap<TCashSettlement> m;
        // Unlike the other three maps, this one has no company, author or version columns; a
        // settlement is reached through the id of its document.
        m.Key<&TCashSettlement::Id>(QStringLiteral("id"))
            .Integer<&TCashSettlement::DocumentId>(QStringLiteral("id_kasa_dokument"));
        // Sales and purchase invoices are kept by separate repositories, so id_dokumentu
        // identifies an invoice only together with this kind.
        m.Coded<&TCashSettlement::Kind, &CashSettlementKindCode, &CashSettlementKindOfCode>(
            QStringLiteral("rodzaj_dokumentu"));
        // The payment id is nullable, so a settlement can be stored without a payment linked to
        // it.
        m.Integer<&TCashSettlement::InvoiceId>(QStringLiteral("id_dokumentu"))
            .Text<&TCashSettlement::InvoiceNumber>(QStringLiteral("numer_dokumentu"), cfNullable)
            .Amount<&TCashSettlement::Amount>(QStringLiteral("kwota"), 2)
            .Integer<&TCashSettlement::PaymentId>(QStringLiteral("id_zaplaty"), cfNullable);
        return m;
    }();
    return map;
}

const TCashRowMap<TCashReport>& ReportRows()
{
    static const TCashRowMap<TCashReport> map = [] {
        TCashRowMap<TCashReport> m;
        // The balances, totals and document counts are columns of the report itself, so reading a
        // report does not add up its documents. They stay as last written until the report is
        // saved again.
        m.Key<&TCashReport::Id>(QStringLiteral("id"))
            .Integer<&TCashReport::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&TCashReport::DeskId>(QStringLiteral("id_kasa"), cfNoUpdate)
            .Text<&TCashReport::Number>(QStringLiteral("numer"))
            .Integer<&TCashReport::SequenceNo>(QStringLiteral("numer_kolejny"))
            .Integer<&TCashReport::NumberingKey>(QStringLiteral("klucz_numeracji"))
            .Day<&TCashReport::DateFrom>(QStringLiteral("data_od"))
            .Day<&TCashReport::DateTo>(QStringLiteral("data_do"))
            .Amount<&TCashReport::OpeningBalance>(QStringLiteral("stan_poczatkowy"), 2)
            .Amount<&TCashReport::Receipts>(QStringLiteral("przychody"), 2)
            .Amount<&TCashReport::Payments>(QStringLiteral("rozchody"), 2)
            .Amount<&TCashReport::ClosingBalance>(QStringLiteral("stan_koncowy"), 2)
            .Integer<&TCashReport::ReceiptCount>(QStringLiteral("liczba_kp"))
            .Integer<&TCashReport::PaymentCount>(QStringLiteral("liczba_kw"));
        // ClosedUntil looks for code 2 in this column together with the latest data_do, so these
        // two columns decide which days of a desk are locked. Changing the codes would silently
        // open or lock periods.
        m.Coded<&TCashReport::State, &CashReportStateCode, &CashReportStateOfCode>(QStringLiteral("stan"));
        // Who closed the report and when is kept apart from the modification stamp, which a later
        // change can overwrite.
        m.Text<&TCashReport::ClosedBy>(QStringLiteral("zamknal"), cfNullable)
            .DateTime<&TCashReport::ClosedAt>(QStringLiteral("data_zamkniecia"))
            .Text<&TCashReport::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&TCashReport::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&TCashReport::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&TCashReport::ModifiedAt>(QStringLiteral("data_modyfikacji"))
            .Integer<&TCashReport::Version>(QStringLiteral("wersja"));
        return m;
    }();
    return map;
}

// Trimming comes first so that leading blanks do not use up the width: "  Anna" cut to 4 gives
// "Anna", not "  An". The width counts UTF-16 units, as QString does, and a shorter text is
// returned whole.
QString Cut(const QString& text, int width) { return text.trimmed().left(width); }

} // namespace vendaro::cashdesk
