/*
 * Turns a set of transfers into the bytes of a bank import file and checks the layouts that
 * describe such a file. BuildTransferFile renders header, transfer lines and footer through
 * RenderTransferTemplate, then encodes the text. Validate tests the plain fields and then renders
 * the templates over sample data, so a broken template shows up without real transfers. Sample
 * data and built-in formats are created on first use and shared by reference; the other functions
 * convert stored codes, search lists and propose a file name.
 */
#include "finance/transfers/TransferFileFormat.h"

#include "base/PolishText.h"
#include "base/Format.h"
#include "platform/CodePage.h"

namespace vendaro {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The same limits as the nazwa and rozszerzenie columns of przelew_format, which hold 100 and 10
// characters; widen both together.
constexpr int kMaxFormatName = 100;
constexpr int kMaxExtension = 10;

// Drops white space from the end only, line breaks included. Leading spaces stay, since they may
// be part of the layout.
QString TrimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

TTransfer SampleTransfer(int id, TTransferKind kind, const QDate& date, const char* name, const char* address1,
                         const char* address2, const char* bank, const char* account, const char* nip,
                         const char* amount, const char* title)
{
    TTransfer t = TTransfer::MakeNew(1, date);
    t.Id = id;
    t.Kind = kind;
    t.PayerAccount = MakeSampleNrb(QStringLiteral("10501445"), QStringLiteral("1000002312345678"));
    t.RecipientName = S(name);
    t.RecipientAddress1 = S(address1);
    t.RecipientAddress2 = S(address2);
    t.RecipientAccount = MakeSampleNrb(QString::fromLatin1(bank), QString::fromLatin1(account));
    t.RecipientNip = QString::fromLatin1(nip);
    t.Amount = Money::Parse(QString::fromLatin1(amount));
    t.Title = S(title);
    return t;
}

TTransferExportData MakeSampleData()
{
    TTransferExportData d;
    d.Payer.Name = S("Przykładowa Firma Piotr Testowy");
    d.Payer.Address1 = S("ul. Zielona 12/3");
    d.Payer.Address2 = S("00-950 Warszawa");
    d.Payer.Nip = QStringLiteral("5260250995");
    d.FileDate = QDateTime(QDate(2026, 10, 14), QTime(9, 30, 0));
    d.ExportId = 15;

    // The quotation marks in this name matter: the PLI line template puts recipient data between
    // quotation marks of its own, so the sample covers a name that contains them.
    d.Transfers << SampleTransfer(101, tkStandard, QDate(2026, 10, 15), "Biuro Rachunkowe \"Bilans\" Ewa Próbna",
                                  "ul. Długa 5", "30-001 Kraków", "10101010", "0024791891100000", "1234563218",
                                  "1230.00", "Faktura FV 12/10/2026 - usługi księgowe za wrzesień 2026");
    TTransfer mpp = SampleTransfer(102, tkSplitPayment, QDate(2026, 10, 15), "Hurtownia Elektronika Sp. z o.o.",
                                   "ul. Przemysłowa 100", "60-001 Poznań", "11402004", "0000300212345678",
                                   "5261040828", "18450.00", "Zakup towaru");
    // VAT included in the gross amount: 18450.00 - 3450.00 leaves 15000.00 net, and 23% of that is
    // 3450.00.
    mpp.VatAmount = Money::Parse(u"3450.00");
    mpp.InvoiceNumber = QStringLiteral("FV/2026/10/0451");
    d.Transfers << mpp;
    TTransfer tax = SampleTransfer(103, tkTax, QDate(2026, 10, 20), "Urząd Skarbowy Warszawa-Śródmieście", "", "",
                                   "10100071", "2223147244000000", "", "2765.00", "VAT za wrzesień");
    tax.TaxIdentifierType = QStringLiteral("N");
    tax.TaxIdentifier = QStringLiteral("5260250995");
    tax.TaxPeriod = QStringLiteral("26M09");
    tax.TaxForm = QStringLiteral("VAT-7");
    d.Transfers << tax;
    return d;
}

TTransferFileFormat BuiltIn(const char* name, const char* description, TTransferEncoding encoding,
                            const char* extension, const char* header, const char* line)
{
    TTransferFileFormat f = TTransferFileFormat::MakeNew();
    f.Name = S(name);
    f.Description = S(description);
    f.Encoding = encoding;
    f.LineBreak = tlbCrLf;
    f.FileExtension = QString::fromLatin1(extension);
    f.HeaderTemplate = S(header);
    f.LineTemplate = S(line);
    f.BuiltIn = true;
    f.Active = true;
    return f;
}

} // namespace

