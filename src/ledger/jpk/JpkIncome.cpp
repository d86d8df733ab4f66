// The JPK_PKPIR(3) and JPK_EWP(4) file text. The layout is fixed byte for
// byte (CR LF after every line, two blanks per level), so the file is written
// by a small writer of this unit and not by QXmlStreamWriter.
#include "ledger/jpk/JpkIncome.h"

#include "base/Format.h"
#include "core/TemplateRepository.h"
#include "tax/jpkvat/JpkFileText.h"
#include "tax/jpkvat/JpkVat.h"
#include "tax/jpkvat/JpkVatSchemas.h"
#include "tax/vatregister/VatRegisterTypes.h"

namespace vendaro {

namespace {

using namespace Qt::StringLiterals;

// Decodes the literal as UTF-8. The messages here hold Polish letters that take two bytes each,
// and a Latin-1 conversion would turn every such letter into two wrong characters.
QString S(const char* text) { return QString::fromUtf8(text); }

// Raw holds the percent times 10,000, so 12.5% is 125000 and 3% is 30000. Rates are matched on
// this integer, with no rounding or tolerance. Text is plain ASCII with a decimal point, ready for
// the file whatever the language of the station.
struct TListedRate {
    std::int64_t Raw; // Money raw value of the percent
    const char* Text;
};
// The rates of the JPK_EWP(4) list in the form's order.
constexpr TListedRate kListedRates[] = {{170000, "17"}, {150000, "15"}, {140000, "14"},
                                        {125000, "12.5"}, {120000, "12"}, {100000, "10"},
                                        {85000, "8.5"},  {55000, "5.5"},  {30000, "3"}};

// Check refuses a rate with an amount when this is false. JpkIncomeRateText searches the same
// table, so a rate accepted here also has a text for K_9. The match is exact: 8.5 (85000) is
// found, 8.51 (85100) is not.
bool IsListedRate(Money rate)
{
    for (const TListedRate& r : kListedRates)
        if (r.Raw == rate.Raw())
            return true;
    return false;
}

// A control character (U+0000..U+001F) cannot stand in the file as it is:
// every one is written as a blank.
inline bool IsControlChar(char16_t c) { return c < 0x20; }

// Element text: "&", "<", ">" and the quotation mark as entities, the
// apostrophe as it is, control characters as blanks.
constexpr TJpkEscapes kIncomeEscapes = [] {
    TJpkEscapes e{};
    // The range takes in tab, CR and LF, so a line break inside a description cannot add a line to
    // the fixed layout.
    for (char16_t c = 0; c < 0x20; ++c)
        e[c] = u" ";
    e[u'&'] = u"&amp;";
    e[u'<'] = u"&lt;";
    e[u'>'] = u"&gt;";
    e[u'"'] = u"&quot;";
    return e;
}();

// The writer of the income JPK text; private to this file.
class TJpkIncomeXmlWriter : public TJpkLineWriter {
public:
    explicit TJpkIncomeXmlWriter(qsizetype expectedSize) : TJpkLineWriter(kIncomeEscapes, expectedSize) {}
};

// A contractor's tax id split into a country code and a number.
struct TContractorId {
    QString Country;
    QString Number;
};

// Blanks and hyphens go first, then the letters are raised, and only then is the prefix looked
// for: "pl 123-456-78-90" becomes "PL1234567890" and splits into "PL" and "1234567890". Without
// two leading letters the country stays empty and the whole id is the number.
TContractorId SplitContractorId(const QString& taxId)
{
    QString id;
    id.reserve(taxId.size());
    // The comparison with 0x20 drops control characters and the plain blank; isSpace also drops
    // the blanks beyond ASCII, such as the no-break space of pasted text.
    for (QChar c : taxId)
        if (c.unicode() > 0x20 && c != u'-' && !c.isSpace())
            id += c;
    // Unicode's own casing, the same on every station whatever its language.
    id = id.toUpper();
    // Only A to Z count as a country code; QChar::isLetter would also accept letters such as "Ł".
    const auto isLatin = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    // Three characters are the least that leave a number after the prefix, so a country never
    // comes back without one; a bare "PL" is returned as the number. The size test must stay
    // first, as it also guards the two index reads.
    if (id.size() >= 3 && isLatin(id[0]) && isLatin(id[1]))
        return {id.left(2), id.mid(2)};
    return {QString(), id};
}

bool IsKsefNumber(const QString& text) { return IsKsefNumberText(text.trimmed()); }

// K_3A of JPK_PKPIR and K_4 of JPK_EWP: the document number, else the KSeF number, else "brak".
QString DocumentNumberText(const TLedgerEntry& e)
{
    // The inner call supplies the fallback of the outer one, so a document number made of blanks
    // gives way to the KSeF number, and "brak" is reached only when both are empty.
    return JpkIncomeText(e.DocumentNo, JpkIncomeText(e.KsefNumber, S("brak")));
}

// Writes one file in a single pass: header, subject, then the rows of the book or of the revenue
// record, closed by a control element. It tests nothing that Check has already refused, such as a
// missing birth date or an unlisted rate, so Check must come first, as it does in Build.
class TJpkIncomeFileWriter {
public:
    // The expected size grows with the entries: 100 of them give 4096 + 90,000 = 94,096.
    explicit TJpkIncomeFileWriter(const TJpkIncomeRequest& request)
        : FRequest(request), FWriter(4096 + request.Entries.size() * 900)
    {
    }

