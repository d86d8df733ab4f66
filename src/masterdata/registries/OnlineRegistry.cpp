/*
 * Turns registry data into values that can be compared and text that can be shown: addresses, tax
 * numbers, statuses, dates and XML content. The functions keep no state between calls; each works
 * from its arguments or from the fields of its own struct. Free-form input is first reduced to a
 * bare form, and comparisons and lookups then rely on that form. Failure is reported through the
 * return value, as an empty text, a null date, false or -1. Summary ties several of the helpers
 * together into one Polish message about a tax number.
 */
#include "masterdata/registries/OnlineRegistry.h"

#include "base/PolishText.h"
#include "masterdata/company/TaxIdentifiers.h"

namespace vendaro {

namespace {

// Keeps ASCII letters and digits only, so spaces, dashes and accented letters all disappear.
QString KeepLettersAndDigits(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) result += c;
    }
    return result;
}

}  // namespace

// A place without street names falls back to the city: city "Osiek", building "12", apartment "3"
// gives "Osiek 12/3". An apartment without a building number is left out.
QString TRegistryAddress::Line1() const {
    QString place = Street.trimmed();
    if (place.isEmpty()) place = City.trimmed();
    QString number = BuildingNo.trimmed();
    const QString apartment = ApartmentNo.trimmed();
    if (!number.isEmpty() && !apartment.isEmpty()) number += u'/' + apartment;
    return JoinNonEmpty({place, number}, QStringLiteral(" "));
}

QString TRegistryAddress::Line2() const {
    QString post = PostOffice.trimmed();
    if (post.isEmpty()) post = City.trimmed();
    return JoinNonEmpty({PostalCode, post}, QStringLiteral(" "));
}

// Only what the two lines would print counts, so an address holding just a commune, county or
// voivodeship is empty.
bool TRegistryAddress::IsEmpty() const { return Line1().isEmpty() && Line2().isEmpty(); }

QString TVatWhiteListEntry::Address() const {
    const QString residence = ResidenceAddress.trimmed();
    return residence.isEmpty() ? WorkingAddress.trimmed() : residence;
}

// Only the argument is normalised, so AccountNumbers must hold upper-case entries without spaces
// or the "PL" prefix to match. An empty account never matches.
bool TVatWhiteListEntry::HasAccount(const QString& account) const {
    QString normalised = KeepLettersAndDigits(account.toUpper());
    if (normalised.startsWith(u"PL")) normalised.remove(0, 2);
    return !normalised.isEmpty() && AccountNumbers.contains(normalised);
}

bool TCeidgEntry::IsActive() const {
    return Found && Status.compare(u"AKTYWNY", Qt::CaseInsensitive) == 0;
}

// The status plays no part here: an active entry can still carry a risk, and an entry that was not
// found never does.
bool TCeidgEntry::HasRisk() const {
    return Found && (NipRevoked || NipInvalidated || DeathDate.isValid() || !Bankruptcies.isEmpty() ||
                     !Bans.isEmpty());
}

// Prefers the first active entity, then the first of any kind. With no entities it returns a
// default one, whose null EndDate makes IsActive() true, so check HasRegon() before relying on the
// result.
TRegonEntity TNipLookup::MainRegonEntity() const {
    for (const TRegonEntity& entity : RegonEntities) {
        if (entity.IsActive()) return entity;
    }
    return RegonEntities.isEmpty() ? TRegonEntity{} : RegonEntities.first();
}

// For each requested registry an error takes precedence over data, and "not found" appears only
// once the check was made. A registry requested but not yet checked, with no error or data, adds
// nothing.
QString TNipLookup::Summary() const {
    QStringList sentences;
    if (Registries.count(nrRegon)) {
        if (!RegonError.isEmpty()) {
            sentences << QStringLiteral("REGON: ") + RegonError;
        } else if (HasRegon()) {
            const TRegonEntity main = MainRegonEntity();
            QString text = QStringLiteral("REGON: ") + main.Name;
            if (main.EndDate.isValid())
                text += QStringLiteral(" - działalność zakończona %1").arg(FormatDatePl(main.EndDate));
            sentences << text + u'.';
        } else if (RegonChecked) {
            sentences << QStringLiteral("REGON: nie znaleziono podmiotu.");
        }
    }
    if (Registries.count(nrVat)) {
        if (!VatError.isEmpty()) {
            sentences << QStringLiteral("Wykaz VAT: ") + VatError;
        } else if (VatChecked) {
            // Status counts only when Found is set; otherwise the not-found wording is used
            // whatever Status holds.
            QString text = QStringLiteral("Wykaz VAT: ") + VatPayerStatusText(Vat.Found ? Vat.Status : vlsNotFound);
            if (!Vat.RequestId.isEmpty())
                text += QStringLiteral(" (identyfikator zapytania ") + Vat.RequestId + u')';
            sentences << text + u'.';
        }
    }
    return JoinNonEmpty(sentences, QStringLiteral(" "));
}