TTransferFileFormat TTransferFileFormat::MakeNew()
{
    TTransferFileFormat f;
    f.FileExtension = QStringLiteral("txt");
    return f;
}

TTransferFileFormat TTransferFileFormat::CopyAsNew(const TTransferFileFormat& format, const QString& newName)
{
    TTransferFileFormat f = format;
    // Id 0 makes SaveFormat insert a new row, and the cleared BuiltIn flag lets it accept the
    // copy, which it refuses for a built-in format.
    f.Id = 0;
    f.Name = newName;
    f.BuiltIn = false;
    f.Active = true;
    return f;
}

bool TTransferFileFormat::Validate(QString& message) const
{
    // An extension typed as " .PLI" passes here as "pli" while this object keeps its text, so a
    // caller that stores the format normalises it itself, as SaveFormat does. An empty message at
    // the end means success.
    const TTransferFileFormat f = NormalizeTransferFileFormat(*this);
    message.clear();
    QString inner;
    if (f.Name.isEmpty())
        message = S("Podaj nazwę formatu.");
    else if (f.Name.size() > kMaxFormatName)
        message = Format(S("Nazwa formatu może mieć najwyżej %d znaków."), kMaxFormatName);
    else if (f.FileExtension.isEmpty() || f.FileExtension.size() > kMaxExtension)
        message = Format(S("Podaj rozszerzenie pliku (do %d znaków), np. pli lub csv."), kMaxExtension);
    else if (IsBlank(f.LineTemplate))
        message = S("Podaj szablon pozycji (przelewu).");
    else if (!CheckTransferTemplate(f.HeaderTemplate, false, inner))
        message = S("Nagłówek - ") + inner;
    else if (!CheckTransferTemplate(f.LineTemplate, true, inner))
        message = S("Pozycja - ") + inner;
    else if (!CheckTransferTemplate(f.FooterTemplate, false, inner))
        message = S("Stopka - ") + inner;
    else {
        // Upper case was lowered by normalising, so A-Z needs no range here. The underscore is
        // accepted as well; an inner dot as in "tar.gz" or a letter such as ł fails.
        for (QChar c : f.FileExtension) {
            const bool ok = (c >= u'0' && c <= u'9') || c == u'_' || (c >= u'a' && c <= u'z');
            if (!ok) {
                message = S("Rozszerzenie pliku może zawierać tylko litery łacińskie i cyfry.");
                break;
            }
        }
    }
    return message.isEmpty();
}

TTransferFileFormat NormalizeTransferFileFormat(const TTransferFileFormat& format)
{
    TTransferFileFormat f = format;
    f.Name = f.Name.trimmed();
    f.Description = f.Description.trimmed();
    // Trimmed before the dot is looked for, so " .CSV " becomes "csv". One dot is removed: "..csv"
    // keeps the second and fails in Validate. Templates are left untouched, because spaces in them
    // belong to the file layout.
    f.FileExtension = f.FileExtension.trimmed().toLower();
    if (f.FileExtension.startsWith(u'.'))
        f.FileExtension.remove(0, 1);
    return f;
}

