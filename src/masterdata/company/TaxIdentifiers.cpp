/*
 * Cleans, checks and formats Polish tax and registry numbers, e-mail addresses and EU VAT
 * identifiers, and serves the country and currency lists. The cleaning helpers feed NormalizeNip,
 * on which the VAT functions and the VIES list rely, while the validators expect text that is
 * already clean. The one piece of changing shared state is a mutex-guarded list of VIES-active
 * NIPs with the name of its source. SetViesActiveNips replaces it in sorted form, AddViesActiveNip
 * extends it when the source matches, and VatIdText searches it to decide whether a Polish NIP is
 * shown with PL.
 */
#include "masterdata/company/TaxIdentifiers.h"
#include "base/Format.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace vendaro {

namespace {

// Narrower than QChar::isDigit, which also accepts the digits of other scripts; DigitAt, which
// just subtracts the code of '0', would give wrong values for those.
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
int DigitAt(const QString& text, qsizetype i) { return text[i].unicode() - u'0'; }

// True for an empty text too, so the validators below test the length as well.
bool AllAsciiDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

// Poland leads and the rest follow in the alphabetical order of their Polish names, which
// FillCountryList passes on unchanged. Greece stands here under GR, while the VIES table has it
// under EL.
const std::array<TCountryInfo, 50>& CountryTable()
{
    // The size is written out, so an entry removed without lowering it would leave a blank one at
    // the end, with no compile error.
    static const std::array<TCountryInfo, 50> table{{
        {QStringLiteral("PL"), QStringLiteral("Polska")},
        {QStringLiteral("AL"), QStringLiteral("Albania")},
        {QStringLiteral("AU"), QStringLiteral("Australia")},
        {QStringLiteral("AT"), QStringLiteral("Austria")},
        {QStringLiteral("BE"), QStringLiteral("Belgia")},
        {QStringLiteral("BY"), QStringLiteral("Białoruś")},
        {QStringLiteral("BA"), QStringLiteral("Bośnia i Hercegowina")},
        {QStringLiteral("BG"), QStringLiteral("Bułgaria")},
        {QStringLiteral("CN"), QStringLiteral("Chiny")},
        {QStringLiteral("HR"), QStringLiteral("Chorwacja")},
        {QStringLiteral("CY"), QStringLiteral("Cypr")},
        {QStringLiteral("ME"), QStringLiteral("Czarnogóra")},
        {QStringLiteral("CZ"), QStringLiteral("Czechy")},
        {QStringLiteral("DK"), QStringLiteral("Dania")},
        {QStringLiteral("EE"), QStringLiteral("Estonia")},
        {QStringLiteral("FI"), QStringLiteral("Finlandia")},
        {QStringLiteral("FR"), QStringLiteral("Francja")},
        {QStringLiteral("GR"), QStringLiteral("Grecja")},
        {QStringLiteral("GE"), QStringLiteral("Gruzja")},
        {QStringLiteral("ES"), QStringLiteral("Hiszpania")},
        {QStringLiteral("NL"), QStringLiteral("Holandia")},
        {QStringLiteral("IN"), QStringLiteral("Indie")},
        {QStringLiteral("IE"), QStringLiteral("Irlandia")},
        {QStringLiteral("IS"), QStringLiteral("Islandia")},
        {QStringLiteral("IL"), QStringLiteral("Izrael")},
        {QStringLiteral("JP"), QStringLiteral("Japonia")},
        {QStringLiteral("CA"), QStringLiteral("Kanada")},
        {QStringLiteral("KR"), QStringLiteral("Korea Południowa")},
        {QStringLiteral("LI"), QStringLiteral("Liechtenstein")},
        {QStringLiteral("LT"), QStringLiteral("Litwa")},
        {QStringLiteral("LU"), QStringLiteral("Luksemburg")},
        {QStringLiteral("LV"), QStringLiteral("Łotwa")},
        {QStringLiteral("MK"), QStringLiteral("Macedonia Północna")},
        {QStringLiteral("MT"), QStringLiteral("Malta")},
        {QStringLiteral("MD"), QStringLiteral("Mołdawia")},
        {QStringLiteral("DE"), QStringLiteral("Niemcy")},
        {QStringLiteral("NO"), QStringLiteral("Norwegia")},
        {QStringLiteral("PT"), QStringLiteral("Portugalia")},
        {QStringLiteral("RO"), QStringLiteral("Rumunia")},
        {QStringLiteral("RS"), QStringLiteral("Serbia")},
        {QStringLiteral("SK"), QStringLiteral("Słowacja")},
        {QStringLiteral("SI"), QStringLiteral("Słowenia")},
        {QStringLiteral("US"), QStringLiteral("Stany Zjednoczone")},
        {QStringLiteral("CH"), QStringLiteral("Szwajcaria")},
        {QStringLiteral("SE"), QStringLiteral("Szwecja")},
        {QStringLiteral("TR"), QStringLiteral("Turcja")},
        {QStringLiteral("UA"), QStringLiteral("Ukraina")},
        {QStringLiteral("HU"), QStringLiteral("Węgry")},
        {QStringLiteral("GB"), QStringLiteral("Wielka Brytania")},
        {QStringLiteral("IT"), QStringLiteral("Włochy")},
    }};
    return table;
}

const std::array<TCountryInfo, 28>& ViesTable()
{
    static const std::array<TCountryInfo, 28> table{{
        {QStringLiteral("AT"), QStringLiteral("Austria")},
        {QStringLiteral("BE"), QStringLiteral("Belgia")},
        {QStringLiteral("BG"), QStringLiteral("Bułgaria")},
        {QStringLiteral("HR"), QStringLiteral("Chorwacja")},
        {QStringLiteral("CY"), QStringLiteral("Cypr")},
        {QStringLiteral("CZ"), QStringLiteral("Czechy")},
        {QStringLiteral("DK"), QStringLiteral("Dania")},
        {QStringLiteral("EE"), QStringLiteral("Estonia")},
        {QStringLiteral("FI"), QStringLiteral("Finlandia")},
        {QStringLiteral("FR"), QStringLiteral("Francja")},
        {QStringLiteral("EL"), QStringLiteral("Grecja")},
        {QStringLiteral("ES"), QStringLiteral("Hiszpania")},
        {QStringLiteral("NL"), QStringLiteral("Holandia")},
        {QStringLiteral("IE"), QStringLiteral("Irlandia")},
        {QStringLiteral("XI"), QStringLiteral("Irlandia Północna")},
        {QStringLiteral("LT"), QStringLiteral("Litwa")},
        {QStringLiteral("LU"), QStringLiteral("Luksemburg")},
        {QStringLiteral("LV"), QStringLiteral("Łotwa")},
        {QStringLiteral("MT"), QStringLiteral("Malta")},
        {QStringLiteral("DE"), QStringLiteral("Niemcy")},
        {QStringLiteral("PL"), QStringLiteral("Polska")},
        {QStringLiteral("PT"), QStringLiteral("Portugalia")},
        {QStringLiteral("RO"), QStringLiteral("Rumunia")},
        {QStringLiteral("SK"), QStringLiteral("Słowacja")},
        {QStringLiteral("SI"), QStringLiteral("Słowenia")},
        {QStringLiteral("SE"), QStringLiteral("Szwecja")},
        {QStringLiteral("HU"), QStringLiteral("Węgry")},
        {QStringLiteral("IT"), QStringLiteral("Włochy")},
    }};
    return table;
}

// Linear search in which the first match wins. An empty result can stand for "not found" because
// each table entry has a name.
QString NameIn(std::span<const TCountryInfo> table, const QString& code)
{
    for (const TCountryInfo& c : table)
        if (c.Code.compare(code, Qt::CaseInsensitive) == 0)
            return c.Name;
    return {};
}

constexpr std::array<int, 9> kNipWeights{6, 5, 7, 2, 3, 4, 5, 6, 7};
constexpr std::array<int, 8> kRegon9Weights{8, 9, 2, 3, 4, 5, 6, 7};
// The fifth weight is 0, so that digit has no effect on this sum; the nine-digit check, where it
// has weight 4, covers it.
constexpr std::array<int, 13> kRegon14Weights{2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8};

// The VIES-active NIPs; written on the main thread, read from anywhere, so the
// swap is guarded.
struct TViesActive {
    std::mutex Lock;
    QStringList Nips;
    QString Source; // the database the list was last read from whole; empty when set otherwise
};

TViesActive& ViesActive()
{
    static TViesActive state;
    return state;
}

} // namespace

