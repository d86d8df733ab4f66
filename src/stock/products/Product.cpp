/*
 * Holds the rules and arithmetic behind the product records: kind and VAT code tables, price
 * conversion, recipe totals, lookups and validation. A record normally passes through Normalized,
 * which tidies its text and derives one price from the other, and ValidateProduct runs its checks
 * on such a copy. Conversions between net and gross go through ScaleToGrosz, which takes its
 * percentage from VatRatePercent. Rule checks that return text use an empty string for success,
 * and index lookups return -1 when nothing matches. The module keeps no state beyond its
 * constants.
 */
#include "stock/products/Product.h"

#include "base/Format.h"
#include "base/PolishText.h"

#include <cmath>

namespace vendaro {

namespace {

// These are the canonical spellings. IsKnownVatRate compares with them exactly, so user input must
// go through NormalizeVatRate first. A code that reads as a whole number carries that percentage;
// the others count as 0 percent.
const QStringList kVatRates{QStringLiteral("23"), QStringLiteral("8"),     QStringLiteral("5"),
                            QStringLiteral("0 KR"), QStringLiteral("0 WDT"), QStringLiteral("0 EX"),
                            QStringLiteral("zw"), QStringLiteral("oo"),    QStringLiteral("np I"),
                            QStringLiteral("np II"), QStringLiteral("22"), QStringLiteral("7"),
                            QStringLiteral("4"), QStringLiteral("3")};

// Raw values count ten-thousandths, so 999999999900 / 10000 gives the limit. A price may equal
// kMaxPrice, while quantities and factors must be strictly less than kLimit.
const Money kMaxPrice = Money::FromRaw(999999999900); // 99 999 999,99
const Money kLimit = Money::FromInt(100000000);       // quantities and factors stay below

bool ParseInt(const QString& text, int& value)
{
    bool ok = false;
    // On failure toInt leaves 0 in value, so "0 KR" and "zw" report false and are not taken for
    // numeric rates.
    value = text.toInt(&ok);
    return ok;
}

// x = value x numerator / denominator exactly, ties to even at four places, then to 0.01.
Money ScaleToGrosz(Money value, int numerator, int denominator)
{
    // The multiplication is done in 128 bits because a large raw amount times the numerator may
    // not fit in 64. The denominator must be positive; the listed rates give 100 to 123.
    const __int128 product = __int128(value.Raw()) * numerator;
    __int128 q = product / denominator;
    const __int128 r = product % denominator;
    // The remainder takes the sign of the product, so its absolute value is doubled and compared
    // with the denominator, which finds the half without fractions.
    const __int128 twice = (r < 0 ? -r : r) * 2;
    // Over a denominator of 100, a product of 250 gives q = 2 and r = 50, a tie that stays at the
    // even 2; 350 gives q = 3 and goes to 4. Negative amounts move away from zero in the same way.
    if (twice > denominator || (twice == denominator && q % 2 != 0))
        q += product < 0 ? -1 : 1;
    // The range is checked before narrowing, since the cast below would otherwise silently change
    // the amount.
    if (q > __int128(INT64_MAX) || q < -__int128(INT64_MAX))
        throw EProductError(QStringLiteral("Wartość pozycji jest zbyt duża."));
    return RoundTo2(Money::FromRaw(std::int64_t(q)));
}

} // namespace

// Codes are the enum ordinals plus one, so reordering TProductKind would change the meaning of
// existing codes.
int ProductKindCode(TProductKind kind) { return int(kind) + 1; }
// A code outside 1 to 3 becomes goods instead of an error: 2 gives pkService, but 0 and 4 give
// pkGoods.
TProductKind ProductKindFromCode(int code) { return code >= 1 && code <= 3 ? TProductKind(code - 1) : pkGoods; }

QString ProductKindName(TProductKind kind)
{
    switch (kind) {
    case pkService: return QStringLiteral("Usługa");
    case pkSet: return QStringLiteral("Zestaw");
    default: return QStringLiteral("Towar");
    }
}

QString DefaultUnitName(TProductKind kind)
{
    switch (kind) {
    case pkService: return QStringLiteral("usł.");
    case pkSet: return QStringLiteral("kpl.");
    default: return QStringLiteral("szt.");
    }
}

QString ProductKindCodePrefix(TProductKind kind)
{
    switch (kind) {
    case pkService: return QStringLiteral("USL");
    case pkSet: return QStringLiteral("ZES");
    default: return QStringLiteral("TOW");
    }
}

bool IsGoodsKind(TProductKind kind) { return kind == pkGoods; }

// A set cannot contain a set, and goods are made up only from goods. A service gets the empty set,
// so Contains is false for every kind.
TProductKinds AllowedComponentKinds(TProductKind owner)
{
    switch (owner) {
    case pkGoods: return {pkGoods};
    case pkSet: return {pkGoods, pkService};
    default: return {};
    }
}

QStringList VatRates() { return kVatRates; }
bool IsKnownVatRate(const QString& code) { return kVatRates.contains(code); }

QString NormalizeVatRate(const QString& text)
{
    const QString collapsed = CollapseWhitespace(text);
    for (const QString& rate : kVatRates)
        if (SameTextAscii(rate, collapsed))
            return rate;
    // Unknown text comes back merely tidied, so ValidateProduct can still reject it. Input such as
    // "0 kr" has already returned above as "0 KR".
    return collapsed;
}

QString VatRateCaption(const QString& code)
{
    int value = 0;
    return ParseInt(code, value) ? code + u'%' : code;
}

int VatRatePercent(const QString& code)
{
    int value = 0;
    // Exempt and zero-rate codes such as "zw" or "0 WDT" give 0, and so does unknown text. Check
    // IsKnownVatRate first where that difference matters.
    return ParseInt(code, value) ? value : 0;
}

QStringList GtuCodes()
{
    QStringList codes;
    // The precision in the format pads to two digits, giving GTU_01 to GTU_13. IsValidGtu compares
    // exactly, hence the upper-casing in Normalized.
    for (int i = 1; i <= 13; ++i)
        codes << Format(QStringLiteral("GTU_%.2d"), i);
    return codes;
}

bool IsValidGtu(const QString& code) { return code.isEmpty() || GtuCodes().contains(code); }

// A factor is the number of base units in one additional unit. With a factor of 12, 2 cartons are
// 24 pieces, and a piece price of 1.50 makes 18.00 a carton; the divisions go the other way.
// UnitFactor returns zero for an unknown unit, so test for that before dividing.
Money MultiplyByFactor(Money value, Money factor) { return MultiplyRounded(value, factor, 4); }
Money MultiplyPriceByFactor(Money value, Money factor) { return MultiplyRounded(value, factor, 4); }
Money DivideByFactor(Money value, Money factor) { return DivideRounded(value, factor); }
Money DividePriceByFactor(Money value, Money factor) { return DivideRounded(value, factor); }

// Net 10.01 at 23 percent is 100100 x 123 / 100 = 123123 raw, or 12.3123, which becomes 12.31.
Money GrossFromNet(Money net, const QString& vatRate)
{
    return ScaleToGrosz(net, VatRatePercent(vatRate) + 100, 100);
}

// Swaps the numerator and denominator of GrossFromNet. Gross 100.00 at 23 percent is 1000000 x 100
// / 123, about 813008 raw, which becomes 81.30.
Money NetFromGrossPrice(Money gross, const QString& vatRate)
{
    return ScaleToGrosz(gross, 100, VatRatePercent(vatRate) + 100);
}

QString SearchKey(const QString& text)
{
    // Diacritics go first because AsciiUpper touches only a to z: an accented small letter would
    // pass through it unchanged and then be left as a small plain letter.
    return AsciiUpper(RemovePolishDiacritics(text));
}

QString FormatPln(Money amount) { return FormatAmountPl(amount, 2) + QStringLiteral(" zł"); }

QString AsciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& ch : result)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - 32);
    return result;
}