// "PL 123-456-32-18" becomes "1234563218". The length is not checked here; that is left to
// IsValidRegistryNip.
QString RegistryNipDigits(const QString& text) {
    QString value = text.trimmed().toUpper();
    if (value.startsWith(u"PL")) value.remove(0, 2);
    QString digits;
    for (QChar c : value) {
        if (c >= u'0' && c <= u'9') digits += c;
    }
    return digits;
}

// Expects bare digits, as RegistryNipDigits returns them; dashes or a prefix make the number
// invalid.
bool IsValidRegistryNip(const QString& text) {
    if (text.size() != 10) return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    static constexpr int kWeights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += kWeights[i] * (text[i].unicode() - u'0');
    // The weighted sum modulo 11 must equal the tenth digit. For 1234563218 the sum is 118, the
    // remainder 8, and the last digit 8, so it passes. A remainder of 10 fits no single digit and
    // is rejected.
    const int remainder = sum % 11;
    return remainder != 10 && remainder == text[9].unicode() - u'0';
}

// Groups ten characters as 3-3-2-2, so "1234563218" becomes "123-456-32-18"; text of another
// length comes back unchanged.
QString FormatNipWithDashes(const QString& text) {
    if (text.size() != 10) return text;
    return text.mid(0, 3) + u'-' + text.mid(3, 3) + u'-' + text.mid(6, 2) + u'-' + text.mid(8, 2);
}

QString VatPayerStatusText(TVatListStatus status) {
    switch (status) {
    case vlsActive: return QStringLiteral("czynny podatnik VAT");
    case vlsExempt: return QStringLiteral("podatnik VAT zwolniony");
    case vlsNotRegistered: return QStringLiteral("podmiot niezarejestrowany jako podatnik VAT");
    default: return QStringLiteral("brak podmiotu w wykazie podatników VAT");
    }
}

// Unrecognised or empty text gives vlsNotRegistered, never vlsNotFound; absence from the list is
// carried by the entry's Found flag.
TVatListStatus ParseVatStatus(const QString& text) {
    const QString value = text.trimmed().toLower();
    if (value == u"czynny") return vlsActive;
    if (value == u"zwolniony") return vlsExempt;
    return vlsNotRegistered;
}

QString CeidgStatusText(const TCeidgEntry& entry) {
    const QString status = entry.Status.toUpper();
    if (status == u"AKTYWNY") return QStringLiteral("aktywna");
    if (status == u"ZAWIESZONY") return QStringLiteral("zawieszona");
    if (status == u"WYKRESLONY") return QStringLiteral("wykreślona");
    if (status == u"OCZEKUJE_NA_ROZPOCZECIE_DZIALANOSCI")
        return QStringLiteral("oczekuje na rozpoczęcie działalności");
    if (status == u"WYLACZNIE_W_FORMIE_SPOLKI") return QStringLiteral("wyłącznie w formie spółki cywilnej");
    // A status without a translation is still shown, in lower case.
    return entry.Status.toLower();
}

// VIES uses "EL" for Greece where the ISO code is "GR".
QString ViesCountryCode(const QString& text) {
    const QString code = text.trimmed().toUpper();
    return code == u"GR" ? QStringLiteral("EL") : code;
}

// Removes a country prefix only when it agrees with the country given. For Greece both spellings
// go: country "GR" with "EL 123456789" or "GR123456789" gives "123456789".
QString ViesVatNumber(const QString& country, const QString& number) {
    QString value = KeepLettersAndDigits(number.toUpper());
    const QString code = ViesCountryCode(country);
    if (!code.isEmpty() && value.startsWith(code))
        value.remove(0, code.size());
    else if (code == u"EL" && value.startsWith(u"GR"))
        value.remove(0, 2);
    return value;
}

QString XmlEscapeText(const QString& text) {
    QString result = text;
    // The ampersand must go first; later it would also escape the ampersands of the new entities,
    // turning "<" into "&amp;lt;".
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    result.replace(u'\'', QStringLiteral("&apos;"));
    return result;
}

