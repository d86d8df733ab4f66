/*
 * Checks an invoice against the rules of the FA(3) structure and the program's own rules, and
 * collects what it finds as a list of errors and warnings instead of stopping at the first.
 * ValidateInvoice runs a fixed series of checks over a copy of the invoice; they report through
 * the two callbacks of TChecks, which append to one shared list. CheckLines also returns what the
 * lines carry, and CheckAnnotations needs that, so it runs later. HasErrors and IssuesText then
 * read the list, and EInvoiceValidation carries it inside an exception.
 */
#include "sales/invoices/InvoiceValidator.h"

#include "base/Format.h"
#include "sales/invoices/InvoiceTexts.h"

#include <QRegularExpression>
#include <functional>
#include <algorithm>
#include <QSet>

namespace vendaro {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The currency list of the FA(3) structure (its TKodWaluty dictionary).
const QSet<QString>& Fa3Currencies()
{
    // Built once, on the first call, and kept for later lookups. The split is on single spaces, so
    // each row of the literal except the last must end with one; without it "BZD" and "CAD" would
    // merge into "BZDCAD".
    static const QSet<QString> codes = [] {
        const QString all = QStringLiteral(
            "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BOV BRL BSD BTN BWP BYN BZD "
            "CAD CDF CHE CHF CHW CLF CLP CNY COP COU CRC CUC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD FKP GBP "
            "GEL GGP GHS GIP GMD GNF GTQ GYD HKD HNL HRK HTG HUF IDR ILS IMP INR IQD IRR ISK JEP JMD JOD JPY KES KGS "
            "KHR KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MXV "
            "MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR SDG SEK "
            "SGD SHP SLL SOS SRD SSP STN SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD USN UYI UYU UYW "
            "UZS VES VND VUV WST XAF XAG XAU XBA XBB XBC XBD XCD XCG XDR XOF XPD XPF XPT XSU XUA XXX YER ZAR ZMW ZWL");
        const QStringList list = all.split(QLatin1Char(' '));
        return QSet<QString>(list.begin(), list.end());
    }();
    return codes;
}

// True for an empty text, so callers test the length as well. The comparison admits ASCII digits
// only, not the digits of other scripts.
bool AllDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The coarse test of a payment link, made before the full pattern of MatchesFa3PaymentLink so that
// the commonest mistakes get a simpler message. It wants a lower-case http or https scheme and a
// valid identifier after "IPKSeF=" in the query part.
bool AcceptablePaymentLink(const QString& link)
{
    if (!link.startsWith(QLatin1String("http://")) && !link.startsWith(QLatin1String("https://")))
        return false;
    const int param = link.indexOf(QLatin1String("IPKSeF="));
    // 7 is the length of "IPKSeF=" and 13 that of the identifier. When fewer characters are left,
    // mid returns a shorter text and IsValidPaymentId refuses it by length.
    if (param < 0 || !IsValidPaymentId(link.mid(param + 7, 13)))
        return false;
    const int question = link.indexOf(QLatin1Char('?'));
    // The question mark must stand before the parameter, so an identifier placed in the path does
    // not count. A link without one gives -1 and fails too.
    return question >= 0 && question < param;
}

} // namespace

// Warnings alone leave this false, so they don't count as a reason to refuse an invoice.
bool HasErrors(const TInvoiceIssues& issues)
{
    for (const auto& i : issues)
        if (i.Severity == iisError)
            return true;
    return false;
}

// Joins the messages in the order they were found, one per line; the field names are not included.
// Without a matching issue the text is empty.
QString IssuesText(const TInvoiceIssues& issues, bool errorsOnly)
{
    QStringList texts;
    for (const auto& i : issues)
        if (!errorsOnly || i.Severity == iisError)
            texts << i.Message;
    return texts.join(CrLf);
}

// The exception's text lists the errors only, while FIssues keeps the full list, warnings
// included, for a caller that wants the fields.
EInvoiceValidation::EInvoiceValidation(const TInvoiceIssues& issues, const QString& caption)
    : EInvoiceError(caption + CrLf + IssuesText(issues, true)), FIssues(issues)
{
}

// Tests the form alone, with no check digit. The text is not trimmed, so a NIP with spaces or
// hyphens fails.
bool IsTenDigitNip(const QString& text) { return text.size() == 10 && AllDigits(text); }