// The sales value is rounded to grosz for each line, while the purchase cost keeps four places.
// For 10 x 0.3333 they give 3.33 and 3.333.
Money TProductComponent::NetValue() const { return MultiplyRounded(Quantity, NetPrice, 2); }
Money TProductComponent::PurchaseCost() const { return MultiplyRounded(Quantity, PurchasePrice, 4); }

void TProduct::InitNew(int companyId, TProductKind kind)
{
    *this = TProduct();
    // The assignment above has reset the whole record, including Id, lists and audit fields, so
    // these values must be set after it.
    CompanyId = companyId;
    Kind = kind;
    UnitName = DefaultUnitName(kind);
    VatRate = QStringLiteral("23");
    Active = true;
}

// Works on a copy and leaves this record alone, so a caller that wants the tidied values must use
// the result. It can throw EProductError when the derived price does not fit.
TProduct TProduct::Normalized() const
{
    TProduct p = *this;
    p.Code = CollapseWhitespace(Code);
    p.Name = CollapseWhitespace(Name);
    p.UnitName = CollapseWhitespace(UnitName);
    p.Pkwiu = CollapseWhitespace(Pkwiu);
    p.Group = CollapseWhitespace(Group);
    p.VatRate = NormalizeVatRate(VatRate);
    // Spaces inside CN and GTIN are only grouping and are removed entirely, unlike in the code and
    // name, where a single space stays.
    p.Cn = CollapseWhitespace(Cn).remove(u' ');
    p.Gtin = CollapseWhitespace(Gtin).remove(u' ');
    p.Gtu = AsciiUpper(CollapseWhitespace(Gtu));
    p.Description = Description.trimmed();
    // Only goods keep a minimum stock and batch tracking, so values left from another kind are
    // cleared before validation sees them.
    if (p.Kind != pkGoods) {
        p.MinStock = Money();
        p.TrackBatches = false;
    }
    // An unknown rate would be read as 0 percent and overwrite the derived price with a wrong one,
    // so prices stay as they are until the rate is recognised.
    if (IsKnownVatRate(p.VatRate))
        p.RecalcPrices();
    return p;
}

