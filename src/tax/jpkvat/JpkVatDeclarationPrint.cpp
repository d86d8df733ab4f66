// The declaration VAT-7 / VAT-7K and the UPO printouts.
#include "base/Format.h"
#include "tax/jpkvat/JpkVatPrints.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>

namespace vendaro {

namespace {

using TLabels = QList<TJpkPrintLabel>;

// Field codes are plain ASCII, so Latin-1 reads them unchanged; the same function serves the
// element names of the UPO list.
QString Code(const TJpkPrintLabel& l) { return QString::fromLatin1(l.Code); }
// Labels are u"" literals, read up to their terminating zero, so Polish letters need no decoding.
QString Label(const TJpkPrintLabel& l) { return QString::fromUtf16(l.Label); }

// Compares whole strings, case included, so "P_36" in a list does not cover "P_360"; codes that
// differ by a digit must be listed separately.
bool IsOneOf(const QString& code, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

// Reads the declaration's values; whole amounts are printed grouped, other texts as they are.
class TValues {
public:
    // Keeps a reference and no copy, so the map must outlive this object; Declaration builds it as
    // a local over its own argument.
    explicit TValues(const TJpkDeclarationValues& values) : FValues(values) {}
    // A code missing from the map gives an empty text, which the rows print as a blank cell and
    // not as 0.
    QString Value(const QString& code) const { return FValues.value(code); }
    // Used for table cells and the refund and art. 89a lines. A stored "0" is still formatted as a
    // number, while a blank or non-numeric text is returned as it stands.
    QString Amount(const QString& code) const
    {
        bool ok = false;
        // toLongLong reports failure for an empty string too, so a missing field takes the
        // fallback below and stays blank.
        const qint64 amount = Value(code).toLongLong(&ok);
        return ok ? FormatWholeAmount(amount) : Value(code);
    }
    // Only the exact text "1" counts as a mark; RequestValues writes the same text for its own
    // marks.
    bool IsMarked(const QString& code) const { return Value(code) == u"1"; }

private:
    const TJpkDeclarationValues& FValues;
};

// "P_15" gives "P_16".
QString NextFieldCode(const QString& code) { return QStringLiteral("P_") + QString::number(code.mid(2).toInt() + 1); }

// Codes of a taxable base whose tax has the next number, such as P_15 with P_16. The printed parts
// use the list to join both on one row and RequestValues uses it to keep both amounts together.
// P_11 and P_13 are left out because P_12 and P_14 are "of which" amounts with rows of their own.
const std::initializer_list<const char*> kPairedBases = {"P_15", "P_17", "P_19", "P_23", "P_25",
                                                         "P_27", "P_29", "P_31", "P_40", "P_42"};

// Prints base and tax on one row. For P_15 the next code is P_16, so the first cell reads
// "P_15/16" and the two amount columns take P_15 and P_16. The tax code needs no label of its own.
void AddPairedRow(TPrintSection& s, const TValues& v, const TJpkPrintLabel& l)
{
    const QString code = Code(l);
    const QString next = NextFieldCode(code);
    s.AddRow({code + u'/' + next.mid(2), Label(l), v.Amount(code), v.Amount(next)});
}

// Builds the first section: the pairs that identify the whole declaration, then the output-tax
// table. Which amount column a row fills depends only on its code, so a new sales label must also
// fit one of the three branches in the loop.
TPrintSection SalesPart(const QString& form, const TCompany& company, const QString& period, TJpkVatPurpose purpose,
                        const QString& office, const QString& source, const TValues& v)
{
    TPrintSection s = TPrintSection::Make(Format("Deklaracja dla podatku od towarów i usług %s", form));
    s.AddPair(QStringLiteral("Podatnik"), TJpkVatPrints::CompanyCaption(company));
    s.AddPair(QStringLiteral("Okres"), period);
    s.AddPair(QStringLiteral("Kod urzędu skarbowego"), office);
    s.AddPair(QStringLiteral("Cel złożenia"), purpose == jpCorrection ? QStringLiteral("2 - korekta deklaracji")
                                                                      : QStringLiteral("1 - złożenie deklaracji"));
    s.AddPair(QStringLiteral("Źródło danych"), source);
    s.AddColumn(QStringLiteral("Poz."), 7, paLeft);
    s.AddColumn(QStringLiteral("Rozliczenie podatku należnego"), 63, paLeft);
    s.AddColumn(QStringLiteral("Podstawa (zł)"), 15, paRight);
    s.AddColumn(QStringLiteral("Podatek (zł)"), 15, paRight);
    // Label order is print order. Rows are added for every label, whether or not the map holds its
    // value, so the printed form keeps its full layout.
    for (const TJpkPrintLabel& l : JpkDeclarationSalesLabels()) {
        const QString code = Code(l);
        // Paired codes fill both columns. Of the rest, those named in the second branch are tax
        // without a base and leave the base cell empty; the others, like P_10 or P_37, are bases
        // and leave the tax cell empty.
        if (IsOneOf(code, kPairedBases))
            AddPairedRow(s, v, l);
        else if (IsOneOf(code, {"P_33", "P_34", "P_35", "P_36", "P_360", "P_38", "P_48"}))
            s.AddRow({code, Label(l), QString(), v.Amount(code)}, code == u"P_38");
        else
            s.AddRow({code, Label(l), v.Amount(code), QString()}, code == u"P_37");
    }
    return s;
}

// Uses the same column widths as the sales table. P_41 and P_43 have no labels and appear only
// through the paired rows of P_40 and P_42; the other rows, the carried surplus P_39 among them,
// go to the tax column.
TPrintSection PurchasePart(const TValues& v)
{
    TPrintSection s = TPrintSection::Make(QStringLiteral("Rozliczenie podatku naliczonego"));
    s.AddColumn(QStringLiteral("Poz."), 7, paLeft);
    s.AddColumn(QStringLiteral("Opis"), 63, paLeft);
    s.AddColumn(QStringLiteral("Podstawa (zł)"), 15, paRight);
    s.AddColumn(QStringLiteral("Podatek (zł)"), 15, paRight);
    for (const TJpkPrintLabel& l : JpkDeclarationPurchaseLabels()) {
        const QString code = Code(l);
        if (IsOneOf(code, {"P_40", "P_42"}))
            AddPairedRow(s, v, l);
        else
            s.AddRow({code, Label(l), QString(), v.Amount(code)}, code == u"P_48");
    }
    return s;
}

// Prints the settlement amounts, then the facts that are not table rows: refund term, credited
// refund, marks, art. 89a correction and the reason for a correction. Apart from the marks line,
// each of these appears only when its value is present.
TPrintSection SettlementPart(const TValues& v)
{
    TPrintSection s = TPrintSection::Make(QStringLiteral("Kwota do zapłaty / nadwyżka podatku naliczonego"));
    s.AddColumn(QStringLiteral("Poz."), 7, paLeft);
    s.AddColumn(QStringLiteral("Opis"), 75, paLeft);
    s.AddColumn(QStringLiteral("Kwota (zł)"), 18, paRight);
    for (const TJpkPrintLabel& l : JpkDeclarationSettlementLabels())
        s.AddRow({Code(l), Label(l), v.Amount(Code(l))}, Code(l) == u"P_51");
    // RequestValues marks at most one term. If a stored file carried several marks, the last one
    // in label order would be printed.
    QString term;
    for (const TJpkPrintLabel& l : JpkDeclarationRefundTermLabels())
        if (v.IsMarked(Code(l)))
            term = Code(l) + QStringLiteral(" - ") + Label(l);
    if (!term.isEmpty())
        s.AddPair(QStringLiteral("Termin zwrotu"), term);
    // P_59 is the mark that opens this line; the amount P_60 and the text P_61 belong to it.
    // RequestValues sets the three together.
    if (v.IsMarked(QStringLiteral("P_59")))
        s.AddPair(QStringLiteral("Zaliczenie zwrotu (P_59)"),
                  Format("%s zł na poczet: %s", v.Amount(QStringLiteral("P_60")), v.Value(QStringLiteral("P_61"))));
    // Several marks can apply at once, so they are collected and joined by "; ". With none the
    // line still appears and reads "brak".
    QStringList marks;
    for (const TJpkPrintLabel& l : JpkDeclarationMarkingLabels())
        if (v.IsMarked(Code(l)))
            marks << Code(l) + QStringLiteral(" - ") + Label(l);
    s.AddPair(QStringLiteral("Oznaczenia (P_63 - P_67)"), marks.isEmpty() ? QStringLiteral("brak") : marks.join(u"; "));
    // One of the two values is enough to show the line; a missing partner then leaves its amount
    // blank.
    if (!v.Value(QStringLiteral("P_68")).isEmpty() || !v.Value(QStringLiteral("P_69")).isEmpty())
        s.AddPair(QStringLiteral("Korekta art. 89a ust. 1 (P_68 / P_69)"),
                  Format("podstawa %s zł, podatek %s zł", v.Amount(QStringLiteral("P_68")),
                         v.Amount(QStringLiteral("P_69"))));
    // The reason is free text, so it goes to the section's notes and not into a table cell.
    if (const QString reason = v.Value(QStringLiteral("P_ORDZU")); !reason.isEmpty())
        s.Notes = QStringLiteral("Uzasadnienie przyczyn złożenia korekty (P_ORDZU): ") + reason;
    return s;
}

// The character references of an element's text: the five named ones and
// numeric ones; any other stays as written.
QString DecodeEntities(const QString& text)
{
    // Text without an ampersand holds no reference, so it skips the regular expression altogether.
    if (!text.contains(u'&'))
        return text;
    // The closing semicolon is required, so a lone "&" or an unknown name such as "&nbsp;" does
    // not match and is copied as plain text.
    static const QRegularExpression reference(QStringLiteral("&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);"));
    QString out;
    // Offset of the first character not yet copied to the output.
    qsizetype from = 0;
    // One pass over the original text, so the result of a replacement is not decoded again:
    // "&amp;lt;" gives "&lt;" and not "<".
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        const QString name = m.captured(1);
        static const QHash<QString, QChar> named{{QStringLiteral("amp"), u'&'}, {QStringLiteral("lt"), u'<'},
                                                 {QStringLiteral("gt"), u'>'}, {QStringLiteral("quot"), u'"'},
                                                 {QStringLiteral("apos"), u'\''}};
        if (named.contains(name)) {
            out += named.value(name);
        } else {
            bool ok = false;
            // The prefix is cut off before parsing: "#x41" is read as hexadecimal 41 and "#65" as
            // decimal 65, and both give "A". A number too large for the type clears ok.
            const uint code = name.startsWith(u"#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Zero and anything above 0x10FFFF, the last Unicode code point, is not a character;
            // such a reference stays in the text as written. fromUcs4 also covers characters
            // beyond 0xFFFF, which need two QChars.
            if (ok && code > 0 && code <= 0x10FFFF)
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            else
                out += m.captured(0);
        }
        from = m.capturedEnd();
    }
    // The tail after the last reference; with no reference at all this is the whole text.
    out += QStringView(text).mid(from);
    return out;
}

// Shows a UPO moment in the user's local time. A text without a zone parses as local time, so it
// is first relabelled as UTC with its clock digits kept, and only then converted. In a UTC+1 zone
// both "2026-03-05T08:41:07Z" and the same text without "Z" print as 2026.03.05 09:41:07.
QString UpoMoment(const QString& value)
{
    QDateTime moment = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
    // Text that is not an ISO moment is printed as received, so nothing from the UPO is lost.
    if (!moment.isValid())
        return value;
    // A moment without a zone designator is the gateway's UTC.
    if (moment.timeSpec() == Qt::LocalTime)
        moment.setTimeSpec(Qt::UTC);
    return moment.toLocalTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

// Shows the decoded text when the value is Base64 of valid UTF-8, and the value itself otherwise.
QString UpoTimestamp(const QString& value)
{
    // Strict decoding makes a foreign character an error where the default would skip it.
    // Surrounding blanks are trimmed first because they would count as such characters.
    const auto decoded = QByteArray::fromBase64Encoding(value.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return value;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder returns a lazy object and decodes when that is converted to QString. The
    // explicit type therefore matters: with auto, hasError below would be asked before any
    // decoding took place.
    const QString text = utf8(*decoded);
    return utf8.hasError() ? value : text;
}

} // namespace

// Produces the same map of code to text that ElementValues reads from a stored file, so a preview
// and a submitted file go through one Declaration. Fields that are left out of the map print as
// blank cells.
TJpkDeclarationValues TJpkVatPrints::RequestValues(const TJpkVatRequest& request)
{
    // Computed once and kept, since every value below must come from the same calculation.
    const TJpkVatDeclaration d = request.Declaration();
    TJpkDeclarationValues values;
    auto put = [&](const QString& code, std::int64_t amount) { values[code] = QString::number(amount); };
    for (int i = 0; i < JpkFieldCount; ++i) {
        const auto field = TJpkField(i);
        // The margin fields have no declaration counterpart and stay 0 in the declaration.
        if (field == jfSalesMargin || field == jfPurchaseMargin)
            continue;
        const QString name = JpkFieldName(field);
        // Drops the two-character prefix of the register field name: "K_15" becomes "P_15".
        const QString code = QStringLiteral("P_") + name.mid(2);
        const std::int64_t amount = d.Field(field);
        // A zero amount is normally left out, but not when its partner has a value: a base of 0
        // with a tax of 23 puts both "0" and "23" in the map. The look-ups at i + 1 and i - 1 rely
        // on TJpkField keeping a tax directly after its base.
        bool wanted = amount != 0;
        if (IsOneOf(QStringLiteral("P_") + name.mid(2), kPairedBases))
            wanted = wanted || d.Field(TJpkField(i + 1)) != 0;
        else if (IsOneOf(code, {"P_16", "P_18", "P_20", "P_24", "P_26", "P_28", "P_30", "P_32", "P_41", "P_43"}))
            wanted = wanted || d.Field(TJpkField(i - 1)) != 0;
        else if (field == jf11 || field == jf13)
            wanted = wanted || d.Field(TJpkField(i + 1)) != 0;
        if (wanted)
            put(code, amount);
    }
    // The totals and the tax payable are written even when they are 0, so their rows are never
    // blank.
    put(QStringLiteral("P_37"), d.P37);
    put(QStringLiteral("P_38"), d.P38);
    put(QStringLiteral("P_48"), d.P48);
    put(QStringLiteral("P_51"), d.P51);
    // Written for any non-zero amount, while the two fields in the next loop need an amount above
    // zero.
    for (const auto& [code, amount] : {std::pair{"P_39", d.P39}, {"P_53", d.P53}, {"P_62", d.P62}})
        if (amount != 0)
            put(QString::fromLatin1(code), amount);
    for (const auto& [code, amount] : {std::pair{"P_52", d.P52}, {"P_54", d.P54}})
        if (amount > 0)
            put(QString::fromLatin1(code), amount);
    // Depends on the relief requested and not on the part deducted, so a requested relief of which
    // nothing could be deducted shows P_49 as 0.
    if (request.CashRegisterRelief > 0)
        put(QStringLiteral("P_49"), d.P49);
    // A term means something only with a refund. jrtNone has an empty field name, and without the
    // second test it would be stored under an empty key.
    if (d.P54 > 0 && !JpkVatRefundTermField(d.RefundTerm).isEmpty())
        values[JpkVatRefundTermField(d.RefundTerm)] = QStringLiteral("1");
    // The mark, the amount and the kind of obligation go in together, as SettlementPart prints the
    // last two only when P_59 is marked.
    if (d.P60 > 0) {
        values[QStringLiteral("P_59")] = QStringLiteral("1");
        put(QStringLiteral("P_60"), d.P60);
        values[QStringLiteral("P_61")] = d.P61;
    }
    // Each flag that is set becomes its own field with the value "1"; flags that are not set leave
    // no entry.
    for (int f = 0; f < JpkVatDeclarationFlagCount; ++f)
        if (request.Flags.Has(TJpkVatDeclarationFlag(f)))
            values[JpkVatFlagField(TJpkVatDeclarationFlag(f))] = QStringLiteral("1");
    // Both corrections are written when either is non-zero, so the printed line does not show one
    // amount beside a blank.
    if (d.P68 != 0 || d.P69 != 0) {
        put(QStringLiteral("P_68"), d.P68);
        put(QStringLiteral("P_69"), d.P69);
    }
    if (!d.CorrectionReason.isEmpty())
        values[QStringLiteral("P_ORDZU")] = d.CorrectionReason;
    return values;
}

// Common end of both sources: the preview and the stored file differ only in the values map, the
// office code and the source caption they pass in.
TPrintDocument TJpkVatPrints::Declaration(const TCompany& company, bool quarterly, int year, int month,
                                          TJpkVatPurpose purpose, const QString& taxOfficeCode, const QString& source,
                                          const TJpkDeclarationValues& values)
{
    const TJpkVatVariant variant = quarterly ? jvQuarterly : jvMonthly;
    // The form's variant follows the schema of the period: VAT-7 (22) up to January 2026.
    const QString form = JpkVatDeclarationSystemCode(variant, JpkVatSchemaVersion(year, month));
    const QString period = DeclarationPeriodCaption(quarterly, year, month);
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Deklaracja ") + form,
                                                   Format("%s - %s", CompanyCaption(company), period), false);
    document.Footer = kJpkPrintFooter;
    // Refers to the caller's map, which stays alive for the whole call.
    const TValues v(values);
    AddPrintSection(document, SalesPart(form, company, period, purpose, taxOfficeCode, source, v));
    AddPrintSection(document, PurchasePart(v));
    AddPrintSection(document, SettlementPart(v));
    return document;
}

// The integer division maps any month to its quarter: 1 and 3 give 1, 4 gives 2, 12 gives 4. A
// quarterly caption is therefore right whichever month of the quarter is passed.
QString TJpkVatPrints::DeclarationPeriodCaption(bool quarterly, int year, int month)
{
    return quarterly ? Format("%d kwartał %d", (month + 2) / 3, year) : PeriodCaption(year, month);
}

// Preview of a file not yet created. The request is not validated here; only the presence of a
// declaration is checked.
TPrintDocument TJpkVatPrints::DeclarationFromRequest(const TJpkVatRequest& request)
{
    // Monthly files always have a declaration, so only a quarterly request for a month that does
    // not end its quarter stops here, which is why the message names JPK_V7K.
    if (!request.HasDeclaration())
        throw EJpkVatPrintError(Format("Plik JPK_V7K za %.2d.%d nie zawiera deklaracji (deklaracja za kwartał - w "
                                       "ostatnim miesiącu kwartału).",
                                       request.Month, request.Year));
    return Declaration(request.Taxpayer, request.Variant == jvQuarterly, request.Year, request.Month, request.Purpose,
                       request.TaxOfficeCode, QStringLiteral("dane przed utworzeniem pliku JPK_VAT (podgląd)"),
                       RequestValues(request));
}

// Reads the amounts from the stored file text and recomputes nothing, so the printout shows what
// the file contains. Period, variant and purpose come from the submission record.
TPrintDocument TJpkVatPrints::DeclarationFromSubmission(const TCompany& company, const TJpkVatSubmission& submission)
{
    // Limited to the Deklaracja element so that header and register values do not mix into the
    // map. An empty result covers both a missing element and one without any text elements.
    const QMap<QString, QString> values = ElementValues(submission.Xml, QStringLiteral("Deklaracja"));
    if (values.isEmpty())
        throw EJpkVatPrintError(Format("Plik %s nie zawiera deklaracji.", submission.FileName));
    // The office code stands in the header, outside the declaration, hence the second look-up; if
    // it is missing the caption is empty.
    const QString office = ElementValues(submission.Xml, QStringLiteral("Naglowek")).value(QStringLiteral("KodUrzedu"));
    return Declaration(company, submission.Variant == jvQuarterly, submission.Year, submission.Month,
                       submission.Purpose, office,
                       Format("plik %s (%s)", submission.FileName, submission.StateText()), values);
}

// Collects the text elements of the first element with the given name, or of the whole text when
// the name is empty, keyed by local name without a namespace prefix. It works by pattern and does
// not check that the XML is well formed.
QMap<QString, QString> TJpkVatPrints::ElementValues(const QString& text, const QString& elementName)
{
    QString scope = text;
    if (!elementName.isEmpty()) {
        const QString name = QRegularExpression::escape(elementName);
        // The class after the name demands a blank or ">", so looking for "Deklaracja" does not
        // stop at a longer name that begins the same way. [\s\S] lets the match span lines, and
        // the lazy repeat ends it at the first closing tag of that name.
        const QRegularExpression element(QStringLiteral("<(?:\\w+:)?") + name + QStringLiteral("[\\s>][\\s\\S]*?</(?:\\w+:)?")
                                         + name + u'>');
        const QRegularExpressionMatch match = element.match(text);
        if (!match.hasMatch())
            return {};
        scope = match.captured(0);
    }
    // Matches leaf elements only: the text may not contain "<", and \1 requires the closing tag to
    // repeat the opening name. Containers are passed over while the elements inside them are still
    // found.
    static const QRegularExpression child(QStringLiteral("<(?:\\w+:)?(\\w+)(?:\\s[^>]*)?>([^<]*)</(?:\\w+:)?\\1>"));
    QMap<QString, QString> values;
    for (auto it = child.globalMatch(scope); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A name that occurs again overwrites the earlier value. References are decoded only after
        // the match, so a decoded "<" cannot disturb the search for tags.
        values[m.captured(1)] = DecodeEntities(m.captured(2));
    }
    return values;
}

// Turns a raw UPO value into printable text by element name; elements without a rule of their own
// pass through unchanged.
QString TJpkVatPrints::UpoValue(const QString& element, const QString& value)
{
    if (element == u"DataWplyniecia")
        return UpoMoment(value);
    if (element == u"CelZlozenia")
        return value == u"2" ? QStringLiteral("2 - korekta") : QStringLiteral("1 - złożenie");
    // The case of the text does not matter, so "True" and "true" both print "tak".
    if (element == u"Przyjeto")
        return value.compare(u"true", Qt::CaseInsensitive) == 0 ? QStringLiteral("tak") : QStringLiteral("nie");
    if (element == u"StempelCzasu")
        return UpoTimestamp(value);
    return value;
}

TPrintDocument TJpkVatPrints::Upo(const TCompany& company, const TJpkVatSubmission& submission)
{
    // A UPO of blanks alone counts as none.
    if (submission.Upo.trimmed().isEmpty())
        throw EJpkVatPrintError(Format("Plik %s nie ma UPO - sprawdź stan wysyłki.", submission.FileName));
    // Not const, because the rows below take the named elements out of the map one by one.
    QMap<QString, QString> values = ElementValues(submission.Upo, QStringLiteral("Potwierdzenie"));
    if (values.isEmpty())
        throw EJpkVatPrintError(QStringLiteral("UPO nie zawiera potwierdzenia (element Potwierdzenie)."));
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Urzędowe Poświadczenie Odbioru"),
                                                   Format("%s - %s", CompanyCaption(company), submission.FileName));
    document.Footer = kJpkPrintFooter;
    TPrintSection s = TPrintSection::Make(QStringLiteral("Urzędowe Poświadczenie Odbioru dokumentu elektronicznego"));
    s.AddPair(QStringLiteral("Podatnik"), CompanyCaption(company));
    s.AddPair(QStringLiteral("Plik"), submission.FileName);
    s.AddPair(QStringLiteral("Okres"), PeriodCaption(submission.Year, submission.Month));
    // The sender is added in brackets only when known.
    s.AddPair(QStringLiteral("Wysłano"), FormatDateTimeDots(submission.SentAt)
                                             + (submission.SentBy.isEmpty() ? QString()
                                                                            : QStringLiteral(" (") + submission.SentBy + u')'));
    s.AddPair(QStringLiteral("Stan"), submission.StateText());
    s.AddColumn(QStringLiteral("Element UPO"), 30, paLeft);
    s.AddColumn(QStringLiteral("Wartość"), 70, paLeft);
    // Named elements come first, in label order, and those absent from the UPO get no row. take
    // removes each printed value, so the loop after this one prints just the remainder and no
    // element appears twice.
    for (const TJpkPrintLabel& l : JpkUpoLabels()) {
        const QString element = Code(l);
        if (values.contains(element))
            s.AddRow({Label(l), UpoValue(element, values.take(element))});
    }
    // The elements the program does not name follow in the order of their names.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.AddRow({it.key(), it.value()});
    // Tells the reader that the printout is not itself the proof of filing; the signed XML is.
    s.Notes = QStringLiteral("Wydruk danych z UPO zapisanego w programie. Dokumentem potwierdzającym złożenie jest plik "
                             "XML UPO podpisany przez Ministerstwo Finansów (przycisk „Zapisz UPO”).");
    AddPrintSection(document, s);
    return document;
}

// Built on first use and shared afterwards, so callers get a reference to one list. Its order is
// the row order of SalesPart. The tax codes of paired rows are missing on purpose, since
// AddPairedRow derives them.
const QList<TJpkPrintLabel>& JpkDeclarationSalesLabels()
{
    static const TLabels labels{
        {"P_10", u"Dostawa towarów oraz świadczenie usług na terytorium kraju, zwolnione od podatku"},
        {"P_11", u"Dostawa towarów oraz świadczenie usług poza terytorium kraju"},
        {"P_12", u"- w tym świadczenie usług, o których mowa w art. 100 ust. 1 pkt 4 ustawy"},
        {"P_13", u"Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 0%"},
        {"P_14", u"- w tym dostawa towarów, o której mowa w art. 129 ustawy"},
        {"P_15", u"Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 5%"},
        {"P_17", u"Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 7% albo 8%"},
        {"P_19", u"Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 22% albo 23%"},
        {"P_21", u"Wewnątrzwspólnotowa dostawa towarów"},
        {"P_22", u"Eksport towarów"},
        {"P_23", u"Wewnątrzwspólnotowe nabycie towarów"},
        {"P_25", u"Import towarów podlegający rozliczeniu zgodnie z art. 33a ustawy"},
        {"P_27", u"Import usług z wyłączeniem usług nabywanych od podatników VAT, do których stosuje się art. 28b"},
        {"P_29", u"Import usług nabywanych od podatników VAT, do których stosuje się art. 28b ustawy"},
        {"P_31", u"Dostawa towarów, dla których podatnikiem jest nabywca (art. 17 ust. 1 pkt 5)"},
        {"P_33", u"Podatek należny od towarów objętych spisem z natury (art. 14 ust. 5 ustawy)"},
        {"P_34", u"Zwrot odliczonej lub zwróconej kwoty wydanej na zakup kas rejestrujących (art. 111 ust. 6)"},
        {"P_35", u"Podatek należny od wewnątrzwspólnotowego nabycia środków transportu (art. 103 ust. 3 i 4)"},
        {"P_36", u"Podatek od wewnątrzwspólnotowego nabycia paliw silnikowych (art. 103 ust. 5aa)"},
        {"P_360", u"Podatek od niezwróconej kaucji w systemie kaucyjnym (art. 17b ustawy)"},
        {"P_37", u"Razem - suma podstaw opodatkowania"},
        {"P_38", u"Razem - łączna wysokość podatku należnego"},
    };
    return labels;
}

// Row order of PurchasePart; P_41 and P_43 are printed with their bases and have no entry.
const QList<TJpkPrintLabel>& JpkDeclarationPurchaseLabels()
{
    static const TLabels labels{
        {"P_39", u"Nadwyżka podatku naliczonego nad należnym z poprzedniej deklaracji"},
        {"P_40", u"Nabycie towarów i usług zaliczanych u podatnika do środków trwałych"},
        {"P_42", u"Nabycie towarów i usług pozostałych"},
        {"P_44", u"Korekta podatku naliczonego od nabycia środków trwałych"},
        {"P_45", u"Korekta podatku naliczonego od pozostałych nabyć"},
        {"P_46", u"Korekta podatku naliczonego, o której mowa w art. 89b ust. 1 ustawy"},
        {"P_47", u"Korekta podatku naliczonego, o której mowa w art. 89b ust. 4 ustawy"},
        {"P_48", u"Razem - kwota podatku naliczonego do odliczenia"},
    };
    return labels;
}

// Row order of SettlementPart. P_59 and P_61 are not amounts and are printed below the table
// instead.
const QList<TJpkPrintLabel>& JpkDeclarationSettlementLabels()
{
    static const TLabels labels{
        {"P_49", u"Kwota wydana na zakup kas rejestrujących, do odliczenia w danym okresie, pomniejszająca podatek "
                 u"należny"},
        {"P_50", u"Wysokość podatku objęta zaniechaniem poboru"},
        {"P_51", u"Kwota podatku podlegająca wpłacie do urzędu skarbowego"},
        {"P_52", u"Kwota wydana na zakup kas rejestrujących, przysługująca do zwrotu lub powiększająca nadwyżkę"},
        {"P_53", u"Nadwyżka podatku naliczonego nad należnym"},
        {"P_54", u"Wysokość nadwyżki podatku naliczonego nad należnym do zwrotu na rachunek"},
        {"P_60", u"Wysokość zwrotu do zaliczenia na poczet przyszłych zobowiązań podatkowych"},
        {"P_62", u"Nadwyżka podatku naliczonego nad należnym do przeniesienia na następny okres"},
    };
    return labels;
}

// Maps each term's mark to its description; SettlementPart looks for the marked one.
const QList<TJpkPrintLabel>& JpkDeclarationRefundTermLabels()
{
    // P_57, the 60-day refund of files up to January 2026, is listed too: a
    // stored file of those months prints its term.
    static const TLabels labels{
        {"P_540", u"Zwrot na rachunek rozliczeniowy w terminie 15 dni"},
        {"P_55", u"Zwrot na rachunek VAT w terminie 25 dni"},
        {"P_56", u"Zwrot na rachunek rozliczeniowy w terminie 25 dni (art. 87 ust. 6 ustawy)"},
        {"P_560", u"Zwrot na rachunek rozliczeniowy w terminie 40 dni"},
        {"P_57", u"Zwrot na rachunek rozliczeniowy w terminie 60 dni"},
        {"P_58", u"Zwrot na rachunek rozliczeniowy w terminie 180 dni"},
    };
    return labels;
}

// The marks SettlementPart can show; a mark in the map whose code is not listed here would not be
// printed.
const QList<TJpkPrintLabel>& JpkDeclarationMarkingLabels()
{
    static const TLabels labels{
        {"P_63", u"Czynności, o których mowa w art. 119 ustawy (usługi turystyki)"},
        {"P_64", u"Czynności, o których mowa w art. 120 ust. 4 lub 5 ustawy (dzieła sztuki, antyki)"},
        {"P_65", u"Czynności, o których mowa w art. 122 ustawy (złoto inwestycyjne)"},
        {"P_66", u"Czynności, o których mowa w art. 136 ustawy (transakcje trójstronne)"},
        {"P_660", u"Ułatwianie dokonania czynności, o których mowa w art. 109b ust. 4 ustawy"},
        {"P_67", u"Obniżenie zobowiązania podatkowego, o którym mowa w art. 108d ustawy"},
    };
    return labels;
}

// The codes are element names of the UPO and must match them exactly, case included. An element
// not listed is still printed, but under its raw name and after the named ones.
const QList<TJpkPrintLabel>& JpkUpoLabels()
{
    static const TLabels labels{
        {"NazwaPodmiotuPrzyjmujacego", u"Podmiot przyjmujący dokument"},
        {"NumerReferencyjny", u"Numer referencyjny"},
        {"SkrotDokumentu", u"Skrót dokumentu"},
        {"SkrotZlozonejStruktury", u"Skrót złożonej struktury"},
        {"NazwaStrukturyLogicznej", u"Nazwa struktury logicznej"},
        {"DataWplyniecia", u"Data wpłynięcia dokumentu"},
        {"CelZlozenia", u"Cel złożenia"},
        {"RokCD", u"Rok - część deklaracyjna"},
        {"MiesiacCD", u"Miesiąc - część deklaracyjna"},
        {"RokCE", u"Rok - część ewidencyjna"},
        {"MiesiacCE", u"Miesiąc - część ewidencyjna"},
        {"StempelCzasu", u"Stempel czasu"},
        {"NIP1", u"NIP podatnika"},
        {"KodUrzedu", u"Kod urzędu skarbowego"},
        {"KodFormularza", u"Kod formularza"},
        {"Przyjeto", u"Dokument przyjęty"},
    };
    return labels;
}

} // namespace vendaro
