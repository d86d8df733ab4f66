// The text of a JPK_V7M or JPK_V7K file. The layout is fixed byte for byte
// (CR LF, two blanks per level, never a self-closing tag), which is why the
// file is written by a small writer of its own and not by QXmlStreamWriter.
#include "tax/jpkvat/JpkVat.h"

#include "tax/jpkvat/JpkFileText.h"

#include <QStringBuilder>
#include <vector>

namespace vendaro {

namespace {

using namespace Qt::StringLiterals;

// Element text: the five entities, tab, LF and CR as one blank each, the
// other control characters left out, everything else unchanged.
constexpr TJpkEscapes kVatEscapes = [] {
    TJpkEscapes e{};
    for (char16_t c = 0; c < 0x20; ++c)
        e[c] = u"";
    // Must come after the loop, which has just set these three to empty text. In the other order a
    // tab or line break would vanish and the words on both sides of it would run together.
    e[u'\t'] = e[u'\n'] = e[u'\r'] = u" ";
    e[u'"'] = u"&quot;";
    e[u'&'] = u"&amp;";
    e[u'\''] = u"&apos;";
    e[u'<'] = u"&lt;";
    e[u'>'] = u"&gt;";
    return e;
}();

// The writer of the JPK_VAT text; private to this file.
class TJpkXmlWriter : public TJpkLineWriter {
public:
    explicit TJpkXmlWriter(qsizetype expectedSize) : TJpkLineWriter(kVatEscapes, expectedSize) {}
};

// The text of an amount in two decimals, written into the caller's buffer.
struct TAmountText {
    // An int64 has at most 19 digits, so with the point and the sign no more than 21 of the 32
    // places are used.
    char16_t Buffer[32];
    // Looks into Buffer of this same object, so it is valid only while the object lives; a copy
    // would still point at the buffer of the original.
    QStringView Text;

    explicit TAmountText(Money amount)
    {
        constexpr std::int64_t perGrosz = Money::Scale / 100;
        // Register amounts come in whole grosze; only a finer fraction needs the rounding.
        const std::int64_t grosze =
            (amount.Raw() % perGrosz == 0 ? amount : RoundToGrosz(amount)).Raw() / perGrosz;
        char16_t* end = Buffer + 32;
        char16_t* p = end;
        // Negated as unsigned, because the smallest int64 has no positive counterpart and a signed
        // negation would overflow. The digits are then written from the end of the buffer
        // backwards: -5 grosze gives 5, 0, the point, 0 and the sign, read as "-0.05".
        std::uint64_t v = grosze < 0 ? std::uint64_t(0) - std::uint64_t(grosze) : std::uint64_t(grosze);
        *--p = char16_t(u'0' + v % 10);
        v /= 10;
        *--p = char16_t(u'0' + v % 10);
        v /= 10;
        *--p = u'.';
        // Runs at least once, so an amount below one zloty keeps its leading zero ("0.05", not
        // ".05").
        do {
            *--p = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (grosze < 0)
            *--p = u'-';
        Text = QStringView(p, end - p);
    }
};

// A date "yyyy-mm-dd" written into the caller's buffer.
struct TDateText {
    char16_t Buffer[10];
    QStringView Text;

    explicit TDateText(const QDate& date)
    {
        // An invalid date leaves Text empty and Buffer unset; only Text may be read from outside.
        if (!date.isValid())
            return;
        int y = 0;
        int m = 0;
        int d = 0;
        date.getDate(&y, &m, &d);
        // The -1 entries mark the places of the hyphens. 5 March 2026 gives 2, 0, 2, 6, -1, 0, 3,
        // -1, 0, 5, thus "2026-03-05"; month and day get their leading zero without any padding
        // step.
        const int digits[] = {y / 1000 % 10, y / 100 % 10, y / 10 % 10, y % 10, -1, m / 10, m % 10, -1, d / 10, d % 10};
        for (int i = 0; i < 10; ++i)
            Buffer[i] = digits[i] < 0 ? u'-' : char16_t(u'0' + digits[i]);
        Text = QStringView(Buffer, 10);
    }
};

// Element names that depend on a field or a number, made once.
struct TNames {
    std::array<QString, JpkFieldCount> RowField;        // "tns:K_19"
    std::array<QString, JpkFieldCount> DeclarationField; // "tns:P_19"
    std::array<QString, 14> Gtu;                         // "tns:GTU_01" at 1
    std::array<QString, JpkProcedureCount> Procedure;
    std::array<QString, 4> KsefMarker;
    std::array<QString, JpkVatRefundTermCount> RefundTerm;
    std::array<QString, JpkVatDeclarationFlagCount> Flag;