void TProduct::RecalcPrices()
{
    // FromGross tells which price is the source. Only the other one is overwritten, so repeated
    // calls do not make the prices drift.
    if (FromGross)
        NetPrice = NetFromGrossPrice(GrossPrice, VatRate);
    else
        GrossPrice = GrossFromNet(NetPrice, VatRate);
}

QString TProduct::Caption() const { return Code.isEmpty() ? Name : Code + u' ' + Name; }
// Either sign is enough: the count can be set on a record whose Components list is empty.
// RecipeCost sums only that list, so it gives zero for such a record.
bool TProduct::HasRecipe() const { return Kind == pkGoods && (ComponentCount > 0 || !Components.empty()); }
Money TProduct::RecipeCost() const { return ComponentsPurchaseCost(Components); }
Money TProduct::StockValue() const { return HasFifoValue ? FifoValue : MultiplyRounded(Stock, PurchasePrice, 2); }
// A minimum of zero means none is set, and stock equal to the minimum is not below it.
bool TProduct::IsBelowMinimum() const { return Kind == pkGoods && MinStock > Money() && Stock < MinStock; }

// An empty name or the base unit gives 1. An unknown unit gives zero, which cannot be confused
// with a real factor because ValidateProductUnit demands one above zero.
Money TProduct::UnitFactor(const QString& unitName) const
{
    const QString name = unitName.trimmed();
    if (name.isEmpty() || SameTextAscii(name, UnitName.trimmed()))
        return Money::FromInt(1);
    const int i = IndexOfUnitName(Units, name);
    return i < 0 ? Money() : Units[size_t(i)].Factor;
}

QStringList TProduct::UnitNames() const
{
    QStringList names{UnitName};
    for (const TProductUnit& u : Units)
        names << u.Name;
    return names;
}

// An unknown name falls back to the base unit here, whereas UnitFactor reports it with zero. Ask
// UnitFactor when the two cases must be told apart.
QString TProduct::CanonicalUnitName(const QString& unitName) const
{
    const int i = IndexOfUnitName(Units, unitName);
    return i < 0 ? UnitName : Units[size_t(i)].Name;
}

Money ComponentsNetValue(const TProductComponentArray& components)
{
    Money sum;
    // Sums lines already rounded to grosz, so the total agrees with the line values as shown to
    // two places.
    for (const TProductComponent& c : components)
        sum += c.NetValue();
    return sum;
}

Money ComponentsPurchaseCost(const TProductComponentArray& components)
{
    Money sum;
    for (const TProductComponent& c : components)
        if (c.Kind == pkGoods)
            sum += c.PurchaseCost();
    return sum;
}

