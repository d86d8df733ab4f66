// The vehicle proposed for a purchase invoice without one: its numbers in the
// invoice's text, else the supplier's earlier vehicles, else the fuel bought.
#include "purchases/vehicles/PurchaseVehicleChecks.h"

#include "base/Format.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// The kind's place in the set, for example fkLpg = 2 gives 1 << 2 = 4.
constexpr TFuelKinds Bit(TFuelKind kind) { return TFuelKinds(1u << kind); }

bool IsAlnum(QChar c) { return c.isLetterOrNumber(); }

bool HasDigit(const QString& text)
{
    for (QChar c : text)
        if (c.isDigit())
            return true;
    return false;
}

bool HasLetter(const QString& text)
{
    for (QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

// The kind one token adds, with its neighbours; -1 for none.
int FuelKindOfToken(const QString& prev, const QString& token, const QString& next)
{
    // Words that turn a following 95, 98 or 100 into petrol. Without one of them in front the
    // number may be a quantity or a price and is ignored.
    static const QStringList petrolBrands{QStringLiteral("PB"),      QStringLiteral("E"),
                                          QStringLiteral("EFECTA"),  QStringLiteral("VERVA"),
                                          QStringLiteral("MILES"),   QStringLiteral("MILESPLUS"),
                                          QStringLiteral("ULTIMATE"), QStringLiteral("DYNAMIC"),
                                          QStringLiteral("FUELSAVE"), QStringLiteral("POWER"),
                                          QStringLiteral("SUPER")};
    // Compares as Latin-1, so words with Polish letters such as Ł are tested with QStringLiteral
    // below instead.
    const auto is = [&](const char* text) { return token == QLatin1String(text); };
    // ON is the Polish trade name of diesel; ON followed by LINE is the split word on-line.
    if (is("ON") && next != QLatin1String("LINE"))
        return fkDiesel;
    if (token.endsWith(QLatin1String("DIESEL")) || is("ADBLUE") || (is("AD") && next == QLatin1String("BLUE")))
        return fkDiesel;
    if (is("OLEJ") && next.startsWith(QLatin1String("NAP")))
        return fkDiesel;
    if (token.startsWith(QLatin1String("BENZYN")) || is("PB95") || is("PB98") || is("E95"))
        return fkPetrol;
    if ((is("95") || is("98") || is("100")) && petrolBrands.contains(prev))
        return fkPetrol;
    if (is("LPG") || is("AUTOGAS") || token.startsWith(QLatin1String("AUTOGAZ")))
        return fkLpg;
    if (is("CNG") || is("LNG"))
        return fkCng;
    if (token.startsWith(QStringLiteral("ŁADOWANI")) || token.startsWith(QLatin1String("LADOWANI")) || is("CHARGING"))
        return fkCharging;
    if (token.startsWith(QStringLiteral("WODÓR")) || token.startsWith(QLatin1String("WODORU")) || is("H2"))
        return fkHydrogen;
    return -1;
}

// The set of what can be bought for the vehicle: an LPG or CNG car also takes petrol, and a hybrid
// may burn petrol or diesel because the powertrain does not tell which.
TFuelKinds AllowedFuel(TVehiclePowertrain powertrain)
{
    switch (powertrain) {
    case vpPetrol: return Bit(fkPetrol);
    case vpDiesel: return Bit(fkDiesel);
    case vpLpg: return Bit(fkPetrol) | Bit(fkLpg);
    case vpCng: return Bit(fkPetrol) | Bit(fkCng);
    case vpHybrid: return Bit(fkPetrol) | Bit(fkDiesel);
    case vpPlugInHybrid: return Bit(fkPetrol) | Bit(fkDiesel) | Bit(fkCharging);
    case vpElectric: return Bit(fkCharging);
    case vpHydrogen: return Bit(fkHydrogen);
    }
    return 0;
}

} // namespace

// Gives nothing without a Reason. If the vehicle is in the list, the text names it; an ambiguous
// hint, or an id missing from the list, falls back to the general form.
QString TPurchaseVehicleHint::Text(const TVehicles& vehicles) const
{
    if (Reason.isEmpty())
        return QString();
    const int index = Found() ? VehicleIndexOf(vehicles, VehicleId) : -1;
    if (index >= 0)
        return Format(QStringLiteral("Podpowiedź pojazdu: %s - %s."), vehicles[index].Caption(), Reason);
    return Format(QStringLiteral("Pojazd: %s."), Reason);
}

// The bars between the names and the blanks left in place of XML tags keep neighbouring values
// from growing together; without them 12 and 34 from two elements would read as 1234.
QString PurchaseVehicleSearchText(const TPurchaseInvoice& invoice, const QString& xml)
{
    QString text;
    for (const TPurchaseLine& line : invoice.Lines)
        text += line.Name + QStringLiteral(" | ");
    text += invoice.Description;
    if (!xml.isEmpty()) {
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        text += QStringLiteral(" | ") + QString(xml).replace(tag, QStringLiteral(" "));
    }
    return text;
}

// Upper-cases the text and cuts it at every character that is neither a letter nor a digit, so PO
// 12-345 gives PO, 12 and 345.
QStringList TokenizeForMatch(const QString& text)
{
    QStringList tokens;
    QString current;
    for (QChar c : text.toUpper()) {
        if (IsAlnum(c)) {
            current += c;
        } else if (!current.isEmpty()) {
            tokens << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        tokens << current;
    return tokens;
}

QString NormalizeMatchText(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return QString(text).replace(spaces, QStringLiteral(" ")).toUpper();
}

// Looks for target as the join of up to maximumRun neighbouring whole tokens. PO, 12, 345 grow to
// PO, PO12, PO12345 and match PO12345, while a single token XPO12345 does not. The target must
// already be upper-case and free of separators, as the tokens are.
bool ContainsTokenRun(const QStringList& tokens, const QString& target, int maximumRun)
{
    if (target.isEmpty())
        return false;
    for (int start = 0; start < tokens.size(); ++start) {
        QString joined;
        for (int n = 0; n < maximumRun && start + n < tokens.size(); ++n) {
            joined += tokens[start + n];
            if (joined == target)
                return true;
            if (joined.size() >= target.size() || !target.startsWith(joined))
                break;
        }
    }
    return false;
}

// Fewer than four characters, or letters or digits alone, could turn up by chance in ordinary
// invoice text.
bool IsPlausibleRegistration(const QString& text) { return text.size() > 3 && HasLetter(text) && HasDigit(text); }

bool ContainsWholeCode(const QString& text, const QString& code)
{
    if (code.isEmpty())
        return false;
    for (qsizetype at = text.indexOf(code); at >= 0; at = text.indexOf(code, at + 1)) {
        const qsizetype end = at + code.size();
        if (at > 0 && IsAlnum(text[at - 1]))
            continue;
        if (end < text.size() && IsAlnum(text[end]))
            continue;
        // A comma or full stop followed by a digit makes the find part of a decimal number: 1234
        // in 1234,56 is an amount. With no digit after it the mark just ends a phrase. The next
        // test does the same on the left, for 1234 in 5,1234.
        if (end + 1 < text.size() && (text[end] == u',' || text[end] == u'.') && text[end + 1].isDigit())
            continue;
        if (at >= 2 && text[at - 2].isDigit() && (text[at - 1] == u',' || text[at - 1] == u'.'))
            continue;
        return true;
    }
    return false;
}

bool MatchContractNumber(const QString& normalizedText, const QStringList& tokens, const QString& contractNumber)
{
    const QString compact = TokenizeForMatch(contractNumber).join(QString());
    // Short codes and codes without digits are refused before the search, because they are too
    // common in plain text.
    if (compact.size() < 4 || !HasDigit(compact))
        return false;
    if (ContainsWholeCode(normalizedText, NormalizeMatchText(contractNumber.trimmed())))
        return true;
    // Tokens are joined only for numbers with a letter: LO/1234/24 is also found as LO 1234 24.
    // Digits alone could be put together from unrelated amounts, so such a number has to appear as
    // written.
    return HasLetter(compact) && ContainsTokenRun(tokens, compact, 8);
}

// The order decides when several numbers of one vehicle appear: registration, contract, then VIN.
// A registration may be spread over up to three tokens, whereas the VIN has to be one whole token
// of 17 characters.
int MatchVehicleInText(const TVehicle& vehicle, const QString& normalizedText, const QStringList& tokens)
{
    const QString registration = NormalizeRegistrationNumber(vehicle.RegistrationNumber);
    if (IsPlausibleRegistration(registration) && ContainsTokenRun(tokens, registration, 3))
        return 1;
    if (!vehicle.ContractNumber.isEmpty() && MatchContractNumber(normalizedText, tokens, vehicle.ContractNumber))
        return 2;
    const QString vin = NormalizeRegistrationNumber(vehicle.Vin);
    if (vin.size() == 17 && tokens.contains(vin))
        return 3;
    return 0;
}

// Unit names are read along with line names; the description is used only when there are no lines.
// Fuels add up, so LPG on one line and PB 95 on another give 4 + 1 = 5.
TFuelKinds PurchaseFuelKinds(const TPurchaseInvoice& invoice)
{
    QString source;
    for (const TPurchaseLine& line : invoice.Lines)
        source += line.Name + u' ' + line.UnitName + QStringLiteral(" | ");
    if (invoice.Lines.isEmpty())
        source = invoice.Description;
    const QStringList tokens = TokenizeForMatch(source);
    TFuelKinds kinds = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const int kind = FuelKindOfToken(i > 0 ? tokens[i - 1] : QString(), tokens[i],
                                         i + 1 < tokens.size() ? tokens[i + 1] : QString());
        if (kind >= 0)
            kinds |= Bit(TFuelKind(kind));
    }
    return kinds;
}

// Every kind on the invoice must be allowed. Petrol and diesel together are 3, a diesel vehicle
// allows 2, and the remaining 1 rejects it. An empty set fits every vehicle.
bool VehicleAcceptsFuel(const TVehicle& vehicle, TFuelKinds kinds)
{
    return (kinds & ~AllowedFuel(vehicle.Powertrain)) == 0;
}

QString FuelKindsText(TFuelKinds kinds)
{
    // Indexed by TFuelKind, so the order must follow the enum.
    static const char* const names[] = {"benzyna", "olej napędowy", "LPG", "CNG", "ładowanie", "wodór"};
    QStringList members;
    for (int k = fkPetrol; k <= fkHydrogen; ++k)
        if (kinds & Bit(TFuelKind(k)))
            members << QString::fromUtf8(names[k]);
    return members.join(QStringLiteral(" i "));
}

TPurchaseVehicleHint SuggestPurchaseVehicle(const TPurchaseInvoice& invoice, const QString& searchText,
                                            const TVehicles& vehicles, const QList<int>& supplierVehicleIds)
{
    // Three sources are tried in order, and the first with a result ends the search. One vehicle
    // is proposed as VehicleId; several go to Candidates with VehicleId left at 0, for the user to
    // choose.
    TPurchaseVehicleHint hint;
    if (!searchText.isEmpty()) {
        const QStringList tokens = TokenizeForMatch(searchText);
        const QString normalized = NormalizeMatchText(searchText);
        TVehicles matches;
        int answer = 0;
        // Vehicles not in use on the invoice date are searched too; the period of use is applied
        // only to the weaker sources further down.
        for (const TVehicle& v : vehicles) {
            const int a = MatchVehicleInText(v, normalized, tokens);
            if (a != 0) {
                matches << v;
                answer = a;
            }
        }
        if (matches.size() == 1) {
            const TVehicle& v = matches.first();
            hint.VehicleId = v.Id;
            if (answer == 1)
                hint.Reason = Format(QStringLiteral("numer rejestracyjny %s na fakturze"), v.RegistrationNumber);
            else if (answer == 2)
                hint.Reason = Format(QStringLiteral("numer umowy %s na fakturze"), v.ContractNumber);
            else
                hint.Reason = QStringLiteral("numer VIN pojazdu na fakturze");
            return hint;
        }
        if (matches.size() > 1) {
            hint.Candidates = matches;
            hint.Reason = Format(QStringLiteral("na fakturze są numery %d pojazdów (%s) - wybierz pojazd albo rozlicz "
                                                "pozycje osobno"),
                                 int(matches.size()), VehicleListText(matches));
            return hint;
        }
    }

    const QDate date = invoice.EventDate();
    TVehicles active;
    for (const TVehicle& v : vehicles)
        if (!date.isValid() || v.IsUsedAt(date))
            active << v;
    const TFuelKinds fuel = PurchaseFuelKinds(invoice);
    TVehicles supplier;
    for (int id : supplierVehicleIds) {
        const int index = VehicleIndexOf(active, id);
        if (index >= 0 && VehicleIndexOf(supplier, id) < 0)
            supplier << active[index];
    }
    TVehicles fitting;
    for (const TVehicle& v : std::as_const(supplier))
        if (VehicleAcceptsFuel(v, fuel))
            fitting << v;
    if (fitting.size() == 1) {
        hint.VehicleId = fitting.first().Id;
        // One fitting vehicle out of several earlier ones is possible only if a fuel was
        // recognised, because an empty fuel set would fit them all. FuelKindsText is therefore not
        // empty here.
        hint.Reason = supplier.size() == 1
                          ? QStringLiteral("wcześniejsze faktury tego dostawcy")
                          : Format(QStringLiteral("wcześniejsze faktury tego dostawcy (%s), %s pasuje tylko do tego "
                                                  "pojazdu"),
                                   VehicleListText(supplier), FuelKindsText(fuel));
        return hint;
    }
    if (fitting.size() > 1) {
        hint.Candidates = fitting;
        hint.Reason = Format(QStringLiteral("wcześniejsze faktury tego dostawcy dotyczą %d pojazdów (%s) - wybierz "
                                            "pojazd"),
                             int(fitting.size()), VehicleListText(fitting));
        return hint;
    }
    // Without a fuel nothing more can be narrowed down; the hint keeps an empty Reason, and so its
    // Text is empty too.
    if (fuel == 0)
        return hint;
    TVehicles candidates;
    for (const TVehicle& v : std::as_const(active))
        if (VehicleAcceptsFuel(v, fuel))
            candidates << v;
    // Reaching this point with earlier vehicles means that none of them takes the fuel, which is
    // what the suffix tells the user.
    const QString suffix =
        supplier.isEmpty()
            ? QString()
            : Format(QStringLiteral(" (wcześniejsze faktury dostawcy: %s - inne paliwo)"), VehicleListText(supplier));
    if (candidates.size() == 1) {
        hint.VehicleId = candidates.first().Id;
        hint.Reason =
            Format(QStringLiteral("%s na fakturze - jedyny taki pojazd w firmie%s"), FuelKindsText(fuel), suffix);
    } else if (candidates.size() > 1) {
        hint.Candidates = candidates;
        hint.Reason = Format(QStringLiteral("%s na fakturze pasuje do %d pojazdów (%s) - wybierz pojazd%s"),
                             FuelKindsText(fuel), int(candidates.size()), VehicleListText(candidates), suffix);
    }
    return hint;
}

bool AssignHintedVehicle(TPurchaseInvoice& invoice, const TPurchaseVehicleHint& hint, const TVehicles& vehicles,
                         QString& text)
{
    // An invoice that has a vehicle is left as it is. The text may be filled although the result
    // is false, which is how an ambiguous hint reaches the caller. On assignment
    // SetPurchaseVehicle also adjusts the deduction.
    text.clear();
    if (invoice.VehicleId != 0)
        return false;
    text = hint.Text(vehicles);
    const int index = hint.Found() ? VehicleIndexOf(vehicles, hint.VehicleId) : -1;
    if (index < 0)
        return false;
    SetPurchaseVehicle(invoice, vehicles[index]);
    return true;
}

} // namespace vendaro