    // Each array is indexed by the ordinal of its enumeration, so the writer can look a name up
    // directly. The names carry the "tns:" prefix already and must not be prefixed again by the
    // caller.
    TNames()
    {
        for (int i = 0; i < JpkFieldCount; ++i) {
            const QString name = JpkFieldName(TJpkField(i));
            RowField[std::size_t(i)] = u"tns:"_s + name;
            // Drops the two leading characters of the register name, so "K_19" becomes "P_19" and
            // both arrays share one index.
            DeclarationField[std::size_t(i)] = u"tns:P_"_s + name.mid(2);
        }
        // Starts at 1 so that the index is the GTU number itself; slot 0 stays empty and is not
        // read by SalesRow.
        for (int g = 1; g <= 13; ++g)
            Gtu[std::size_t(g)] = u"tns:GTU_"_s + QString::number(g).rightJustified(2, u'0');
        for (int p = 0; p < JpkProcedureCount; ++p)
            Procedure[std::size_t(p)] = u"tns:"_s + JpkProcedureElement(TJpkProcedure(p));
        for (int m = 0; m < 4; ++m)
            KsefMarker[std::size_t(m)] = u"tns:"_s + JpkKsefMarkerElement(TJpkKsefMarker(m));
        for (int t = 0; t < JpkVatRefundTermCount; ++t)
            RefundTerm[std::size_t(t)] = u"tns:"_s + JpkVatRefundTermField(TJpkVatRefundTerm(t));
        for (int f = 0; f < JpkVatDeclarationFlagCount; ++f)
            Flag[std::size_t(f)] = u"tns:"_s + JpkVatFlagField(TJpkVatDeclarationFlag(f));
    }
};

const TNames& Names()
{
    // Built on the first call and kept until the program ends, so the reference each file writer
    // holds stays valid. The language makes this first initialisation safe between threads.
    static const TNames names;
    return names;
}

// Writes one file from a request that has already passed Validate; it makes no checks of its own.
// It keeps references to the request and the declaration, so both must outlive it, which Build
// ensures by using the writer within a single expression.
class TJpkVatFileWriter {
public:
    // The expected size grows with the number of entries: 100 of them give 4096 + 102400 = 106496.
    TJpkVatFileWriter(const TJpkVatRequest& request, const std::optional<TJpkVatDeclaration>& declaration)
        : FRequest(request), FDeclaration(declaration), FVersion(request.SchemaVersion()), FNames(Names()),
          FWriter(4096 + request.Entries.size() * 1024)
    {
    }