bool ComponentsHaveOtherVatRate(const TProductComponentArray& components, const QString& vatRate)
{
    // A component without a rate is not counted as different. The comparison is exact, so both
    // sides need the canonical spelling.
    for (const TProductComponent& c : components)
        if (!c.VatRate.isEmpty() && c.VatRate != vatRate)
            return true;
    return false;
}

// The scarcest goods component decides. With stock 7.5 at 2 per set and stock 20 at 4 per set, the
// raw divisions give 3 and 5, so 3 sets can be made.
Money SetsAvailable(const TProductComponentArray& components)
{
    bool any = false;
    std::int64_t least = 0;
    for (const TProductComponent& c : components) {
        // Services have no stock to limit the result, and skipping quantities that are not
        // positive also prevents a division by zero.
        if (c.Kind != pkGoods || c.Quantity <= Money())
            continue;
        // Whole sets: the integer part of stock / quantity, exact.
        const std::int64_t n = c.Stock <= Money() ? 0 : c.Stock.Raw() / c.Quantity.Raw();
        // The first counted component sets the minimum; comparing it with the initial 0 would
        // always give 0.
        least = any ? std::min(least, n) : n;
        any = true;
    }
    return any ? Money::FromInt(least) : Money();
}

// Returns the message of the first broken rule, or an empty string if the component may be added.
QString ComponentRuleViolation(const TProduct& owner, const TProduct& component, Money quantity)
{
    if (owner.Kind == pkService)
        return QStringLiteral("Usługa nie ma składników - składniki mają zestawy i towary kompletowane.");
    // Unsaved products share Id 0, so equal zeros do not mean the same product.
    if (component.Id != 0 && component.Id == owner.Id)
        return QStringLiteral("Pozycja nie może być własnym składnikiem.");
    // Services have been turned away as owners above, so the message only has to tell sets from
    // goods.
    if (!AllowedComponentKinds(owner.Kind).Contains(component.Kind))
        return owner.Kind == pkSet
            ? QStringLiteral("Zestaw nie może zawierać innego zestawu - dodaj jego składniki.")
            : QStringLiteral("Recepturę kompletacji towaru tworzą tylko towary (bez usług i zestawów).");
    if (component.CompanyId != owner.CompanyId)
        return QStringLiteral("Składnik musi pochodzić z kartoteki tej samej firmy.");
    if (quantity <= Money())
        return QStringLiteral("Ilość składnika musi być większa od zera.");
    if (quantity >= kLimit)
        return QStringLiteral("Ilość składnika jest zbyt duża.");
    return {};
}

QString ValidateProductUnit(const TProduct& product, const TProductUnit& unit)
{
    if (product.Kind == pkSet)
        return QStringLiteral("Zestaw sprzedaje się w swojej jednostce - bez jednostek alternatywnych.");
    const QString n = CollapseWhitespace(unit.Name);
    if (n.isEmpty())
        return QStringLiteral("Wpisz nazwę jednostki (np. karton, paleta).");
    if (n.size() > 20)
        return Format(QStringLiteral("Nazwa jednostki może mieć najwyżej %d znaków."), 20);
    if (SameTextAscii(n, product.UnitName.trimmed()))
        return Format(QStringLiteral("Jednostka „%s” jest jednostką podstawową pozycji."), n);
    for (const TProductUnit& other : product.Units)
        if (other.Id != unit.Id && SameTextAscii(other.Name.trimmed(), n))
            return Format(QStringLiteral("Pozycja ma już jednostkę „%s”."), n);
    if (unit.Factor <= Money())
        return QStringLiteral("Przelicznik musi być większy od zera (ile jednostek podstawowych w jednej jednostce).");
    if (unit.Factor >= kLimit)
        return QStringLiteral("Przelicznik jest zbyt duży.");
    const QString g = unit.Gtin.trimmed();
    // An empty GTIN passes this check because it is optional; the tests below therefore skip
    // blanks, or two units without one would clash.
    if (!CheckGtinCode(g))
        return QStringLiteral("GTIN jednostki jest niepoprawny (8, 12, 13 albo 14 cyfr z cyfrą kontrolną).");
    if (!g.isEmpty() && g == product.Gtin.trimmed())
        return QStringLiteral("GTIN jednostki musi być inny niż GTIN pozycji (jednostki podstawowej).");
    if (!g.isEmpty())
        for (const TProductUnit& other : product.Units)
            if (other.Id != unit.Id && other.Gtin.trimmed() == g)
                return Format(QStringLiteral("GTIN %s ma już jednostka „%s”."), g, other.Name);
    return {};
}