bool CheckTransferTemplate(const QString& templateText, bool lineFlag, QString& message)
{
    message.clear();
    if (templateText.isEmpty())
        return true;
    const TTransferExportData& sample = SampleTransferExportData();
    const QString crLf = QStringLiteral("\r\n");
    try {
        // A line template must render for the standard, split payment and tax samples alike, as
        // they fill different fields. Header and footer belong to no transfer, hence index -1.
        // Exceptions of other types pass through to the caller.
        if (lineFlag) {
            for (int i = 0; i < sample.Transfers.size(); ++i)
                RenderTransferTemplate(templateText, true, sample, i, crLf);
        } else {
            RenderTransferTemplate(templateText, false, sample, -1, crLf);
        }
    } catch (const ETransferFormatError& e) {
        message = e.Message();
        return false;
    }
    return true;
}

QString RenderTransferFile(const TTransferFileFormat& format, const TTransferExportData& data)
{
    const QString lineBreak = TransferLineBreakChars(format.LineBreak);
    QString out;
    // A blank header adds nothing, not even an empty line, so a file in the built-in PLI format
    // starts directly with its first transfer.
    if (!IsBlank(format.HeaderTemplate))
        out += RenderTransferTemplate(TrimRight(format.HeaderTemplate), false, data, -1, lineBreak) + lineBreak;
    // Trailing white space is cut from the template, not from the rendered line; a line break
    // typed at the end of the template would otherwise leave an empty line after each transfer.
    const QString line = TrimRight(format.LineTemplate);
    for (int i = 0; i < data.Transfers.size(); ++i)
        out += RenderTransferTemplate(line, true, data, i, lineBreak) + lineBreak;
    if (!IsBlank(format.FooterTemplate))
        out += RenderTransferTemplate(TrimRight(format.FooterTemplate), false, data, -1, lineBreak) + lineBreak;
    return out;
}

QByteArray EncodeTransferText(TTransferEncoding encoding, const QString& text)
{
    switch (encoding) {
    case teUtf8: return text.toUtf8();
    case teUtf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case teWindows1250: return EncodeCodePage(text, TCodePage::Windows1250);
    case teCp852: return EncodeCodePage(text, TCodePage::Cp852);
    // Diacritics go first, because ASCII has no code for letters such as ł.
    case teAscii: return EncodeCodePage(RemovePolishDiacritics(text), TCodePage::Ascii);
    }
    return {};
}

QByteArray BuildTransferFile(const TTransferFileFormat& format, const TTransferExportData& data)
{
    return EncodeTransferText(format.Encoding, RenderTransferFile(format, data));
}

QString DefaultTransferFileName(const TTransferFileFormat& format, const QDate& date, int number)
{
    QString extension = NormalizeTransferFileFormat(format).FileExtension;
    if (extension.trimmed().isEmpty())
        extension = QStringLiteral("txt");
    QString name = QStringLiteral("przelewy_") + date.toString(QStringLiteral("yyyyMMdd"));
    // A number below 1 means no number: 14 October 2026 with 0 gives przelewy_20261014 and the
    // extension.
    if (number >= 1)
        name += u'_' + QString::number(number);
    return name + u'.' + extension;
}

QString MakeSampleNrb(const QString& bankNumber, const QString& account)
{
    // Standard IBAN arithmetic: the bank and account digits, then PL written as 25 21, and 00 in
    // place of the check digits.
    const QString digits = bankNumber + account + QStringLiteral("252100");
    int remainder = 0;
    // Taken digit by digit, the value stays below 970, so int is enough for a 30-digit number. For
    // bank 10501445 and account 1000002312345678 the remainder is 86, and 98 - 86 gives the check
    // digits 12. A remainder of 96 gives 2, written as "02".
    for (QChar c : digits)
        remainder = (remainder * 10 + c.digitValue()) % 97;
    return QStringLiteral("%1").arg(98 - remainder, 2, 10, QChar(u'0')) + bankNumber + account;
}

const TTransferExportData& SampleTransferExportData()
{
    static const TTransferExportData data = MakeSampleData();
    return data;
}

