/*
 * Builds a payment demand or an interest note for one debtor from that debtor's invoices.
 * BuildDebtLetter checks the options, picks the candidate invoices, settles on one currency and
 * turns each matching invoice into an item with interest and, where it applies, compensation.
 * Problems that spoil the whole letter are thrown as EDebtLetterError, while those that only leave
 * something out become warnings. The totals, caption and summary are computed from the finished
 * letter on each call, so they follow later changes to its items or options.
 */
#include "finance/debts/DebtCollection.h"

#include "base/AmountRounding.h"
#include "base/Format.h"
#include "core/print/PrintDocument.h"

namespace vendaro {

namespace {

bool IsPln(const QString& code) { return code.trimmed().compare(u"PLN", Qt::CaseInsensitive) == 0; }

// Candidate invoices in input order: overdue on the day and unpaid, or for a
// note paid late within the allowed days.
TDebtInvoices Candidates(const TDebtLetterOptions& options, const TDebtInvoices& invoices)
{
    const QDate day = options.InterestDate;
    TDebtInvoices taken;
    for (const TDebtInvoice& invoice : invoices) {
        // An invoice due on the interest day itself is not yet overdue, and one without a due date
        // cannot be.
        if (!invoice.DueDate.isValid() || invoice.DueDate >= day)
            continue;
        if (invoice.OutstandingOn(day) > Money()) {
            taken.append(invoice);
            continue;
        }
        // A demand asks only for unpaid amounts, so invoices settled by the day matter just for a
        // note, where interest on the late payment may still be charged.
        if (options.Kind != dlkInterestNote || !invoice.HasPayments)
            continue;
        // One late payment is enough. PaidFrom, when set, drops payments made before it, and
        // payments after the interest day are ignored as if not yet known.
        const bool paidLate = std::any_of(invoice.Payments.begin(), invoice.Payments.end(), [&](const auto& p) {
            return p.Amount > Money() && p.PaymentDate > invoice.DueDate
                   && (!options.PaidFrom.isValid() || p.PaymentDate >= options.PaidFrom) && p.PaymentDate <= day;
        });
        if (paidLate)
            taken.append(invoice);
    }
    return taken;
}

// A letter has one currency: PLN as soon as any candidate is in PLN, otherwise that of the first
// candidate. The list must not be empty.
QString LetterCurrency(const TDebtInvoices& candidates)
{
    for (const TDebtInvoice& invoice : candidates)
        if (IsPln(invoice.CurrencyCode))
            return QStringLiteral("PLN");
    return candidates.first().CurrencyCode.toUpper();
}

// Adds the recovery compensation, set in euro and converted to PLN at the rate for a day derived
// from the due date. A missing rate does not stop the letter: the item keeps no compensation and a
// warning names the invoice.
void AddCompensation(TDebtLetter& letter, TDebtLetterItem& item, const TDebtEurRateFunc& eurRate)
{
    const QDate rateDay = CompensationRateDate(item.DueDate);
    double rate = 0;
    QDate rateDate;
    QString error;
    // An unset rate function, a failed lookup and a rate of zero or less are all treated as no
    // rate.
    if (eurRate && eurRate(rateDay, rate, rateDate, error) && rate > 0) {
        item.CompensationEur = RecoveryCompensationEur(item.Gross);
        item.EurRate = rate;
        item.EurRateDate = rateDate;
        // Rounded once, after conversion: 40 EUR at 4.2512 is 170.048, stored as 170.05.
        item.Compensation = RoundAmountToGrosz(item.CompensationEur * rate);
        return;
    }
    const QString tail = error.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (") + error + QStringLiteral(").");
    letter.Warnings.append(Format("Faktura %s: rekompensata pominięta - brak kursu euro NBP sprzed %s%s", item.Number,
                                  FormatDateDots(rateDay), tail));
}

TDebtLetterItem LetterItem(const TDebtLetterOptions& options, const TDebtInvoice& invoice,
                           const TReferenceRates& rates)
{
    const QDate day = options.InterestDate;
    TDebtLetterItem item;
    item.DocumentId = invoice.DocumentId;
    item.Number = invoice.Number;
    item.IssueDate = invoice.IssueDate;
    item.DueDate = invoice.DueDate;
    item.Gross = invoice.Gross;
    item.Outstanding = invoice.OutstandingOn(day);
    // Days already charged by earlier notes are not charged again.
    const QDate from =
        invoice.NotedUntil.isValid() && invoice.NotedUntil > invoice.DueDate ? invoice.NotedUntil : invoice.DueDate;
    // With known payments interest is computed from the gross amount and the payments themselves,
    // so each part counts until it was paid. Without them only the stored outstanding amount is
    // available as the base.
    if (invoice.HasPayments) {
        item.Interest = CalculateLateInterestWithPayments(rates, options.InterestKind, invoice.Gross, from, day,
                                                          invoice.Payments);
        if (item.Outstanding <= Money())
            item.PaidDate = LastPaymentOnOrBefore(invoice.Payments, day);
    } else {
        item.Interest = CalculateLateInterest(rates, options.InterestKind, item.Outstanding, from, day);
    }
    // A failed interest calculation stops the whole letter, since an item without its interest
    // would understate the claim.
    if (!item.Interest.Error.isEmpty())
        throw EDebtLetterError(Format("Faktura %s: %s", invoice.Number, item.Interest.Error));
    return item;
}

} // namespace

// Returns the first problem found, or an empty text when the options can be used. A number is
// required for a note only; a demand may go without one, and Caption then leaves it out.
QString TDebtLetterOptions::Validate() const
{
    if (!DocumentDate.isValid())
        return QStringLiteral("Podaj datę dokumentu.");
    if (!InterestDate.isValid())
        return QStringLiteral("Podaj dzień, do którego liczyć odsetki.");
    if (PaymentDays < 1 || PaymentDays > 90)
        return QStringLiteral("Termin zapłaty: od 1 do 90 dni.");
    if (Kind == dlkInterestNote && Number.trimmed().isEmpty())
        return QStringLiteral("Podaj numer noty odsetkowej.");
    if (WithCompensation && InterestKind == ikStatutory)
        return QStringLiteral(
            "Rekompensata przysługuje tylko w transakcjach handlowych - wybierz odsetki handlowe.");
    return {};
}

Money TDebtInvoice::OutstandingOn(const QDate& day) const
{
    // With payments the result depends on the day: of 1000.00 gross with 400.00 paid by then,
    // 600.00 remains. Without them the stored amount is returned for any day.
    return HasPayments ? Gross - PaidUpTo(Payments, day) : Outstanding;
}

QString DebtLetterKindCaption(TDebtLetterKind kind)
{
    return kind == dlkInterestNote ? QStringLiteral("Nota odsetkowa") : QStringLiteral("Wezwanie do zapłaty");
}

TDebtLetterOptions DefaultDebtLetterOptions(TDebtLetterKind kind, const QDate& day)
{
    TDebtLetterOptions options;
    options.Kind = kind;
    options.DocumentDate = day;
    options.InterestDate = day;
    options.PaymentDays = 7;
    // Commercial interest goes with the compensation switched on for notes below; Validate rejects
    // compensation with statutory interest.
    options.InterestKind = ikCommercial;
    options.WithCompensation = kind == dlkInterestNote;
    if (kind == dlkInterestNote)
        options.Number = Format("NO/1/%d", day.year());
    return options;
}

void BuildDebtLetter(TDebtLetter& letter, const TDebtLetterOptions& options, const TDebtParty& creditor,
                     const QString& creditorAccount, const TDebtParty& debtor, const TDebtInvoices& invoices,
                     const TReferenceRates& rates, const TDebtEurRateFunc& eurRate)
{
    // Checked before the letter is cleared, so invalid options leave the caller's letter
    // untouched. Errors thrown further down leave it partly filled.
    const QString invalid = options.Validate();
    if (!invalid.isEmpty())
        throw EDebtLetterError(invalid);
    letter = TDebtLetter();
    letter.Options = options;
    letter.Creditor = creditor;
    letter.CreditorAccount = creditorAccount;
    letter.Debtor = debtor;
    const TDebtInvoices candidates = Candidates(options, invoices);
    if (candidates.isEmpty())
        throw EDebtLetterError(Format("%s nie ma należności po terminie na dzień %s%s.", debtor.Name,
                                      FormatDateDots(options.InterestDate),
                                      options.Kind == dlkInterestNote
                                          ? QStringLiteral(" ani faktur zapłaconych po terminie")
                                          : QString()));
    letter.CurrencyCode = LetterCurrency(candidates);
    const bool plnLetter = IsPln(letter.CurrencyCode);
    int skipped = 0;
    for (const TDebtInvoice& invoice : candidates) {
        // Amounts of different currencies cannot be added up, so other invoices are only counted
        // here and reported in a warning at the end.
        if (invoice.CurrencyCode.trimmed().compare(letter.CurrencyCode, Qt::CaseInsensitive) != 0) {
            ++skipped;
            continue;
        }
        TDebtLetterItem item = LetterItem(options, invoice, rates);
        // Compensation is charged once per invoice and only on a PLN letter, which keeps all the
        // amounts added in Total in one currency.
        if (options.WithCompensation && plnLetter && !invoice.CompensationCharged)
            AddCompensation(letter, item, eurRate);
        // A demand keeps each item, even without interest. A note drops an invoice that brings
        // neither interest nor compensation, for example when no new interest has accrued.
        if (options.Kind == dlkPaymentDemand || !item.Interest.Interest.IsZero() || !item.Compensation.IsZero())
            letter.Items.append(item);
    }
    if (letter.Items.isEmpty())
        throw EDebtLetterError(Format("%s: brak nowych odsetek - wcześniejsze noty obejmują odsetki do dnia %s.",
                                      debtor.Name, FormatDateDots(options.InterestDate)));
    if (options.WithCompensation && !plnLetter)
        letter.Warnings.append(QStringLiteral("Rekompensata liczona tylko dla faktur w PLN."));
    if (skipped > 0)
        letter.Warnings.append(Format("Pominięto faktury w innej walucie niż %s: %d.", letter.CurrencyCode, skipped));
}

Money TDebtLetter::OutstandingTotal() const
{
    Money sum;
    for (const TDebtLetterItem& item : Items)
        sum += item.Outstanding;
    return sum;
}

Money TDebtLetter::InterestTotal() const
{
    Money sum;
    for (const TDebtLetterItem& item : Items)
        sum += item.Interest.Interest;
    return sum;
}

Money TDebtLetter::CompensationTotal() const
{
    Money sum;
    for (const TDebtLetterItem& item : Items)
        sum += item.Compensation;
    return sum;
}

Money TDebtLetter::Total() const
{
    const Money charges = InterestTotal() + CompensationTotal();
    // A demand claims the unpaid amounts plus charges; a note claims the charges alone. With
    // 1000.00 outstanding, 20.00 interest and 170.05 compensation that is 1190.05 against 190.05.
    return Options.Kind == dlkPaymentDemand ? charges + OutstandingTotal() : charges;
}

QString TDebtLetter::Caption() const
{
    const QString number = Options.Number.trimmed();
    return DebtLetterKindCaption(Options.Kind) + (number.isEmpty() ? QString() : QStringLiteral(" nr ") + number);
}

QString TDebtLetter::Summary() const
{
    QString text = Format("%s: faktury %d, należność %s %s, odsetki do %s: %s %s", Caption(), int(Items.size()),
                          FormatAmount(OutstandingTotal()), CurrencyCode, FormatDateDots(Options.InterestDate),
                          FormatAmount(InterestTotal()), CurrencyCode);
    // Always labelled PLN, because BuildDebtLetter adds compensation to PLN letters only.
    if (CompensationTotal() > Money())
        text += Format(", rekompensata %s PLN", FormatAmount(CompensationTotal()));
    text += u'.';
    for (const QString& warning : Warnings)
        text += u' ' + warning;
    return text;
}

} // namespace vendaro