// Searches the additional units only, so the base unit name normally gives -1 and callers handle
// it themselves. Case is folded for ASCII letters alone.
int IndexOfUnitName(const TProductUnitArray& units, const QString& name)
{
    const QString n = name.trimmed();
    for (size_t i = 0; i < units.size(); ++i)
        if (SameTextAscii(units[i].Name.trimmed(), n))
            return int(i);
    return -1;
}

int ProductCount(const TProductArray& products) { return int(products.size()); }
void AddProduct(TProductArray& products, const TProduct& product) { products.push_back(product); }

int IndexOfProduct(const TProductArray& products, int id)
{
    for (size_t i = 0; i < products.size(); ++i)
        if (products[i].Id == id)
            return int(i);
    return -1;
}

int IndexOfProductCode(const TProductArray& products, const QString& code)
{
    const QString c = CollapseWhitespace(code);
    // Only the sought code is tidied, so stored codes are expected to be normalized already.
    // Unlike unit names, codes are compared with Qt's full case folding, which covers Polish
    // letters too.
    for (size_t i = 0; i < products.size(); ++i)
        if (products[i].Code.compare(c, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int ProductUnitCount(const TProductUnitArray& units) { return int(units.size()); }
void AddProductUnit(TProductUnitArray& units, const TProductUnit& unit) { units.push_back(unit); }

int IndexOfProductUnit(const TProductUnitArray& units, int id)
{
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].Id == id)
            return int(i);
    return -1;
}

int ComponentCount(const TProductComponentArray& components) { return int(components.size()); }
void AddComponent(TProductComponentArray& components, const TProductComponent& component)
{
    components.push_back(component);
}

// Looks for the component row's own Id; IndexOfComponentProduct looks for the product the row
// refers to.
int IndexOfComponent(const TProductComponentArray& components, int id)
{
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].Id == id)
            return int(i);
    return -1;
}

int IndexOfComponentProduct(const TProductComponentArray& components, int componentId)
{
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].ComponentId == componentId)
            return int(i);
    return -1;
}

bool TProductFilter::Matches(const TProduct& product) const
{
    // An empty set of kinds means no restriction on kind, so a default filter accepts every active
    // product.
    return (Kinds.IsEmpty() || Kinds.Contains(product.Kind)) && (IncludeInactive || product.Active);
}

TProductAccess TProductAccess::Make(const TUser& user)
{
    TProductAccess access;
    access.UserName = user.DisplayName();
    access.Products = user.EffectivePermissions(QStringLiteral("PRODUCTS"));
    access.Stock = user.EffectivePermissions(QStringLiteral("STOCK"));
    return access;
}