    QString Write()
    {
        // The declaration promises UTF-8 while the result is a QString, so whoever stores the text
        // has to encode it that way.
        FWriter.Line(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        // Two prefixes are declared because a natural person's identity is written in etd elements
        // and all the rest in tns. The attributes are passed as finished text, quotation marks
        // included.
        FWriter.Open(u"tns:JPK", u"xmlns:etd=\"http://"_s + QString::fromLatin1(TemplateRepositoryHost) +
                                     u"/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/\" xmlns:tns=\""_s +
                                     FRequest.Namespace() + u'"');
        WriteHeader();
        WriteSubject();
        // Any kind other than lkBook is written as the revenue record. FormCode, SystemCode and
        // Namespace make the same test, which keeps the header and the namespace in step with the
        // rows.
        if (FRequest.Kind == lkBook)
            WriteBook();
        else
            WriteRevenueRecord();
        FWriter.Close(u"tns:JPK");
        return FWriter.Take();
    }

private:
    void Amount(QStringView name, Money amount) { FWriter.Element(name, FormatJpkAmount(amount)); }

    // For optional columns: zero leaves the element out, while a negative amount, such as a
    // correction, is still written.
    void AmountIfAny(QStringView name, Money amount)
    {
        if (!amount.IsZero())
            Amount(name, amount);
    }

    // The control element: the rows written and the sum of their revenue.
    void Control(QStringView name, int rows, Money revenue)
    {
        FWriter.Open(name);
        FWriter.Element(u"tns:LiczbaWierszy", rows);
        Amount(u"tns:SumaPrzychodow", revenue);
        FWriter.Close(name);
    }

    void WriteHeader()
    {
        const bool book = FRequest.Kind == lkBook;
        FWriter.Open(u"tns:Naglowek");
        FWriter.Element(u"tns:KodFormularza", FRequest.FormCode(),
                        u"kodSystemowy=\""_s + FRequest.SystemCode() + u"\" wersjaSchemy=\"1-0\""_s);
        // The variant has to agree with the number in brackets in SystemCode.
        FWriter.Element(u"tns:WariantFormularza", book ? u"3" : u"4");
        FWriter.Element(u"tns:CelZlozenia", int(FRequest.Purpose));
        FWriter.Element(u"tns:DataWytworzeniaJPK", FormatJpkMoment(FRequest.CreatedAt));
        FWriter.Element(u"tns:DataOd", FormatJpkDate(FRequest.DateFrom));
        FWriter.Element(u"tns:DataDo", FormatJpkDate(FRequest.DateTo));
        FWriter.Element(u"tns:KodUrzedu", FRequest.TaxOfficeCode);
        FWriter.Close(u"tns:Naglowek");
    }

    void WriteSubject()
    {
        const TJpkIncomeTaxpayer& t = FRequest.Taxpayer;
        FWriter.Open(u"tns:Podmiot1", u"rola=\"Podatnik\"");
        // Kept in a variable because the same element is closed only after the contact data, which
        // both kinds of taxpayer share.
        const QStringView holder = t.IsCompany ? u"tns:OsobaNiefizyczna" : u"tns:OsobaFizyczna";
        FWriter.Open(holder);
        if (t.IsCompany) {
            FWriter.Element(u"tns:NIP", t.Nip);
            // The name has a tighter limit than the 256 characters JpkIncomeText allows, hence the
            // second cut.
            FWriter.Element(u"tns:PelnaNazwa", JpkIncomeText(t.FullName, S("brak")).left(240));
        } else {
            FWriter.Element(u"etd:NIP", t.Nip);
            // No fallback is given for the names or the birth date: Check has refused a person
            // without them.
            FWriter.Element(u"etd:ImiePierwsze", t.FirstName.trimmed());
            FWriter.Element(u"etd:Nazwisko", t.LastName.trimmed());
            FWriter.Element(u"etd:DataUrodzenia", FormatJpkDate(t.BirthDate));
        }
        // indexOf gives -1 without an "@" and 0 when it comes first; in both cases the optional
        // element is left out.
        if (t.Email.indexOf(u'@') >= 1)
            FWriter.Element(u"tns:Email", t.Email.trimmed());
        const QString phone = t.Phone.trimmed().left(16);
        if (!phone.isEmpty())
            FWriter.Element(u"tns:Telefon", phone);
        FWriter.Close(holder);
        FWriter.Close(u"tns:Podmiot1");
    }

    // The element names come from the caller because the forms number these columns differently:
    // K_4A and K_4B in the book, K_6 and K_7 in the revenue record. Without a number nothing is
    // written, and without a country only the number.
    void Contractor(const TLedgerEntry& e, QStringView countryName, QStringView numberName)
    {
        const TContractorId id = SplitContractorId(e.ContractorTaxId);
        if (id.Number.isEmpty())
            return;
        if (!id.Country.isEmpty())
            FWriter.Element(countryName, id.Country);
        FWriter.Element(numberName, id.Number);
    }

    // The four totals at the top come from the request's Income, filled by the caller, and are
    // written even when zero. They are not summed from the rows below; only the control element
    // is.
    void WriteBook()
    {
        const TLedgerIncome& income = FRequest.Income;
        FWriter.Open(u"tns:PKPIRInfo");
        Amount(u"tns:P_1", income.OpeningInventory);
        Amount(u"tns:P_2", income.ClosingInventory);
        Amount(u"tns:P_3", income.Costs());
        Amount(u"tns:P_4", income.Income());
        FWriter.Close(u"tns:PKPIRInfo");
        for (const TJpkIncomeInventory& inventory : FRequest.Inventories) {
            FWriter.Open(u"tns:PKPIRSpis");
            FWriter.Element(u"tns:P_5A", FormatJpkDate(inventory.Date));
            Amount(u"tns:P_5B", inventory.Value);
            FWriter.Close(u"tns:PKPIRSpis");
        }
        int rows = 0;
        Money revenue;
        for (const TLedgerEntry& e : FRequest.Entries) {
            // Skipped before the counter and the sum, so that the control element describes
            // exactly the rows written. Check counts the book's rows by the same test.
            if (e.IsEmptyEntry())
                continue;
            ++rows;
            revenue += e.Revenue();
            FWriter.Open(u"tns:PKPIRWiersz");
            FWriter.Element(u"tns:K_1", e.OrdinalNo);
            FWriter.Element(u"tns:K_2", FormatJpkDate(e.EventDate));
            FWriter.Element(u"tns:K_3A", DocumentNumberText(e));
            if (IsKsefNumber(e.KsefNumber))
                FWriter.Element(u"tns:K_3B", e.KsefNumber.trimmed());
            Contractor(e, u"tns:K_4A", u"tns:K_4B");
            FWriter.Element(u"tns:K_5A", JpkIncomeText(e.ContractorName, S("brak")));
            FWriter.Element(u"tns:K_5B", JpkIncomeText(e.ContractorAddress, S("brak")));
            FWriter.Element(u"tns:K_6", JpkIncomeText(e.Description, S("brak")));
            AmountIfAny(u"tns:K_7", e.SalesRevenue);
            AmountIfAny(u"tns:K_8", e.OtherRevenue);
            AmountIfAny(u"tns:K_9", e.Revenue());
            AmountIfAny(u"tns:K_10", e.GoodsPurchase);
            AmountIfAny(u"tns:K_11", e.IncidentalCosts);
            AmountIfAny(u"tns:K_12", e.Salaries);
            AmountIfAny(u"tns:K_13", e.OtherCosts);
            AmountIfAny(u"tns:K_14", e.Expenses());
            AmountIfAny(u"tns:K_15", e.FreeAmount);
            // The description and the amount go together: an amount without a description gets
            // "brak", and a description without an amount is not written.
            if (!e.ResearchAmount.IsZero()) {
                FWriter.Element(u"tns:K_16A", JpkIncomeText(e.ResearchDescription, S("brak")));
                Amount(u"tns:K_16B", e.ResearchAmount);
            }
            QString remarks = e.Notes.trimmed();
            const QString freeText = e.FreeText.trimmed();
            // The free text explains the amount in K_15, so it is used only when there is one. It
            // goes before the notes: "leasing" and "rata 3" give "leasing rata 3", and the outer
            // trim removes the joining blank when there are no notes.
            if (!e.FreeAmount.IsZero() && !freeText.isEmpty())
                remarks = (freeText + u' ' + remarks).trimmed();
            if (!remarks.isEmpty())
                FWriter.Element(u"tns:K_17", JpkIncomeText(remarks, S("brak")));
            FWriter.Close(u"tns:PKPIRWiersz");
        }
        Control(u"tns:PKPIRCtrl", rows, revenue);
    }

    // Writes one row for each rate of an entry, not one for each entry: sales at 8.5% and 3% in
    // one document give two rows with the same K_1 to K_7. The row count and the revenue sum
    // follow the rows, so this entry adds two to the count.
    void WriteRevenueRecord()
    {
        int rows = 0;
        Money revenue;
        for (const TLedgerEntry& e : FRequest.Entries) {
            const TLedgerRateAmountArray rates = TLedgerRateAmountArrayHelper::Normalized(e.Rates);
            if (rates.isEmpty())
                continue;
            // An entry without a valid entry date shows its event date in K_2 as well. These texts
            // are worked out once, since every rate row repeats them.
            const QString entryDate = FormatJpkDate(e.EntryDate.isValid() ? e.EntryDate : e.EventDate);
            const QString eventDate = FormatJpkDate(e.EventDate);
            const QString number = DocumentNumberText(e);
            const bool ksef = IsKsefNumber(e.KsefNumber);
            const QString notes = e.Notes.trimmed();
            for (const TLedgerRateAmount& rate : rates) {
                ++rows;
                revenue += rate.Amount;
                FWriter.Open(u"tns:EWPWiersz");
                FWriter.Element(u"tns:K_1", e.OrdinalNo);
                FWriter.Element(u"tns:K_2", entryDate);
                FWriter.Element(u"tns:K_3", eventDate);
                FWriter.Element(u"tns:K_4", number);
                if (ksef)
                    FWriter.Element(u"tns:K_5", e.KsefNumber.trimmed());
                Contractor(e, u"tns:K_6", u"tns:K_7");
                Amount(u"tns:K_8", rate.Amount);
                FWriter.Element(u"tns:K_9", JpkIncomeRateText(rate.Rate));
                if (!notes.isEmpty())
                    FWriter.Element(u"tns:K_10", JpkIncomeText(notes, S("brak")));
                FWriter.Close(u"tns:EWPWiersz");
            }
        }
        Control(u"tns:EWPCtrl", rows, revenue);
    }

    // A reference, not a copy: the request must outlive the writer.
    const TJpkIncomeRequest& FRequest;
    TJpkIncomeXmlWriter FWriter;
};

} // namespace

QString JpkIncomePurposeCaption(TJpkIncomePurpose purpose)
{
    switch (purpose) {
    case jipFirst: return S("złożenie po raz pierwszy");
    case jipCorrection: return S("korekta");
    default: return S("na żądanie organu");
    }
}

QString TJpkIncomeRequest::FormCode() const
{
    return Kind == lkBook ? QStringLiteral("JPK_PKPIR") : QStringLiteral("JPK_EWP");
}

QString TJpkIncomeRequest::SystemCode() const
{
    return Kind == lkBook ? QStringLiteral("JPK_PKPIR (3)") : QStringLiteral("JPK_EWP (4)");
}

QString TJpkIncomeRequest::Namespace() const
{
    return Kind == lkBook ? QStringLiteral("http://jpk.mf.gov.pl/wzor/2024/10/30/10302/")
                          : QStringLiteral("http://jpk.mf.gov.pl/wzor/2024/10/30/10301/");
}

QStringList JpkIncomeSchemaPaths(TLedgerKind kind)
{
    return {kind == lkBook ? QStringLiteral("jpk/Schemat_JPK_PKPIR(3)_v1-0.xsd") : QStringLiteral("jpk/Schemat_JPK_EWP(4)_v1-0.xsd"),
            QStringLiteral("common/StrukturyDanych_v10-0E.xsd"), QStringLiteral("common/ElementarneTypyDanych_v10-0E.xsd"),
            QStringLiteral("common/KodyKrajow_v10-0E.xsd"), QStringLiteral("common/KodyUrzedowSkarbowych_v8-0E.xsd")};
}

void RegisterJpkIncomeSchemas()
{
    for (TLedgerKind kind : {lkBook, lkRevenueRecord}) {
        // Only Kind is set, as the form and system codes depend on nothing else. Taking them from
        // the request keeps the registered codes equal to those written in the file.
        TJpkIncomeRequest form;
        form.Kind = kind;
        // Both forms apply to periods from 1 January 2026.
        RegisterJpkSchemaSet(JpkIncomeSchemaPaths(kind), form.FormCode(), form.SystemCode(), QDate(2026, 1, 1), QDate());
    }
}

QString JpkIncomeRateText(Money rate)
{
    for (const TListedRate& r : kListedRates)
        if (r.Raw == rate.Raw())
            return QString::fromLatin1(r.Text);
    return {};
}

// Control characters become blanks first so that the trimming and folding also catch them: "
// Faktura\r\n12 " gives "Faktura 12".
QString JpkIncomeText(const QString& text, const QString& fallback)
{
    QString t = text;
    for (QChar& c : t)
        if (IsControlChar(c.unicode()))
            c = u' ';
    t = t.trimmed();
    // One replace only halves a run of blanks (four become two), so it repeats until no pair is
    // left.
    while (t.contains(u"  "))
        t.replace(u"  "_s, u" "_s);
    if (t.isEmpty())
        t = fallback;
    // The cut comes last, so blanks that are folded away do not use up the limit. It applies to
    // the fallback too, which is otherwise returned as given.
    return t.left(256);
}

// Stops at the first refusal, going from the period through the tax office and the taxpayer to the
// entries, so the user mends one thing at a time.
QString TJpkIncomeBuilder::Check(const TJpkIncomeRequest& r)
{
    const TJpkIncomeTaxpayer& t = r.Taxpayer;
    if (!r.DateFrom.isValid() || !r.DateTo.isValid() || r.DateFrom > r.DateTo)
        return S("Podaj okres pliku (data początkowa nie późniejsza niż końcowa).");
    // Testing the start is enough, as the end was just shown not to be earlier. The limit matches
    // the day from which RegisterJpkIncomeSchemas registers both schemas.
    if (r.DateFrom.year() < 2026)
        return Format("%s obowiązuje od 1 stycznia 2026 r. - okres pliku zaczyna się wcześniej.", r.SystemCode());
    if (!HasExactDigits(r.TaxOfficeCode, 4))
        return t.IsCompany ? S("Wpisz kod urzędu skarbowego spółki (4 cyfry) w ustawieniach VAT firmy.")
                           : S("Wpisz kod urzędu skarbowego podatnika (4 cyfry) w danych właściciela.");
    if (!HasExactDigits(t.Nip, 10))
        return t.IsCompany ? S("Spółka nie ma NIP (10 cyfr) - uzupełnij dane firmy.")
                           : S("Podatnik nie ma NIP (10 cyfr) - uzupełnij dane właściciela.");
    if (t.IsCompany) {
        if (t.FullName.trimmed().isEmpty())
            return S("Podaj pełną nazwę spółki w danych firmy.");
    } else if (t.FirstName.trimmed().isEmpty() || t.LastName.trimmed().isEmpty()) {
        return S("Podaj imię i nazwisko podatnika.");
    } else if (!t.BirthDate.isValid()) {
        return S("Podaj datę urodzenia podatnika (wymagana w JPK) - w danych właściciela.");
    }
    int rows = 0;
    for (const TLedgerEntry& e : r.Entries) {
        if (r.Kind == lkRevenueRecord) {
            for (const TLedgerRateAmount& rate : e.Rates) {
                // A zero amount is passed over before its rate is looked at, so an unlisted rate
                // without money does not block the file.
                if (rate.Amount.IsZero())
                    continue;
                if (!IsListedRate(rate.Rate))
                    return Format("Zapis %d (%s): stawka %s nie występuje w słowniku stawek JPK_EWP(4) - zmień "
                                  "stawkę zapisu.",
                                  e.OrdinalNo, e.DocumentRef(), FormatRatePercent(rate.Rate));
                ++rows;
            }
        } else if (!e.IsEmptyEntry()) {
            ++rows;
        }
        // The ordinal number becomes K_1. An empty entry may lack one.
        if (e.OrdinalNo <= 0 && !e.IsEmptyEntry())
            return Format("Zapis %s nie ma liczby porządkowej - zaksięguj miesiąc.", e.DocumentRef());
    }
    // The counter serves only this test; the writer counts its own rows for the control element.
    if (rows == 0)
        return Format("W okresie nie ma zapisów z kwotami - %s wymaga co najmniej jednego wiersza.", r.FormCode());
    return {};
}

// Runs Check itself, so a caller that skipped it still gets the refusal, as an exception raised
// before any text is written.
QString TJpkIncomeBuilder::Build(const TJpkIncomeRequest& request)
{
    const QString problem = Check(request);
    if (!problem.isEmpty())
        throw EJpkIncomeError(problem);
    return TJpkIncomeFileWriter(request).Write();
}

// Does not run Check: the tax id and dates go into the name as the request holds them.
QString TJpkIncomeBuilder::FileName(const TJpkIncomeRequest& r)
{
    return FormatInvariant("%s_%s_%s_%s.xml", r.FormCode(), r.Taxpayer.Nip, FormatJpkDate(r.DateFrom),
                           FormatJpkDate(r.DateTo));
}

} // namespace vendaro