// ---- text cleaning ----------------------------------------------------------------

bool IsWhitespaceOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }

QString CollapseWhitespace(const QString& text)
{
    // Most texts (stored names and addresses) are already collapsed: they are
    // returned shared, without building a copy. A lone space between two
    // other characters is the only white space such a text holds.
    bool collapsed = true;
    for (qsizetype i = 0; i < text.size() && collapsed; ++i) {
        const QChar c = text[i];
        // A space passes when it is neither first nor last and no second space follows; a tab
        // after it is caught in the next round. ASCII characters are judged by their code alone,
        // which spares the Unicode look-ups for plain letters and digits.
        if (c == u' ')
            collapsed = i > 0 && i + 1 < text.size() && text[i + 1] != u' ';
        else if (c.unicode() < 0x80 ? (c.unicode() < 0x20 || c.unicode() == 0x7F) : IsWhitespaceOrControl(c))
            collapsed = false;
    }
    if (collapsed)
        return text;
    QString out;
    out.reserve(text.size());
    // The space is owed rather than written at once. It is added when another character follows,
    // so a run at the end leaves nothing, and a run at the start owes nothing because out is still
    // empty.
    bool pendingSpace = false;
    for (QChar c : text) {
        if (IsWhitespaceOrControl(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

QString RemoveWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!IsWhitespaceOrControl(c))
            out += c;
    return out;
}

QString DigitsOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (IsAsciiDigit(c))
            out += c;
    return out;
}

QString TrimWhitespace(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsWhitespaceOrControl(text[start]))
        ++start;
    while (end > start && IsWhitespaceOrControl(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString NormalizeDocumentEmails(const QString& text)
{
    QStringList items;
    QString current;
    // Ends the current item. Neighbouring separators, as in "a; b", call this with nothing
    // collected, and the empty item is skipped.
    auto flush = [&] {
        if (!current.isEmpty())
            items << current;
        current.clear();
    };
    for (QChar c : text) {
        if (c == u';' || c == u',' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            flush();
        else
            current += c;
    }
    flush();
    return items.join(QStringLiteral("; "));
}

// ---- NIP, REGON, BDO, e-mail ----------------------------------------------------------

QString NormalizeNip(const QString& text)
{
    // White space goes first so that a prefix behind leading blanks is found at the start. Dashes
    // fall away in the last step, so "PL 123-456-32-18" gives "1234563218". The length is not
    // tested here.
    QString t = RemoveWhitespace(text);
    if (t.startsWith(QStringLiteral("PL"), Qt::CaseInsensitive))
        t.remove(0, 2);
    return DigitsOnly(t);
}

QString FormatTaxIdWithDashes(const QString& text)
{
    // Ten digits among other characters qualify as well: "PL 1234563218" becomes "123-456-32-18",
    // without its prefix.
    const QString d = DigitsOnly(text);
    if (d.size() != 10)
        return text;
    // Built directly: the lists format every NIP they show.
    const QStringView v(d);
    QString out;
    out.reserve(13);
    out.append(v.mid(0, 3)).append(u'-').append(v.mid(3, 3)).append(u'-').append(v.mid(6, 2)).append(u'-').append(v.mid(8, 2));
    return out;
}

bool IsValidNip(const QString& text)
{
    // The length test comes first because the code below indexes up to text[9]. A number typed
    // with dashes fails here unless NormalizeNip has cleaned it.
    if (text.size() != 10 || !AllAsciiDigits(text))
        return false;
    if (text[0] == u'0' || (text[1] == u'0' && text[2] == u'0'))
        return false;
    // Example: 1234563218 gives 6+10+21+8+15+24+15+12+7 = 118, and 118 % 11 = 8, which matches the
    // last digit.
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += DigitAt(text, i) * kNipWeights[size_t(i)];
    const int remainder = sum % 11;
    return remainder != 10 && DigitAt(text, 9) == remainder;
}

int RegonCheckDigit(const QString& digits, std::span<const int> weights, int count)
{
    int sum = 0;
    // Stops at the shortest of count, digits and weights, so a short text is not read past its end
    // and an empty one gives 0. The characters must already be ASCII digits.
    for (int i = 0; i < count && i < digits.size() && size_t(i) < weights.size(); ++i)
        sum += DigitAt(digits, i) * weights[size_t(i)];
    const int remainder = sum % 11;
    return remainder == 10 ? 0 : remainder;
}

bool IsValidRegon(const QString& text)
{
    if ((text.size() != 9 && text.size() != 14) || !AllAsciiDigits(text))
        return false;
    // For 123456785 the sum is 8+18+6+12+20+30+42+56 = 192, and 192 % 11 = 5, the ninth digit. A
    // fourteen-digit number has to pass this on its first nine digits too.
    if (DigitAt(text, 8) != RegonCheckDigit(text, kRegon9Weights, 8))
        return false;
    // Example: the first thirteen digits of 12345678512347 sum to 260, and 260 % 11 = 7, the last
    // digit.
    return text.size() == 9 || DigitAt(text, 13) == RegonCheckDigit(text, kRegon14Weights, 13);
}

bool IsValidBdo(const QString& text) { return text.size() == 9 && AllAsciiDigits(text); }

bool IsValidEmail(const QString& text)
{
    if (text.isEmpty() || text.size() > 255)
        return false;
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    const qsizetype at = text.indexOf(u'@');
    if (at < 1 || text.indexOf(u'@', at + 1) >= 0)
        return false;
    // After the at-sign: something, a dot, something.
    const QString domain = text.mid(at + 1);
    // The first and last characters of the domain are left out, so the dot needs a neighbour on
    // both sides: "b.c" passes, ".bc" and "bc." do not.
    for (qsizetype i = 1; i + 1 < domain.size(); ++i)
        if (domain[i] == u'.')
            return true;
    return false;
}

// ---- countries and currencies ---------------------------------------------------------

std::span<const TCountryInfo> Countries() { return CountryTable(); }

std::span<const TCountryInfo> ViesCountries() { return ViesTable(); }

const QStringList& CurrencyCodes()
{
    static const QStringList codes{QStringLiteral("PLN"), QStringLiteral("EUR"), QStringLiteral("USD"),
                                   QStringLiteral("GBP"), QStringLiteral("CHF"), QStringLiteral("CZK"),
                                   QStringLiteral("DKK"), QStringLiteral("NOK"), QStringLiteral("SEK"),
                                   QStringLiteral("HUF"), QStringLiteral("UAH"), QStringLiteral("JPY"),
                                   QStringLiteral("CNY")};
    return codes;
}

bool IsViesCountry(const QString& code) { return !code.isEmpty() && !NameIn(ViesTable(), code).isEmpty(); }

QString CountryName(const QString& code)
{
    if (code.isEmpty())
        return {};
    QString name = NameIn(CountryTable(), code);
    // This second look-up matters for EL and XI, the two VIES codes that the country table lacks;
    // EL gives "Grecja" just as GR does.
    if (name.isEmpty())
        name = NameIn(ViesTable(), code);
    return name;
}

QString CountryDisplayText(const QString& code)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return QStringLiteral("(nie podano)");
    const QString name = CountryName(c);
    if (name.isEmpty())
        return c.toUpper();
    return c.toUpper() + QStringLiteral(" - ") + name;
}

QString CountryCodeOfDisplayText(const QString& text)
{
    // Undoes CountryDisplayText, so the placeholder must stay the same text in both. A bare code
    // such as "de" has no " - " to cut at and comes back as "DE".
    const QString t = text.trimmed();
    if (t.isEmpty() || t == u"(nie podano)")
        return {};
    const qsizetype dash = t.indexOf(QStringLiteral(" - "));
    return (dash >= 0 ? t.left(dash) : t).trimmed().toUpper();
}

void FillCountryList(QStringList& list, bool viesOnly)
{
    list.clear();
    const std::span<const TCountryInfo> table = viesOnly ? ViesCountries() : Countries();
    list.reserve(qsizetype(table.size()));
    for (const TCountryInfo& c : table)
        list << c.Code + QStringLiteral(" - ") + c.Name;
}

void FillCurrencyList(QStringList& list) { list = CurrencyCodes(); }

// ---- EU VAT numbers ------------------------------------------------------------------------

bool SplitVatPrefix(const QString& text, QString& prefix, QString& number)
{
    // Cleared first, so a false result leaves both empty instead of holding values from an earlier
    // call.
    prefix.clear();
    number.clear();
    const QString t = RemoveWhitespace(text).toUpper();
    if (t.size() <= 3 || !IsAsciiUpper(t[0]) || !IsAsciiUpper(t[1]))
        return false;
    const QString p = t.left(2);
    if (p == u"PL" || !IsViesCountry(p))
        return false;
    prefix = p;
    number = t.mid(2);
    return true;
}

QString ComposeVatId(const QString& country, const QString& number, bool prefixPolish)
{
    const QString n = CollapseWhitespace(number);
    const QString c = country.trimmed().toUpper();
    if (n.isEmpty())
        return {};
    if (!c.isEmpty() && c != u"PL") {
        // VIES writes Greece as EL, so country GR with number 123 gives EL123.
        const QString e = c == u"GR" ? QStringLiteral("EL") : c;
        if (IsViesCountry(e)) {
            const QString m = RemoveWhitespace(n).toUpper();
            // A prefix typed with the number is not doubled: DE with "de 123" and DE with "123"
            // both give DE123.
            return m.startsWith(e) ? m : e + m;
        }
        return n.toUpper().startsWith(c) ? n : c + u' ' + n;
    }
    const QString d = NormalizeNip(n);
    // Other lengths stay as typed apart from collapsed white space, and so does a NIP without
    // prefixPolish, dashes included.
    if (prefixPolish && d.size() == 10)
        return QStringLiteral("PL") + d;
    return n;
}

QString VatIdText(const QString& country, const QString& number)
{
    const QString c = country.trimmed().toUpper();
    const bool polish = c.isEmpty() || c == u"PL";
    return ComposeVatId(country, number, polish && IsViesActiveNip(number));
}

void SetViesActiveNips(const QStringList& nips, const QString& source)
{
    // Cleaning and sorting work on a local list before the lock is taken, so readers wait just for
    // the assignments at the end.
    QStringList cleaned;
    cleaned.reserve(nips.size());
    for (const QString& nip : nips) {
        const QString n = NormalizeNip(nip);
        if (!n.isEmpty())
            cleaned << n;
    }
    // AddViesActiveNip and IsViesActiveNip search by halving, which gives wrong answers on an
    // unsorted list.
    std::sort(cleaned.begin(), cleaned.end());
    cleaned.erase(std::unique(cleaned.begin(), cleaned.end()), cleaned.end());
    // List and source change under one lock, so AddViesActiveNip cannot match a new source against
    // an old list.
    std::lock_guard guard(ViesActive().Lock);
    ViesActive().Nips = std::move(cleaned);
    ViesActive().Source = source;
}

// The empty source makes later AddViesActiveNip calls return false until a list is set with a
// named source.
void SetViesActiveNips(const QStringList& nips) { SetViesActiveNips(nips, QString()); }

bool AddViesActiveNip(const QString& source, const QString& nip)
{
    const QString n = NormalizeNip(nip);
    std::lock_guard guard(ViesActive().Lock);
    TViesActive& state = ViesActive();
    // A NIP must not be mixed into a list that came from another database or has no known source.
    if (source.isEmpty() || state.Source != source)
        return false;
    // Nothing to add leaves the list current, so the caller is not sent to read it whole.
    if (n.isEmpty())
        return true;
    const auto at = std::lower_bound(state.Nips.begin(), state.Nips.end(), n);
    if (at == state.Nips.end() || *at != n)
        state.Nips.insert(at, n);
    return true;
}

QStringList ViesActiveNips()
{
    std::lock_guard guard(ViesActive().Lock);
    // The copy is taken while the lock is held. Qt shares the data until one side changes, so a
    // later insert leaves the caller's list as it was.
    return ViesActive().Nips;
}

bool IsViesActiveNip(const QString& number)
{
    const QString n = NormalizeNip(number);
    if (n.size() != 10)
        return false;
    std::lock_guard guard(ViesActive().Lock);
    // The const reference keeps begin() from detaching the list, which could copy it whole.
    const QStringList& nips = ViesActive().Nips;
    return std::binary_search(nips.begin(), nips.end(), n);
}

} // namespace vendaro