bool CheckGtinCode(const QString& text)
{
    if (text.isEmpty())
        return true;
    const int n = int(text.size());
    if (n != 8 && n != 12 && n != 13 && n != 14)
        return false;
    for (QChar ch : text)
        if (ch < u'0' || ch > u'9')
            return false;
    int sum = 0;
    int weight = 3;
    // Weights 3 and 1 alternate leftwards from the digit before the check digit, so one loop
    // serves all four lengths. For 12345670 the sum is 60.
    for (int i = n - 2; i >= 0; --i) {
        sum += (text[i].unicode() - u'0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    // The outer remainder turns 10 into 0 when the sum ends in zero: for 60, (10 - 0) % 10 is 0,
    // which matches the last digit of 12345670.
    return text[n - 1].unicode() - u'0' == (10 - sum % 10) % 10;
}

TProductValidationResult ValidateProduct(const TProduct& product)
{
    // Every check looks at the normalized copy, so stray spaces or a lower-case GTU do not fail.
    // The argument itself is unchanged, so normalize it separately before storing.
    const TProduct p = product.Normalized();
    const auto fail = [](TProductField field, const QString& message) {
        return TProductValidationResult::Make(field, message);
    };
    if (p.Code.isEmpty())
        return fail(pdfCode, QStringLiteral("Podaj kod (indeks) pozycji - jest unikalny w firmie."));
    if (p.Code.size() > 50)
        return fail(pdfCode, Format(QStringLiteral("Kod może mieć najwyżej %d znaków."), 50));
    if (p.Name.isEmpty())
        return fail(pdfName, Format(QStringLiteral("Podaj nazwę (%s)."), ProductKindName(p.Kind).toLower()));
    if (p.Name.size() > 512)
        return fail(pdfName, Format(QStringLiteral("Nazwa może mieć najwyżej %d znaków (pole P_7 faktury)."), 512));
    if (p.UnitName.isEmpty())
        return fail(pdfUnit, QStringLiteral("Podaj jednostkę miary (np. szt., kg, godz., kpl.)."));
    if (p.UnitName.size() > 20)
        return fail(pdfUnit, Format(QStringLiteral("Jednostka miary może mieć najwyżej %d znaków."), 20));
    // This precedes the price checks because the derived price is recalculated only for a known
    // rate.
    if (!IsKnownVatRate(p.VatRate))
        return fail(pdfVatRate,
                    QStringLiteral("Wybierz stawkę VAT z listy (23, 8, 5, 0 KR, 0 WDT, 0 EX, zw, oo, np I, np II)."));
    if (p.NetPrice < Money() || p.GrossPrice < Money())
        return fail(pdfPrice, QStringLiteral("Cena sprzedaży nie może być ujemna."));
    if (p.NetPrice > kMaxPrice || p.GrossPrice > kMaxPrice)
        return fail(pdfPrice, QStringLiteral("Cena sprzedaży jest zbyt duża."));
    if (p.PurchasePrice < Money() || p.PurchasePrice > kMaxPrice)
        return fail(pdfPurchasePrice, QStringLiteral("Cena zakupu nie może być ujemna ani zbyt duża."));
    if (p.Pkwiu.size() > 50)
        return fail(pdfPkwiu, Format(QStringLiteral("Symbol PKWiU może mieć najwyżej %d znaków."), 50));
    if (p.Cn.size() > 50)
        return fail(pdfCn, Format(QStringLiteral("Kod CN może mieć najwyżej %d znaków."), 50));
    if (p.Gtin.size() > 20)
        return fail(pdfGtin, Format(QStringLiteral("GTIN może mieć najwyżej %d znaków."), 20));
    if (!CheckGtinCode(p.Gtin))
        return fail(pdfGtin, QStringLiteral("GTIN (kod EAN) musi mieć 8, 12, 13 albo 14 cyfr z poprawną cyfrą kontrolną."));
    if (!IsValidGtu(p.Gtu))
        return fail(pdfGtu, QStringLiteral("Wybierz oznaczenie GTU z listy (GTU_01 - GTU_13) albo zostaw puste."));
    if (p.Group.size() > 100)
        return fail(pdfGroup, Format(QStringLiteral("Grupa może mieć najwyżej %d znaków."), 100));
    if (p.Description.size() > 1000)
        return fail(pdfDescription, Format(QStringLiteral("Opis może mieć najwyżej %d znaków."), 1000));
    if (p.MinStock < Money() || p.MinStock >= kLimit)
        return fail(pdfMinStock, QStringLiteral("Stan minimalny nie może być ujemny ani zbyt duży."));
    return {};
}

TProductArray FilterProducts(const TProductArray& products, const QString& query)
{
    // The query and the product text go through the same SearchKey, so case and Polish accents do
    // not affect the match.
    const QString q = SearchKey(CollapseWhitespace(query));
    if (q.isEmpty())
        return products;
    TProductArray result;
    for (const TProduct& p : products) {
        // Fields are joined with spaces, so a query may run from the end of the code into the
        // name. Additional units are found by GTIN, not by name.
        QString text = QStringList{p.Code, p.Name, p.Group, p.Gtin, p.Pkwiu}.join(u' ');
        for (const TProductUnit& u : p.Units)
            text += u' ' + u.Gtin;
        if (SearchKey(text).contains(q))
            result.push_back(p);
    }
    return result;
}

} // namespace vendaro