    // The sections go out in the order in which they must stand in the file. The declaration is
    // left out when the optional is empty, that is, when Validate computed none for this month;
    // the register part is written in either case.
    QString Write()
    {
        const QString attributes = u"xmlns:etd=\""_s + JpkVatTypesNamespace(FVersion) + u"\" xmlns:tns=\""_s +
                                   JpkVatNamespace(FRequest.Variant, FVersion) + u'"';
        FWriter.Line(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        FWriter.Open(u"tns:JPK", attributes);
        WriteHeader();
        WriteSubject();
        if (FDeclaration)
            WriteDeclaration(*FDeclaration);
        WriteRegister();
        FWriter.Close(u"tns:JPK");
        return FWriter.Take();
    }

private:
    void Mark(QStringView name) { FWriter.Element(name, u"1"); }

    // The temporary TDateText lives until the end of the full expression, so its view is still
    // valid while Element runs.
    void Date(QStringView name, const QDate& date) { FWriter.Element(name, TDateText(date).Text); }

    void Amount(QStringView name, Money amount)
    {
        const TAmountText text(amount);
        FWriter.Element(name, text.Text);
    }

    void WriteHeader()
    {
        FWriter.Open(u"tns:Naglowek");
        FWriter.Element(u"tns:KodFormularza", u"JPK_VAT",
                        u"kodSystemowy=\""_s + JpkVatSystemCode(FRequest.Variant, FVersion) +
                            u"\" wersjaSchemy=\"1-0E\""_s);
        FWriter.Element(u"tns:WariantFormularza", FVersion);
        FWriter.Element(u"tns:DataWytworzeniaJPK", FormatJpkMoment(FRequest.CreatedAt));
        // Trimmed before the cut to 240 characters, so surrounding blanks don't use up the limit.
        // A name of blanks only gives no element at all.
        const QString system = FRequest.SystemName.trimmed().left(240);
        if (!system.isEmpty())
            FWriter.Element(u"tns:NazwaSystemu", system);
        FWriter.Element(u"tns:CelZlozenia", JpkVatPurposeCode(FRequest.Purpose), u"poz=\"P_7\"");
        FWriter.Element(u"tns:KodUrzedu", FRequest.TaxOfficeCode);
        FWriter.Element(u"tns:Rok", FRequest.Year);
        FWriter.Element(u"tns:Miesiac", FRequest.Month);
        FWriter.Close(u"tns:Naglowek");
    }

    void WriteSubject()
    {
        const TCompany& t = FRequest.Taxpayer;
        FWriter.Open(u"tns:Podmiot1", u"rola=\"Podatnik\"");
        // Kept in a variable because it picks both the opening and the closing tag. The two forms
        // also differ in namespace: a person's NIP is an etd element, that of a company a tns
        // element.
        const bool person = FRequest.IsNaturalPerson();
        if (person) {
            FWriter.Open(u"tns:OsobaFizyczna");
            FWriter.Element(u"etd:NIP", t.Nip);
            FWriter.Element(u"etd:ImiePierwsze", t.FirstName.trimmed());
            FWriter.Element(u"etd:Nazwisko", t.LastName.trimmed());
            Date(u"etd:DataUrodzenia", t.BirthDate);
        } else {
            FWriter.Open(u"tns:OsobaNiefizyczna");
            FWriter.Element(u"tns:NIP", t.Nip);
            FWriter.Element(u"tns:PelnaNazwa", t.Name.trimmed().left(240));
        }
        FWriter.Element(u"tns:Email", t.Email.trimmed());
        const QString phone = t.Phone.trimmed();
        if (!phone.isEmpty())
            FWriter.Element(u"tns:Telefon", phone);
        FWriter.Close(person ? u"tns:OsobaFizyczna" : u"tns:OsobaNiefizyczna");
        FWriter.Close(u"tns:Podmiot1");
    }

    // Writes the computed fields in the ascending order of their numbers. Most zero fields are
    // left out, but the rule differs from field to field, so the small lambdas below each stand
    // for one rule and the order of their calls is the order in the file.
    void WriteDeclaration(const TJpkVatDeclaration& d)
    {
        const TJpkVatVariant variant = FRequest.Variant;
        FWriter.Open(u"tns:Deklaracja");
        FWriter.Open(u"tns:Naglowek");
        FWriter.Element(u"tns:KodFormularzaDekl", JpkVatDeclarationCode(variant),
                        u"kodSystemowy=\""_s + JpkVatDeclarationSystemCode(variant, FVersion) +
                            u"\" kodPodatku=\"VAT\" rodzajZobowiazania=\"Z\" wersjaSchemy=\"1-0E\""_s);
        FWriter.Element(u"tns:WariantFormularzaDekl", JpkVatDeclarationVariant(variant, FVersion));
        // Integer division turns the month into its quarter: month 3 gives 5 / 3 = 1, month 4
        // gives 6 / 3 = 2, month 12 gives 14 / 3 = 4.
        if (variant == jvQuarterly)
            FWriter.Element(u"tns:Kwartal", (FRequest.Month + 2) / 3);
        FWriter.Close(u"tns:Naglowek");

        FWriter.Open(u"tns:PozycjeSzczegolowe");
        const auto field = [&](TJpkField f) { FWriter.Element(FNames.DeclarationField[f], d.Field(f)); };
        const auto nonZero = [&](TJpkField f) {
            if (d.Field(f) != 0)
                field(f);
        };
        // Writes both fields as soon as either is not zero, so a base taxed at zero still gets its
        // tax element. It relies on the tax field following its base directly in TJpkField.
        const auto pair = [&](TJpkField base) {
            const TJpkField tax = TJpkField(base + 1);
            if (d.Field(base) != 0 || d.Field(tax) != 0) {
                field(base);
                field(tax);
            }
        };
        // P_11/P_12 and P_13/P_14: the base always, the tax only when not zero.
        const auto baseWithOptionalTax = [&](TJpkField base) {
            const TJpkField tax = TJpkField(base + 1);
            if (d.Field(base) != 0 || d.Field(tax) != 0) {
                field(base);
                nonZero(tax);
            }
        };
        const auto value = [&](QStringView name, std::int64_t v) { FWriter.Element(name, v); };

        nonZero(jf10);
        baseWithOptionalTax(jf11);
        baseWithOptionalTax(jf13);
        for (TJpkField f : {jf15, jf17, jf19})
            pair(f);
        nonZero(jf21);
        nonZero(jf22);
        for (TJpkField f : {jf23, jf25, jf27, jf29, jf31})
            pair(f);
        for (TJpkField f : {jf33, jf34, jf35, jf36})
            nonZero(f);
        if (FVersion >= 3)
            nonZero(jf360);
        // P_37, P_38, P_48 and P_51 are written even when zero, unlike the fields around them.
        value(u"tns:P_37", d.P37);
        value(u"tns:P_38", d.P38);
        if (d.P39 != 0)
            value(u"tns:P_39", d.P39);
        pair(jf40);
        pair(jf42);
        for (TJpkField f : {jf44, jf45, jf46, jf47})
            nonZero(f);
        value(u"tns:P_48", d.P48);
        // Decided by the relief in the request and not by P49 itself, so a relief of which nothing
        // could be used is still shown, as P_49 with zero.
        if (FRequest.CashRegisterRelief > 0)
            value(u"tns:P_49", d.P49);
        value(u"tns:P_51", d.P51);
        if (d.P52 > 0)
            value(u"tns:P_52", d.P52);
        if (d.P53 != 0)
            value(u"tns:P_53", d.P53);
        // The refund term and P_59 to P_61 describe the refund in P_54, hence the nesting: without
        // a refund none of them appears, whatever the declaration holds.
        if (d.P54 > 0) {
            value(u"tns:P_54", d.P54);
            if (d.RefundTerm != jrtNone)
                Mark(FNames.RefundTerm[d.RefundTerm]);
            if (d.P60 > 0) {
                Mark(u"tns:P_59");
                value(u"tns:P_60", d.P60);
                FWriter.Element(u"tns:P_61", d.P61);
            }
        }
        if (d.P62 != 0)
            value(u"tns:P_62", d.P62);
        for (int f = 0; f < JpkVatDeclarationFlagCount; ++f)
            if (d.Flags.Has(TJpkVatDeclarationFlag(f)))
                Mark(FNames.Flag[std::size_t(f)]);
        // These two go together: if only one is not zero, the other is written as 0.
        if (d.P68 != 0 || d.P69 != 0) {
            value(u"tns:P_68", d.P68);
            value(u"tns:P_69", d.P69);
        }
        if (!d.CorrectionReason.isEmpty())
            FWriter.Element(u"tns:P_ORDZU", d.CorrectionReason);
        FWriter.Close(u"tns:PozycjeSzczegolowe");
        Mark(u"tns:Pouczenia");
        FWriter.Close(u"tns:Deklaracja");
    }

    // True for the base fields whose tax field is the next enumerator, as RowAmounts needs it.
    // jf11 and jf13 are not among them, so in a register row their fields are each judged alone.
    static bool StartsPair(TJpkField f)
    {
        switch (f) {
        case jf15: case jf17: case jf19: case jf23: case jf25: case jf27: case jf29: case jf31: case jf40: case jf42:
            return true;
        default:
            return false;
        }
    }

    // Walks the enumerators from first to last, both included, so the order of TJpkField is the
    // order of the elements. A pair with base 100.00 and tax 0.00 writes both elements; a pair of
    // two zeros writes neither. The range must not end on the base of a pair, since the tax is
    // read at i + 1.
    void RowAmounts(const TJpkAmounts& amounts, TJpkField first, TJpkField last)
    {
        for (int i = first; i <= last; ++i) {
            const TJpkField f = TJpkField(i);
            const Money amount = amounts.GetValue(f);
            if (StartsPair(f)) {
                const Money tax = amounts.GetValue(TJpkField(i + 1));
                if (!amount.IsZero() || !tax.IsZero()) {
                    Amount(FNames.RowField[f], amount);
                    Amount(FNames.RowField[std::size_t(i + 1)], tax);
                }
                // Steps over the tax field just handled with its base; without it that field would
                // be written a second time when not zero.
                ++i;
            } else if (!amount.IsZero()) {
                Amount(FNames.RowField[f], amount);
            }
        }
    }

    // The country code comes first and is written only for a foreign counterparty; an empty
    // country and "PL" both give no element. Sales and purchase rows differ only in the element
    // names passed in.
    void Counterparty(const TVatRegisterEntry& e, QStringView number, QStringView name)
    {
        if (!e.CounterpartyCountry.isEmpty() && e.CounterpartyCountry != u"PL")
            FWriter.Element(u"tns:KodKrajuNadaniaTIN", e.CounterpartyCountry);
        FWriter.Element(number, e.CounterpartyTaxId);
        FWriter.Element(name, e.CounterpartyName);
    }

    // Nothing before version 3. From then on a row gets a single KSeF element: the number itself
    // when the marker says there is one, otherwise the marker's own element with "1".
    void KsefMark(const TVatRegisterEntry& e)
    {
        if (FVersion < 3)
            return;
        if (e.KsefMarker == jkmKsefNumber)
            FWriter.Element(FNames.KsefMarker[jkmKsefNumber], e.KsefNumber);
        else
            Mark(FNames.KsefMarker[e.KsefMarker]);
    }

    void SalesRow(const TVatRegisterEntry& e, int number)
    {
        FWriter.Open(u"tns:SprzedazWiersz");
        FWriter.Element(u"tns:LpSprzedazy", number);
        Counterparty(e, u"tns:NrKontrahenta", u"tns:NazwaKontrahenta");
        FWriter.Element(u"tns:DowodSprzedazy", e.DocumentNumber);
        Date(u"tns:DataWystawienia", e.IssueDate);
        // The sale date is given only when it differs from the issue date.
        if (e.DeliveryDate.isValid() && e.DeliveryDate != e.IssueDate)
            Date(u"tns:DataSprzedazy", e.DeliveryDate);
        KsefMark(e);
        if (e.SalesDocument != jsdNone)
            FWriter.Element(u"tns:TypDokumentu", JpkSalesDocumentCode(e.SalesDocument));
        for (int g = 1; g <= 13; ++g)
            if (e.Gtu.Has(g))
                Mark(FNames.Gtu[std::size_t(g)]);
        for (int p = 0; p < JpkProcedureCount; ++p)
            if (e.Procedures.Has(TJpkProcedure(p)))
                Mark(FNames.Procedure[std::size_t(p)]);
        // One date follows the mark: the due date when it is set, otherwise the payment date.
        if (e.Correction89a) {
            Mark(u"tns:KorektaPodstawyOpodt");
            if (e.Correction89aDueDate.isValid())
                Date(u"tns:TerminPlatnosci", e.Correction89aDueDate);
            else
                Date(u"tns:DataZaplaty", e.Correction89aPaymentDate);
        }
        RowAmounts(e.Amounts, jf10, jfSalesMargin);
        FWriter.Close(u"tns:SprzedazWiersz");
    }

    void PurchaseRow(const TVatRegisterEntry& e, int number)
    {
        FWriter.Open(u"tns:ZakupWiersz");
        FWriter.Element(u"tns:LpZakupu", number);
        Counterparty(e, u"tns:NrDostawcy", u"tns:NazwaDostawcy");
        FWriter.Element(u"tns:DowodZakupu", e.DocumentNumber);
        Date(u"tns:DataZakupu", e.IssueDate);
        // Written whenever it is known, even when equal to the purchase date, unlike the sale date
        // in SalesRow.
        if (e.ReceiptDate.isValid())
            Date(u"tns:DataWplywu", e.ReceiptDate);
        KsefMark(e);
        if (e.PurchaseDocument != jpdNone)
            FWriter.Element(u"tns:DokumentZakupu", JpkPurchaseDocumentCode(e.PurchaseDocument));
        if (e.Import)
            Mark(u"tns:IMP");
        RowAmounts(e.Amounts, jf40, jfPurchaseMargin);
        FWriter.Close(u"tns:ZakupWiersz");
    }

    void WriteRegister()
    {
        FWriter.Open(u"tns:Ewidencja");
        // Sales rows first, then purchase rows, each in the given order. Each
        // entry is normalised once, in its pass; the purchases are found again
        // by their places, a month's entries being too many to walk twice.
        const TVatRegisterEntries& entries = FRequest.Entries;
        std::vector<qsizetype> purchases;
        int sales = 0;
        Money outputTax;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // Every kind other than vrkSales is treated as a purchase.
            if (entries[i].Kind != vrkSales) {
                purchases.push_back(i);
                continue;
            }
            const TVatRegisterEntry e = NormalizeVatRegisterEntry(entries[i]);
            SalesRow(e, ++sales);
            // A receipt invoice has its row and is counted, but its tax stays out of the control
            // total. Two rows with 23.00 tax each, one of them a receipt invoice, give 2 rows and
            // PodatekNalezny 23.00.
            if (e.SalesDocument != jsdReceiptInvoice)
                outputTax += e.Amounts.OutputTax();
        }
        // The control totals stand after the rows they sum up, so they can be gathered in the same
        // pass that writes the rows.
        FWriter.Open(u"tns:SprzedazCtrl");
        FWriter.Element(u"tns:LiczbaWierszySprzedazy", sales);
        Amount(u"tns:PodatekNalezny", outputTax);
        FWriter.Close(u"tns:SprzedazCtrl");
        int count = 0;
        Money inputTax;
        for (qsizetype i : purchases) {
            // Row and total use the same normalised copy, so the control sum agrees with the
            // amounts written.
            const TVatRegisterEntry e = NormalizeVatRegisterEntry(entries[i]);
            PurchaseRow(e, ++count);
            inputTax += e.Amounts.InputTax();
        }
        FWriter.Open(u"tns:ZakupCtrl");
        FWriter.Element(u"tns:LiczbaWierszyZakupow", count);
        Amount(u"tns:PodatekNaliczony", inputTax);
        FWriter.Close(u"tns:ZakupCtrl");
        FWriter.Close(u"tns:Ewidencja");
    }