const TTransferFileFormats& BuiltInTransferFormats()
{
    // EnsureBuiltInFormats pairs these with stored rows by name. A changed template or description
    // updates the row, whereas a changed name inserts a second one and leaves the old row as it
    // is.
    static const TTransferFileFormats formats = {
        BuiltIn("Elixir-O (PLI)",
                "Paczka przelewów krajowych w formacie Elixir-O (PLI) - import w bankowości internetowej większości "
                "banków. Przelewy zwykłe (51), podzielona płatność (53) i podatkowe (71).",
                teWindows1250, "pli", "",
                "110,{DATA|FORMAT:RRRRMMDD},{KWOTA|FORMAT:GR},{BANK_ZLECENIODAWCY},0,\"{RACHUNEK_ZLECENIODAWCY}\","
                "\"{RACHUNEK_ODBIORCY}\",\"{DANE_FIRMY|USUN:\"|LINIE:35}\",\"{DANE_ODBIORCY|USUN:\"|LINIE:35}\",0,"
                "{BANK_ODBIORCY},\"{TYTUL|USUN:\"|PODZIEL:35}\",\"\",\"\",\"{KLASYFIKACJA}\""),
        BuiltIn("CSV (Excel, średnik)",
                "Zestawienie przelewów do arkusza kalkulacyjnego (UTF-8, średnik, wiersz nagłówka).", teUtf8Bom,
                "csv",
                "Lp;Data realizacji;Kwota;Waluta;Rachunek zleceniodawcy;Odbiorca;Adres odbiorcy;NIP odbiorcy;"
                "Rachunek odbiorcy;Tytuł;Rodzaj",
                "{LP};{DATA};{KWOTA|FORMAT:0,00};{WALUTA};{RACHUNEK_ZLECENIODAWCY};{NAZWA_ODBIORCY|CUDZYSLOW};"
                "{ADRES_ODBIORCY_1|CUDZYSLOW};{NIP_ODBIORCY};{RACHUNEK_ODBIORCY};{TYTUL|CUDZYSLOW};{RODZAJ_OPIS}"),
    };
    return formats;
}

int IndexOfTransferFormatName(const TTransferFileFormats& formats, const QString& name)
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < formats.size(); ++i)
        if (formats[i].Name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IndexOfTransferFormatId(const TTransferFileFormats& formats, int id)
{
    for (int i = 0; i < formats.size(); ++i)
        if (formats[i].Id == id)
            return i;
    return -1;
}

// The ordinals are stored, so new enum values go at the end; one put in the middle would change
// the meaning of saved rows.
int TransferEncodingToCode(TTransferEncoding encoding) { return int(encoding); }
int TransferLineBreakToCode(TTransferLineBreak lineBreak) { return int(lineBreak); }

TTransferEncoding TransferEncodingFromCode(int code)
{
    // The bounds are the first and last enum values: 0 to 4 pass, 5 throws. A value added after
    // teAscii needs a new bound here.
    if (code < teUtf8 || code > teAscii)
        throw EArgumentOutOfRangeError(Format(S("Nieznane kodowanie pliku przelewów: %d."), code));
    return TTransferEncoding(code);
}

TTransferLineBreak TransferLineBreakFromCode(int code)
{
    if (code < tlbCrLf || code > tlbLf)
        throw EArgumentOutOfRangeError(Format(S("Nieznany znak końca linii: %d."), code));
    return TTransferLineBreak(code);
}

QString TransferEncodingText(TTransferEncoding encoding)
{
    switch (encoding) {
    case teUtf8: return S("UTF-8");
    case teUtf8Bom: return S("UTF-8 z BOM");
    case teWindows1250: return S("Windows-1250");
    case teCp852: return S("CP852 (DOS Latin 2)");
    case teAscii: return S("ASCII (bez polskich znaków)");
    }
    return {};
}

QString TransferLineBreakText(TTransferLineBreak lineBreak)
{
    return lineBreak == tlbCrLf ? S("CR LF (Windows)") : S("LF (Unix)");
}

QString TransferLineBreakChars(TTransferLineBreak lineBreak)
{
    return lineBreak == tlbCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

} // namespace vendaro