namespace {

// The text of one entity name (between "&" and ";"), or an empty text when it is not one we decode.
QString DecodeEntityName(QStringView name) {
    if (name == u"lt") return QStringLiteral("<");
    if (name == u"gt") return QStringLiteral(">");
    if (name == u"amp") return QStringLiteral("&");
    if (name == u"quot") return QStringLiteral("\"");
    if (name == u"apos") return QStringLiteral("'");
    // The length test also guards the read of name[1] below.
    if (name.size() < 2 || name[0] != u'#') return {};
    bool hex = name[1] == u'x' || name[1] == u'X';
    QStringView digits = name.mid(hex ? 2 : 1);
    if (digits.isEmpty()) return {};
    char32_t code = 0;
    for (QChar c : digits) {
        int value;
        if (c >= u'0' && c <= u'9') value = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f') value = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') value = c.unicode() - u'A' + 10;
        else return {};
        // Builds the number digit by digit: "#x41" gives 4, then 4 * 16 + 1 = 65, the letter A.
        code = code * (hex ? 16 : 10) + value;
        if (code > 0x10FFFF) return {};  // also keeps a long run of digits from overflowing
    }
    // Zero and the surrogate range are not characters XML can refer to, so such references count
    // as undecodable.
    if (code < 1 || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return QString::fromUcs4(&code, 1);
}

}  // namespace

// Decodes in a single pass and does not rescan its output, so "&amp;lt;" becomes "&lt;" and not
// "<". Anything that cannot be decoded is copied as it stands.
QString XmlDecodeEntities(const QString& text) {
    if (!text.contains(u'&')) return text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'&') {
            // Only the next few characters: a long text of "&" without ";" stays linear.
            const qsizetype near = QStringView(text).mid(i + 1, 10).indexOf(u';');
            // The search result is relative to i + 1 and is turned into a position in the whole
            // text. In "a&lt;" i is 1 and near is 2, so the semicolon is at 4 and the name is 2
            // characters long.
            const qsizetype semicolon = near < 0 ? -1 : i + 1 + near;
            if (semicolon > 0) {
                const QString decoded = DecodeEntityName(QStringView(text).mid(i + 1, semicolon - i - 1));
                if (!decoded.isEmpty()) {
                    result += decoded;
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        result += c;
        ++i;
    }
    return result;
}

// Reads a leading yyyy-MM-dd and ignores what follows, so "2024-02-29T10:00:00" gives 29 February
// 2024. No time zone shift is applied. Impossible dates such as "2023-02-29" give a null date.
QDate ParseRegistryDate(const QString& text) {
    const QString value = text.trimmed();
    // Requiring ten characters first keeps the indexed reads within the text.
    if (value.size() <= 9 || value[4] != u'-' || value[7] != u'-') return {};
    bool okYear = false, okMonth = false, okDay = false;
    const int year = value.mid(0, 4).toInt(&okYear);
    const int month = value.mid(5, 2).toInt(&okMonth);
    const int day = value.mid(8, 2).toInt(&okDay);
    if (!okYear || !okMonth || !okDay) return {};
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

// Parts are trimmed before the test, so blank ones leave no stray separator and callers may pass
// raw fields.
QString JoinNonEmpty(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) kept << trimmed;
    }
    return kept.join(separator);
}

// Only the searched number is normalised: each lookup must already store its Nip as bare digits to
// be found. The first match wins.
int IndexOfNipLookup(const QList<TNipLookup>& lookups, const QString& nip) {
    const QString digits = RegistryNipDigits(nip);
    for (int i = 0; i < lookups.size(); ++i) {
        if (lookups[i].Nip == digits) return i;
    }
    return -1;
}

// Unlike IndexOfNipLookup, this normalises both sides, so entries may keep the number in any
// punctuation.
int IndexOfWhiteListEntry(const QList<TVatWhiteListEntry>& entries, const QString& nip) {
    const QString digits = RegistryNipDigits(nip);
    for (int i = 0; i < entries.size(); ++i) {
        if (RegistryNipDigits(entries[i].Nip) == digits) return i;
    }
    return -1;
}

// Matches a whole element exactly, letter case included; no trimming or normalising is done.
bool ContainsRegistryText(const TRegistryTextArray& texts, const QString& text) { return texts.contains(text); }

}  // namespace vendaro