// Three digits, then ten ASCII letters or digits in either case: "123abcDEF4567" passes,
// "12a4567890123" fails at index 2.
bool IsValidPaymentId(const QString& text)
{
    if (text.size() != 13)
        return false;
    for (int i = 0; i < 13; ++i) {
        const QChar c = text[i];
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (i < 3 ? !digit : !(digit || letter))
            return false;
    }
    return true;
}

// Case-sensitive, so the callers in CheckHeader convert the code to upper case first.
bool IsFa3CurrencyCode(const QString& code) { return Fa3Currencies().contains(code); }

// Accepts three forms of the ten-character first part: digits whose second and third are not both
// zero, M with nine digits, or three letters with seven digits. The date part runs from 2020, with
// month and day checked by range. A hyphen between the two groups of six hexadecimal digits is
// optional, so the number has 35 or 36 characters. Letters must be upper case, which is why
// callers convert first.
bool MatchesFa3KsefNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}|M\\d{9}|[A-Z]{3}\\d{7})-(20[2-9][0-9]|2[1-9][0-9]{2}|[3-9][0-9]{3})"
        "(0[1-9]|1[0-2])(0[1-9]|[1-2][0-9]|3[0-1])-([0-9A-F]{6})-?([0-9A-F]{6})-([0-9A-F]{2})$"));
    return pattern.match(text).hasMatch();
}

// Stricter than AcceptablePaymentLink: the host needs a dot and a final label of at least two
// letters, and IPKSeF must begin a query parameter. "?aIPKSeF=" with a valid identifier passes the
// coarse test but fails here. After the 13 characters only "&", "#" or the end may follow, so a
// 14th letter or digit is refused.
bool MatchesFa3PaymentLink(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(https?)://([a-zA-Z0-9][a-zA-Z0-9-]*\\.)+[a-zA-Z]{2,}(:[0-9]{1,5})?(/[^\\s?#]*)?\\?([^#\\s]*&)?"
        "IPKSeF=[0-9]{3}[a-zA-Z0-9]{10}(&[^#\\s]*)?(#.*)?$"));
    // The length is tested first, so the pattern never runs over an overlong text.
    return text.size() <= 512 && pattern.match(text).hasMatch();
}

TInvoiceIssue MakeInvoiceIssue(TInvoiceIssueSeverity severity, const QString& field, const QString& message)
{
    // Filled by position, so the order here must follow the members of TInvoiceIssue.
    return TInvoiceIssue{severity, field, message};
}

void AddInvoiceIssue(TInvoiceIssues& issues, TInvoiceIssueSeverity severity, const QString& field,
                     const QString& message)
{
    issues.append(MakeInvoiceIssue(severity, field, message));
}

