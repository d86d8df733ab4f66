/*
 * Builds the printed letter that asks a counterparty to confirm the balance of unsettled items.
 * BalanceConfirmationItems picks one counterparty's items from a larger list, and
 * BalanceConfirmationDocument turns a list into a single section with the parties, a row for each
 * item, a total for each currency and the closing text. The document function does not filter, so
 * its caller must pass the items of one counterparty. Currencies are never added together: the
 * sums collected while the rows are written feed both the totals and the notes.
 */
#include "finance/settlements/BalanceConfirmation.h"

#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "core/users/User.h"

#include <map>

namespace vendaro {

namespace {

const QString kBreak = QStringLiteral("\r\n");

// Outstanding amounts of one currency. The balance is receivables minus payables, so a positive
// one means that the counterparty owes the company.
struct TCurrencySums {
    Money Receivables;
    Money Payables;
};

QString KindText(const TSettlementItem& item)
{
    // The surplus is tested first, so an overpaid item is named as such on either side.
    if (item.Surplus)
        return QStringLiteral("nadpłata");
    return item.Side == ssPayable ? QStringLiteral("zobowiązanie") : QStringLiteral("należność");
}

QString BalanceWord(Money balance)
{
    if (balance > Money())
        return QStringLiteral("na naszą korzyść");
    return balance < Money() ? QStringLiteral("na Państwa korzyść") : QStringLiteral("zerowe");
}

void AddPartyPairs(TPrintSection& section, const TCompany& company, const QString& name, const QString& taxId)
{
    section.AddPair(QStringLiteral("Wystawca"), company.Name.trimmed().isEmpty() ? company.ShortName : company.Name);
    // Trimming after the join removes the stray space when one of the two lines is empty, and
    // leaves an empty text when both are.
    const QString address = (company.AddressLine1 + u' ' + company.AddressLine2).trimmed();
    if (!address.isEmpty())
        section.AddPair(QStringLiteral("Adres"), address);
    section.AddPair(QStringLiteral("NIP"), company.FormattedNip());
    section.AddPair(QStringLiteral("Kontrahent"), name);
    if (!taxId.trimmed().isEmpty())
        section.AddPair(QStringLiteral("NIP kontrahenta"), taxId);
}

QString Notes(const std::map<QString, TCurrencySums>& sums, bool surplus, const QString& dayText,
              const QString& account)
{
    QString notes;
    for (const auto& [currency, sum] : sums) {
        // The amount is printed without its sign because the words beside it tell the direction.
        // Receivables of 500.00 against payables of 1 200.00 read as 700.00 "na Państwa korzyść".
        const Money balance = sum.Receivables - sum.Payables;
        notes += Format("Saldo w %s: %s (%s).", currency, FormatAmount(balance.Abs()), BalanceWord(balance)) + kBreak;
    }
    notes += QStringLiteral("Według naszych ksiąg na dzień ") + dayText + QStringLiteral(" powyższe faktury ")
             + (surplus ? QStringLiteral("i nadpłaty (kwoty ujemne) ") : QString())
             + QStringLiteral("nie zostały rozliczone. Prosimy o potwierdzenie zgodności salda albo podanie przyczyn "
                              "niezgodności i odesłanie ")
             + QStringLiteral("podpisanego potwierdzenia w ciągu 14 dni.");
    // The request to pay is left out when no account is given, so the letter never points to an
    // empty account number.
    if (!account.trimmed().isEmpty())
        notes += QStringLiteral(" Wpłaty prosimy kierować na rachunek ") + account.trimmed() + u'.';
    const QString signature = QString(46, u'.');
    notes += kBreak + kBreak + signature + kBreak + QStringLiteral("podpis wystawcy");
    notes += kBreak + kBreak + QString(100, u'-') + kBreak + QStringLiteral("Wypełnia kontrahent:");
    notes += kBreak + QStringLiteral("[  ] Potwierdzamy zgodność salda na dzień ") + dayText + u'.';
    notes += kBreak + QStringLiteral("[  ] Nie potwierdzamy salda - przyczyny niezgodności: ") + QString(42, u'.');
    notes += kBreak + kBreak + signature + kBreak + QStringLiteral("data, pieczęć i podpis kontrahenta");
    return notes;
}

} // namespace

// With a tax number the match goes by that number alone and the name is ignored. Without one, only
// items that have no tax number either are compared by name, so a namesake with a tax number stays
// out. The items keep their order.
TSettlementItems BalanceConfirmationItems(const TSettlementItems& items, const QString& taxId, const QString& name)
{
    const QString key = NormalizeTaxId(taxId);
    TSettlementItems found;
    for (const TSettlementItem& item : items) {
        const QString own = NormalizeTaxId(item.TaxId);
        // Both sides are normalized before they are compared, so differences in notation that
        // NormalizeTaxId removes do not hide an item.
        if (key.isEmpty() ? own.isEmpty() && SameTextPl(item.Counterparty, name) : own == key)
            found.append(item);
    }
    return found;
}

TPrintDocument BalanceConfirmationDocument(const TSettlementItems& items, const TCompany& company,
                                           const QString& name, const QString& taxId, const QDate& day,
                                           const QString& account, const QString& number)
{
    const QString dayText = FormatDateDots(day);
    // A letter without items would ask to confirm nothing, so the empty list is refused before the
    // document is started.
    if (items.isEmpty())
        throw EBalanceConfirmationError(Format("%s nie ma nierozliczonych faktur na dzień %s.", name, dayText));
    const QString trimmedNumber = number.trimmed();
    TPrintDocument document = TPrintDocument::Make(
        QStringLiteral("Potwierdzenie salda") + (trimmedNumber.isEmpty() ? QString() : QStringLiteral(" nr ") + trimmedNumber),
        QStringLiteral("na dzień ") + dayText, false);
    // A single surplus item changes both the section title and the wording of the notes.
    const bool surplus = std::any_of(items.begin(), items.end(), [](const TSettlementItem& i) { return i.Surplus; });
    TPrintSection section = TPrintSection::Make(surplus ? QStringLiteral("Nierozliczone faktury i nadpłaty")
                                                        : QStringLiteral("Nierozliczone faktury"));
    AddPartyPairs(section, company, name, taxId);
    // The rows and totals below give seven cells in the order of these columns, so a new column
    // needs a cell in both.
    section.AddColumn(QStringLiteral("Rodzaj"), 13, paLeft);
    section.AddColumn(QStringLiteral("Dokument"), 18, paLeft);
    section.AddColumn(QStringLiteral("Data"), 11, paCenter);
    section.AddColumn(QStringLiteral("Termin"), 11, paCenter);
    section.AddColumn(QStringLiteral("Kwota"), 14, paRight);
    section.AddColumn(QStringLiteral("Pozostało"), 14, paRight);
    section.AddColumn(QStringLiteral("Waluta"), 7, paCenter);
    // Ordered by the codes' characters: EUR before PLN.
    std::map<QString, TCurrencySums> sums;
    for (const TSettlementItem& item : items) {
        section.AddRow({KindText(item), item.Number, FormatDateDots(item.IssueDate), FormatDateDots(item.DueDate),
                        FormatAmount(item.Gross), FormatAmount(item.Outstanding), item.CurrencyCode});
        // The first item of a currency creates its sums at zero. The side alone chooses the sum,
        // for surpluses too: a receivable of 300.00 and a surplus of -50.00 on the same side leave
        // receivables of 250.00.
        TCurrencySums& sum = sums[item.CurrencyCode];
        (item.Side == ssPayable ? sum.Payables : sum.Receivables) += item.Outstanding;
    }
    // The balance keeps its sign here, unlike in the notes: receivables of 500.00 and payables of
    // 1 200.00 end in a total of minus 700.00.
    for (const auto& [currency, sum] : sums)
        section.AddTotal({QStringLiteral("Saldo ") + currency, QString(), QString(), QString(),
                          QStringLiteral("należności ") + FormatAmount(sum.Receivables),
                          QStringLiteral("zobowiązania ") + FormatAmount(sum.Payables),
                          FormatAmount(sum.Receivables - sum.Payables)});
    section.Notes = Notes(sums, surplus, dayText, account);
    AddPrintSection(document, section);
    return document;
}

} // namespace vendaro