    const TJpkVatRequest& FRequest;
    const std::optional<TJpkVatDeclaration>& FDeclaration;
    const int FVersion;
    const TNames& FNames;
    TJpkXmlWriter FWriter;
};

} // namespace

// toString copies the characters out before the temporary buffer goes away. An invalid date gives
// an empty string.
QString FormatJpkDate(const QDate& date) { return TDateText(date).Text.toString(); }

QString FormatJpkMoment(const QDateTime& local)
{
    // Converted to UTC first, since the text ends in "Z": half past midnight on 5 March in Poland
    // (UTC+1) becomes 23:30 on 4 March. Fractions of a second are dropped.
    return local.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
}

// Uses the formatter of the file itself, so other callers get the same text: a point, two decimals
// and no grouping, as in "1234.50".
QString FormatJpkAmount(Money amount)
{
    return TAmountText(amount).Text.toString();
}

QString EscapeXmlText(QStringView text)
{
    return JpkEscapedText(text, kVatEscapes);
}

QString TJpkVatBuilder::Build(const TJpkVatRequest& request)
{
    // The check computes the declaration part of a declaration month; the file writes that one.
    std::optional<TJpkVatDeclaration> declaration;
    // Validate also fills the declaration, so the figures written are those that were checked. A
    // problem is thrown as EJpkVatError before any text is made, so no partial file comes out.
    const QString problem = Validate(request, declaration);
    if (!problem.isEmpty())
        throw EJpkVatError(problem);
    return TJpkVatFileWriter(request, declaration).Write();
}

} // namespace vendaro