namespace {

// Where the checks of one invoice report: errors and warnings by field.
struct TChecks {
    // Both callbacks take the field first and the message second. The two are plain strings, so
    // swapped arguments would still compile.
    std::function<void(const QString&, const QString&)> Error;
    std::function<void(const QString&, const QString&)> Warning;
};

// What the lines carry that the annotations must match.
struct TLineMarks {
    // Set from the lines after correction only; lines marked Before don't demand annotations.
    bool Zw = false;
    bool Oo = false;
    bool Annex15 = false;
};

// Covers the seller, the buyer side and the data from before a correction. Presence is tested with
// HasParty before PartyOf reads a party, so a missing seller gives one error and not a row of
// empty-field ones.
void CheckParties(const TInvoice& inv, const TChecks& c)
{
    const auto& error = c.Error;
    [[maybe_unused]] const auto& warning = c.Warning;
    const QString p1 = QStringLiteral("Podmiot1");
    const QString p1k = QStringLiteral("Podmiot1K");
    // Seller and buyer.
    if (inv.HasParty(ipkSeller)) {
        const TInvoiceParty seller = inv.PartyOf(ipkSeller);
        if (!IsTenDigitNip(seller.TaxId))
            error(p1, QStringLiteral("NIP sprzedawcy musi mieć 10 cyfr."));
        if (seller.Name.trimmed().isEmpty())
            error(p1, QStringLiteral("Brak nazwy sprzedawcy."));
        // External invoices are exempt from the seller's address, but not from the NIP and the
        // name.
        if (!inv.External && seller.Address.Line1.trimmed().isEmpty())
            error(p1, QStringLiteral("Brak adresu sprzedawcy - uzupełnij adres w danych firmy."));
    } else {
        error(p1, QStringLiteral("Brak danych sprzedawcy."));
    }
    if (inv.HasParty(ipkBuyer)) {
        QString message;
        // The buyer parties are checked together elsewhere and come back with a single message,
        // reported under Podmiot2.
        if (!ValidateInvoiceParties(inv.BuyerParties(), message))
            error(QStringLiteral("Podmiot2"), message);
    } else {
        error(QStringLiteral("Podmiot2"), QStringLiteral("Brak danych nabywcy."));
    }
    const TInvoicePartyEntries sellersBefore = PartiesOfKind(inv.Parties, ipkSellerBefore);
    if (sellersBefore.size() > 1)
        error(p1k, QStringLiteral("Najwyżej jeden zestaw danych sprzedawcy przed korektą."));
    // Data from before a correction of either side is refused here, and both report under
    // Podmiot1K.
    if (!IsCorrectionKind(inv.Kind) && (inv.HasParty(ipkSellerBefore) || inv.HasParty(ipkBuyerBefore)))
        error(p1k, QStringLiteral("Dane stron przed korektą podaje się tylko na fakturze korygującej."));
    // FA(3) requires the address of the seller before correction.
    for (const auto& entry : sellersBefore)
        if (entry.Party.Address.Line1.trimmed().isEmpty()) {
            error(p1k, QStringLiteral("Dane sprzedawcy przed korektą wymagają adresu."));
            // One message is enough, however many entries lack an address.
            break;
        }
}

// Checks the fields of the invoice as a whole: dates, number, currencies, exchange rate and
// period. With requireNumber false, a draft can be checked before it has a number.
void CheckHeader(const TInvoice& inv, bool requireNumber, const TChecks& c)
{
    const auto& error = c.Error;
    [[maybe_unused]] const auto& warning = c.Warning;
    // Header.
    if (!inv.IssueDate.isValid())
        error(QStringLiteral("P_1"), QStringLiteral("Brak daty wystawienia."));
    // A numbering series is accepted in place of a number, so the error needs both to be missing.
    if (requireNumber && inv.Number.trimmed().isEmpty() && inv.SeriesId == 0)
        error(QStringLiteral("P_2"), QStringLiteral("Brak numeru faktury i serii numeracji."));
    const QString currency = inv.CurrencyCode.trimmed();
    // The length decides first, so a code like "EURO" gets the message about three letters and not
    // a second one about the dictionary. "eur" passes, because the lookup uses upper case.
    if (currency.size() != 3)
        error(QStringLiteral("KodWaluty"), QStringLiteral("Kod waluty musi mieć 3 litery (ISO 4217)."));
    else if (!IsFa3CurrencyCode(currency.toUpper()))
        error(QStringLiteral("KodWaluty"),
              Format(QStringLiteral("Kod waluty \"%s\" nie występuje w słowniku walut struktury FA(3)."), currency));
    // The contract currency matters only when a contract rate is given; with a rate of 0 it isn't
    // looked at.
    if (inv.ContractRate != 0 && !IsFa3CurrencyCode(inv.ContractCurrency.trimmed().toUpper()))
        error(QStringLiteral("WalutaUmowna"),
              Format(QStringLiteral("Waluta umowna \"%s\" nie występuje w słowniku walut struktury FA(3)."),
                     inv.ContractCurrency.trimmed()));
    // Lines with their own rate need none of the invoice.
    const bool everyLineRated = std::all_of(inv.Lines.begin(), inv.Lines.end(), [](const TInvoiceLine& l) {
        return l.ExchangeRate > 0;
    });
    // The error needs all of these at once: a foreign currency, no rate on the invoice, at least
    // one unrated line or no lines, and a VAT total other than zero. Two lines with rates 4.30 and
    // 0 and some tax give the error; with 4.30 on both, or with no tax, it doesn't arise.
    if (inv.IsForeignCurrency() && inv.ExchangeRate <= 0 && !(everyLineRated && !inv.Lines.isEmpty()) &&
        !TInvoiceSummaryArrayHelper::VatTotal(inv.Summary).IsZero())
        error(QStringLiteral("P_14_xW"),
              QStringLiteral("Faktura w walucie obcej z podatkiem wymaga kursu do przeliczenia VAT na złote."));
    // Either end of the period is enough to clash with a sale date, even if the period itself is
    // incomplete.
    if (inv.SaleDate.isValid() && (inv.PeriodFrom.isValid() || inv.PeriodTo.isValid()))
        error(QStringLiteral("P_6"), QStringLiteral("Podaj datę sprzedaży albo okres, którego dotyczy faktura - nie oba."));
    // Unequal validity means exactly one date is given. Past this test both are valid or both
    // missing, so the branch below needs to test only one before comparing them. A period of a
    // single day is allowed.
    if (inv.PeriodFrom.isValid() != inv.PeriodTo.isValid())
        error(QStringLiteral("OkresFa"), QStringLiteral("Okres faktury wymaga daty początkowej i końcowej."));
    else if (inv.PeriodFrom.isValid() && inv.PeriodFrom > inv.PeriodTo)
        error(QStringLiteral("OkresFa"), QStringLiteral("Początek okresu faktury jest późniejszy niż koniec."));
}

// Checks the lines and, in the same pass, gathers the marks that CheckAnnotations later compares
// with the invoice's annotations.
TLineMarks CheckLines(const TInvoice& inv, const TChecks& c)
{
    const auto& error = c.Error;
    [[maybe_unused]] const auto& warning = c.Warning;
    // Lines.
    const QString faWiersz = QStringLiteral("FaWiersz");
    // Advance invoices are left out because CheckAdvances asks them for order lines, and
    // corrections because they may change only the parties' data.
    if (inv.Kind == ikVat || inv.Kind == ikSettlement || inv.Kind == ikSimplified) {
        if (LinesByBeforeFlag(inv.Lines, false).isEmpty())
            error(faWiersz, QStringLiteral("Faktura musi mieć co najmniej jedną pozycję."));
    }
    if (inv.Lines.size() > 10000)
        error(faWiersz, Format(QStringLiteral("Faktura może mieć najwyżej %d pozycji."), 10000));
    // A correction shows a line in its state before and after, told apart by the Before flag;
    // other kinds have no earlier state to show.
    if (!IsCorrectionKind(inv.Kind) && !LinesByBeforeFlag(inv.Lines, true).isEmpty())
        error(QStringLiteral("StanPrzed"),
              QStringLiteral("Pozycje „przed korektą” występują tylko na fakturze korygującej."));
    TLineMarks marks;
    // Earlier line numbers per Before flag, with their counts, so a long invoice stays linear.
    QHash<int, int> seen[2];
    for (const TInvoiceLine& line : inv.Lines) {
        const QString field = Format(QStringLiteral("FaWiersz %d"), line.LineNo);
        if (line.LineNo < 1)
            error(field, QStringLiteral("Numer pozycji musi być większy od zera."));
        const int earlier = seen[line.Before ? 1 : 0].value(line.LineNo);
        // Writes one message for each earlier use: a number used three times gives none, then one,
        // then two, three in all.
        for (int i = 0; i < earlier; ++i)
            error(field, Format(QStringLiteral("Numer pozycji %d powtarza się."), line.LineNo));
        seen[line.Before ? 1 : 0][line.LineNo] = earlier + 1;
        if (line.Name.trimmed().isEmpty())
            error(field, QStringLiteral("Brak nazwy towaru lub usługi."));
        // A margin invoice or an OSS line may hold a rate text outside the list, since
        // VatSummaryCategory places both without looking the rate up. Elsewhere an unlisted rate
        // would make it throw.
        if (inv.Margin == mpNone && line.OssRate == 0 && !IsValidVatRate(line.VatRate))
            error(field, Format(QStringLiteral("Nieprawidłowa stawka VAT: \"%s\"."), line.VatRate));
        if (!line.Gtu.isEmpty() && !IsValidGtuCode(line.Gtu))
            error(field, Format(QStringLiteral("Nieprawidłowe oznaczenie GTU: \"%s\"."), line.Gtu));
        if (!line.ProcedureCode.isEmpty() && !IsValidProcedureCode(line.ProcedureCode))
            error(field, Format(QStringLiteral("Nieprawidłowe oznaczenie procedury: \"%s\"."), line.ProcedureCode));
        // A line from before the correction doesn't ask for an annotation on the new invoice, so
        // its rate and Annex15 are left out of the marks.
        if (!line.Before) {
            marks.Zw = marks.Zw || line.VatRate == QLatin1String("zw");
            marks.Oo = marks.Oo || line.VatRate == QLatin1String("oo");
            marks.Annex15 = marks.Annex15 || line.Annex15;
        }
    }
    return marks;
}

// Works in both directions: a correction must name what it corrects, and other kinds must not
// carry corrected invoices or a correction type.
void CheckCorrections(const TInvoice& inv, const TChecks& c)
{
    const auto& error = c.Error;
    [[maybe_unused]] const auto& warning = c.Warning;
    const QString faWiersz = QStringLiteral("FaWiersz");
    // Corrections.
    const QString daneFaKor = QStringLiteral("DaneFaKorygowanej");
    if (IsCorrectionKind(inv.Kind)) {
        if (inv.Corrected.isEmpty())
            error(daneFaKor, QStringLiteral("Wskaż fakturę korygowaną."));
        // Each reference needs both a number and an issue date; the KSeF number is optional and
        // its form is checked only when given.
        for (const auto& ref : inv.Corrected) {
            if (ref.Number.trimmed().isEmpty() || !ref.IssueDate.isValid())
                error(daneFaKor, QStringLiteral("Faktura korygowana wymaga numeru i daty wystawienia."));
            // The pattern takes capital letters only, so a number typed in lower case is converted
            // before the match. The message quotes it as entered.
            const QString ksef = ref.KsefNumber.trimmed().toUpper();
            if (!ksef.isEmpty() && !MatchesFa3KsefNumber(ksef))
                error(daneFaKor, Format(QStringLiteral("Numer KSeF faktury korygowanej \"%s\" ma niewłaściwą postać."),
                                        ref.KsefNumber.trimmed()));
        }
        // Only a warning, so a missing reason doesn't make HasErrors true.
        if (inv.CorrectionReason.trimmed().isEmpty())
            warning(QStringLiteral("PrzyczynaKorekty"), QStringLiteral("Nie podano przyczyny korekty."));
        // Warns when nothing shows a change: no lines, no party data from before and no
        // CorrectedNumber. Corrections of advances are excepted.
        if (inv.Lines.isEmpty() && !inv.HasParty(ipkSellerBefore) && !inv.HasParty(ipkBuyerBefore) &&
            inv.CorrectedNumber.isEmpty() && !IsAdvanceKind(inv.Kind))
            warning(faWiersz, QStringLiteral("Korekta nie zmienia pozycji ani danych stron."));
    } else {
        if (!inv.Corrected.isEmpty())
            error(daneFaKor, QStringLiteral("Faktury korygowane wskazuje się tylko na fakturze korygującej."));
        if (inv.CorrectionType != ctNone)
            error(QStringLiteral("TypKorekty"), QStringLiteral("Typ korekty podaje się tylko na fakturze korygującej."));
    }
}

// The order lines and the amount are asked of ikAdvance alone, not of its correction. The
// references to advance invoices and the number of partial advances are checked for every kind.
void CheckAdvances(const TInvoice& inv, const TChecks& c)
{
    const auto& error = c.Error;
    [[maybe_unused]] const auto& warning = c.Warning;
    // Advances.
    if (inv.Kind == ikAdvance) {
        if (inv.OrderLines.isEmpty())
            error(QStringLiteral("Zamowienie"), QStringLiteral("Faktura zaliczkowa wymaga pozycji zamówienia lub umowy."));
        // Zero is refused along with negative amounts.
        if (inv.AmountDue.Sign() <= 0)
            error(QStringLiteral("P_15"), QStringLiteral("Podaj kwotę otrzymanej zaliczki."));
    }
    const QString faZal = QStringLiteral("FakturaZaliczkowa");
    // A settlement and its correction must both name at least one advance invoice.
    if ((inv.Kind == ikSettlement || inv.Kind == ikSettlementCorrection) && inv.Advances.isEmpty())
        error(faZal, QStringLiteral("Faktura rozliczająca wymaga wskazania faktur zaliczkowych."));
    for (const auto& ref : inv.Advances) {
        // Either number is enough here, unlike a corrected invoice, which needs its own number and
        // a date.
        if (ref.Number.trimmed().isEmpty() && ref.KsefNumber.trimmed().isEmpty())
            error(faZal, QStringLiteral("Faktura zaliczkowa wymaga numeru albo numeru KSeF."));
        const QString ksef = ref.KsefNumber.trimmed().toUpper();
        if (!ksef.isEmpty() && !MatchesFa3KsefNumber(ksef))
            error(faZal, Format(QStringLiteral("Numer KSeF faktury zaliczkowej \"%s\" ma niewłaściwą postać."),
                                ref.KsefNumber.trimmed()));
    }
    if (inv.AdvancePayments.size() > 31)
        error(QStringLiteral("ZaliczkaCzesciowa"),
              Format(QStringLiteral("Faktura może wykazać najwyżej %d zaliczek częściowych."), 31));
}

// Compares the annotations of the invoice with the marks CheckLines gathered, so it must run after
// it.
void CheckAnnotations(const TInvoice& inv, const TLineMarks& marks, const TChecks& c)
{
    const auto& error = c.Error;
    [[maybe_unused]] const auto& warning = c.Warning;
    // Annotations.
    if (marks.Zw && inv.Exemption == ebNone)
        error(QStringLiteral("P_19"), QStringLiteral("Sprzedaż zwolniona (zw) wymaga podstawy zwolnienia (przepis ustawy, "
                                                     "dyrektywy lub inna podstawa)."));
    // An exemption basis needs its legal text whether or not a line uses "zw".
    if (inv.Exemption != ebNone && inv.ExemptionText.trimmed().isEmpty())
        error(QStringLiteral("P_19"), QStringLiteral("Podaj podstawę prawną zwolnienia."));
    // The reverse of the first check, and only a warning. It also appears on a correction whose
    // "zw" lines all carry the Before flag, as those set no mark.
    if (inv.Exemption != ebNone && !marks.Zw)
        warning(QStringLiteral("P_19"), QStringLiteral("Wskazano podstawę zwolnienia, ale żadna pozycja nie ma stawki zw."));
    // Goes one way: a line with "oo" needs ReverseCharge, but ReverseCharge without such a line is
    // not reported.
    if (marks.Oo && !inv.ReverseCharge)
        error(QStringLiteral("P_18"),
              QStringLiteral("Pozycja z odwrotnym obciążeniem (oo) wymaga adnotacji „odwrotne obciążenie”."));
    if (marks.Annex15 && !inv.SplitPayment) {
        // The limit is in zlotys, so a foreign amount is converted first: 4,000 at a rate of 4.00
        // is 16,000 and needs the annotation. The comparison is strict, so exactly 15,000 does
        // not.
        const Money pln = inv.IsForeignCurrency() ? inv.AmountDue * inv.ExchangeRate : inv.AmountDue;
        if (pln > Money::FromInt(15000))
            error(QStringLiteral("P_18A"), QStringLiteral("Faktura na towary lub usługi z załącznika 15 powyżej 15 000 zł "
                                                          "wymaga adnotacji „mechanizm podzielonej płatności”."));
    }
    if (inv.NewVehiclesFlag && inv.NewVehicles.isEmpty())
        error(QStringLiteral("NowySrodekTransportu"), QStringLiteral("Dostawa nowych środków transportu wymaga danych pojazdów."));
    // Runs even when NewVehiclesFlag is off, and stops at the first vehicle without a line number
    // so that the message appears once.
    for (const auto& vehicle : inv.NewVehicles)
        if (vehicle.LineNo < 1) {
            error(QStringLiteral("NowySrodekTransportu"),
                  QStringLiteral("Nowy środek transportu musi wskazywać numer pozycji faktury (od 1)."));
            break;
        }
}

// Checks that the payment details fit the status and form chosen, and that the payment identifier
// and link have the form required.
void CheckPayment(const TInvoice& inv, const TChecks& c)
{
    const auto& error = c.Error;
    [[maybe_unused]] const auto& warning = c.Warning;
    // Payment.
    if (inv.PaymentStatus == psPaid && !inv.PaymentDate.isValid() && inv.Payments.isEmpty())
        error(QStringLiteral("DataZaplaty"), QStringLiteral("Podaj datę zapłaty."));
    // A partial payment needs entries in Payments, while a full one may give PaymentDate instead.
    if (inv.PaymentStatus == psPartiallyPaid && inv.Payments.isEmpty())
        error(QStringLiteral("ZaplataCzesciowa"), QStringLiteral("Podaj kwoty i daty zapłat częściowych."));
    // Only a transfer needs an account, and external invoices are excepted.
    if (inv.PaymentForm == pfTransfer && !inv.External && !HasMainBankAccount(inv.BankAccounts))
        error(QStringLiteral("RachunekBankowy"),
              QStringLiteral("Płatność przelewem wymaga rachunku bankowego sprzedawcy - wybierz rachunek firmy "
                             "(rachunki firmy dodaje się w module Przelewy)."));
    // The identifier may be left out. It isn't trimmed, so a stray space makes it 14 characters
    // and is refused.
    if (!inv.Ipksef.isEmpty() && !IsValidPaymentId(inv.Ipksef))
        error(QStringLiteral("IPKSeF"), QStringLiteral("Identyfikator płatności KSeF ma 13 znaków: 3 cyfry i 10 liter lub cyfr."));
    if (!inv.PaymentLink.isEmpty()) {
        // The coarse test comes first and the full pattern is tried only when it passes, so a link
        // gets at most one of the two messages here.
        if (!AcceptablePaymentLink(inv.PaymentLink))
            error(QStringLiteral("LinkDoPlatnosci"), QStringLiteral("Link do płatności musi być adresem http(s) z parametrem "
                                                                    "IPKSeF (identyfikator płatności KSeF)."));
        else if (!MatchesFa3PaymentLink(inv.PaymentLink))
            error(QStringLiteral("LinkDoPlatnosci"),
                  QStringLiteral("Link do płatności nie ma postaci wymaganej przez strukturę FA(3) (adres serwera, "
                                 "parametr IPKSeF w części zapytania, najwyżej 512 znaków)."));
    }
    // Without a date a term must describe itself in full: 14, "dni" and a starting event pass, but
    // leaving out any of the three gives an error. Each incomplete term adds its own message.
    for (const auto& term : inv.PaymentTerms)
        if (!term.DueDate.isValid() &&
            !(term.Quantity != 0 && !term.UnitName.trimmed().isEmpty() && !term.StartEvent.trimmed().isEmpty()))
            error(QStringLiteral("TerminPlatnosci"), QStringLiteral("Termin płatności wymaga daty albo opisu (ilość, "
                                                                    "jednostka, zdarzenie początkowe)."));
}

} // namespace

// Returns every finding and doesn't throw for an invalid invoice; the caller decides with
// HasErrors. The order of the calls below is the order of the messages the user reads.
TInvoiceIssues ValidateInvoice(const TInvoice& source, bool requireNumber)
{
    // The checks read a copy, so the caller's invoice is left as it was.
    const TInvoice inv = source;
    TInvoiceIssues issues;
    // Both callbacks hold a reference to the local list, so c must not be kept beyond this call.
    const TChecks c{[&](const QString& field, const QString& message) { AddInvoiceIssue(issues, iisError, field, message); },
                    [&](const QString& field, const QString& message) {
                        AddInvoiceIssue(issues, iisWarning, field, message);
                    }};
    const auto& error = c.Error;
    CheckParties(inv, c);
    CheckHeader(inv, requireNumber, c);
    // The marks must be ready before CheckAnnotations, which can't tell from the invoice header
    // which rates the lines use.
    const TLineMarks marks = CheckLines(inv, c);
    CheckCorrections(inv, c);
    CheckAdvances(inv, c);
    CheckAnnotations(inv, marks, c);
    CheckPayment(inv, c);

    // Every text the file carries: characters XML allows, lengths and patterns of the schema.
    CheckInvoiceTexts(inv, issues);

    // Registry numbers of the footer, as FA(3) writes them.
    if (!inv.Krs.trimmed().isEmpty() && !(inv.Krs.trimmed().size() == 10 && AllDigits(inv.Krs.trimmed())))
        error(QStringLiteral("KRS"), QStringLiteral("Numer KRS musi mieć 10 cyfr."));
    // An empty REGON is allowed; otherwise the trimmed text must be 9 or 14 ASCII digits. The
    // length test also keeps AllDigits from accepting an empty text.
    const QString regon = inv.Regon.trimmed();
    if (!regon.isEmpty() && !((regon.size() == 9 || regon.size() == 14) && AllDigits(regon)))
        error(QStringLiteral("REGON"), QStringLiteral("Numer REGON musi mieć 9 albo 14 cyfr."));
    return issues;
}

} // namespace vendaro
