/*
 * Stores the values of one column in the narrowest form that still gives them back unchanged. The
 * first typed value decides whether the column keeps texts or 64-bit numbers; a value that does
 * not fit makes ToVariants convert every cell, and only Reset leads back from there. In a typed
 * column FState tells whether a cell has a value, so the text or number beside it counts only for
 * csValue. FState also gives the number of cells in every kind, and indexes are not checked
 * against it.
 */
#include "ui/grid/GridCells.h"

#include "ui/grid/AppGridFormat.h"

#include <bit>

namespace vendaro {

namespace {

// The 64 bits of a number, date or amount of the given meta type; false for
// the other types.
bool NumberBits(const QVariant& value, int type, qint64& bits)
{
    // Read through the raw pointer, so each case must cast to exactly the type that the meta type
    // names.
    const void* data = value.constData();
    switch (type) {
    case QMetaType::Int:
        bits = *static_cast<const int*>(data);
        return true;
    case QMetaType::LongLong:
        bits = *static_cast<const qint64*>(data);
        return true;
    case QMetaType::Bool:
        bits = *static_cast<const bool*>(data) ? 1 : 0;
        return true;
    case QMetaType::Double:
        // The bit pattern is kept, not a rounded number, so that NumberVariant gives back the
        // identical double.
        bits = std::bit_cast<qint64>(*static_cast<const double*>(data));
        return true;
    case QMetaType::QDate:
        bits = static_cast<const QDate*>(data)->toJulianDay();
        return true;
    default:
        // The id of Money is found at run time and cannot be a case label, hence the test in the
        // default branch.
        if (type != TGridCells::MoneyType())
            return false;
        bits = static_cast<const Money*>(data)->Raw();
        return true;
    }
}

QVariant NumberVariant(int type, qint64 bits)
{
    switch (type) {
    case QMetaType::Int:
        return QVariant(int(bits));
    case QMetaType::LongLong:
        return QVariant(qlonglong(bits));
    case QMetaType::Bool:
        return QVariant(bits != 0);
    case QMetaType::Double:
        return QVariant(std::bit_cast<double>(bits));
    case QMetaType::QDate:
        return QVariant(QDate::fromJulianDay(bits));
    default:
        return QVariant::fromValue(Money::FromRaw(bits));
    }
}

} // namespace

int TGridCells::MoneyType()
{
    static const int type = qMetaTypeId<Money>();
    return type;
}

// Forgets the kind as well as the values, so a column that had fallen back to QVariants can hold a
// single type again after a refill.
void TGridCells::Reset(size_t count)
{
    FKind = ckEmpty;
    FType = 0;
    FTexts.clear();
    FNumbers.clear();
    FVariants.clear();
    FState.assign(count, csNone);
}

QVariant TGridCells::Get(size_t i) const
{
    if (FKind == ckVariant)
        return FVariants[i];
    // A null is not the same as no value: a null QString reads back as a null of type QString,
    // whereas a cell never set reads back as an invalid QVariant.
    switch (FState[i]) {
    case csNone:
        return QVariant();
    case csNull:
        return QVariant(QMetaType(FKind == ckText ? int(QMetaType::QString) : FType));
    case csValue:
        break;
    }
    return FKind == ckText ? QVariant(FTexts[i]) : NumberVariant(FType, FNumbers[i]);
}

// Returns false when the value does not fit the column's present kind and type, and then leaves
// the cells untouched, so that Set can convert the column and store the value itself.
bool TGridCells::SetTyped(size_t i, const QVariant& value)
{
    // No value fits every kind, so clearing a cell neither decides the kind of an empty column nor
    // forces a conversion.
    if (!value.isValid()) {
        SetEmpty(i);
        return true;
    }
    const int type = value.userType();
    const TState state = value.isNull() ? csNull : csValue;
    if (type == QMetaType::QString) {
        if (FKind == ckEmpty) {
            FKind = ckText;
            FTexts.resize(size());
        } else if (FKind != ckText) {
            return false;
        }
        FTexts[i] = state == csNull ? QString() : *static_cast<const QString*>(value.constData());
        FState[i] = state;
        return true;
    }
    qint64 bits = 0;
    // Tested before the kind is decided: a type without a 64-bit form, such as QDateTime, must not
    // turn an empty column into a number column.
    if (!NumberBits(value, type, bits))
        return false;
    if (FKind == ckEmpty) {
        FKind = ckNumber;
        FType = type;
        FNumbers.assign(size(), 0);
    } else if (FKind != ckNumber || FType != type) {
        return false;
    }
    FNumbers[i] = bits;
    FState[i] = state;
    return true;
}

void TGridCells::Set(size_t i, const QVariant& value)
{
    if (FKind != ckVariant && SetTyped(i, value))
        return;
    ToVariants();
    FVariants[i] = value;
}

void TGridCells::Set(size_t i, QVariant&& value)
{
    if (FKind != ckVariant && SetTyped(i, value))
        return;
    ToVariants();
    FVariants[i] = std::move(value);
}

void TGridCells::SetText(size_t i, const QString& value)
{
    if (FKind == ckEmpty) {
        FKind = ckText;
        FTexts.resize(size());
    }
    if (FKind == ckText) {
        FTexts[i] = value;
        FState[i] = csValue;
        return;
    }
    ToVariants();
    FVariants[i] = QVariant(value);
}

void TGridCells::SetDouble(size_t i, double value) { SetNumber(i, QMetaType::Double, std::bit_cast<qint64>(value)); }

// An Int column given a LongLong is converted to QVariants too, although both would fit in 64
// bits, because one FType describes all cells.
void TGridCells::SetNumber(size_t i, int type, qint64 bits)
{
    if (FKind == ckEmpty) {
        FKind = ckNumber;
        FType = type;
        FNumbers.assign(size(), 0);
    }
    if (FKind == ckNumber && FType == type) {
        FNumbers[i] = bits;
        FState[i] = csValue;
        return;
    }
    ToVariants();
    FVariants[i] = NumberVariant(type, bits);
}

void TGridCells::SetEmpty(size_t i)
{
    if (FKind == ckVariant) {
        FVariants[i] = QVariant();
        return;
    }
    // For numbers the old bits stay in FNumbers; the state alone says that they no longer count.
    FState[i] = csNone;
    if (FKind == ckText)
        FTexts[i] = QString();
}

void TGridCells::ToVariants()
{
    if (FKind == ckVariant)
        return;
    std::vector<QVariant> variants;
    variants.reserve(size());
    // Get still reads by the old kind here, so FKind may change only after the last cell is
    // copied. FState is not cleared, because size() is taken from it.
    for (size_t i = 0; i < size(); ++i)
        variants.push_back(Get(i));
    FVariants = std::move(variants);
    FTexts.clear();
    FNumbers.clear();
    FKind = ckVariant;
}

bool TGridCells::HasValue(size_t i) const
{
    if (FKind == ckVariant)
        return FVariants[i].isValid() && !FVariants[i].isNull();
    return FState[i] == csValue;
}

bool TGridCells::ToMoney(size_t i, Money& amount) const
{
    // Amounts and whole numbers are converted directly. Other number types, texts and QVariants go
    // through GridValueToMoney, which decides whether they are an amount at all.
    if (FKind == ckNumber) {
        if (FState[i] != csValue)
            return false;
        if (FType == MoneyType()) {
            amount = Money::FromRaw(FNumbers[i]);
            return true;
        }
        if (FType == QMetaType::Int || FType == QMetaType::LongLong) {
            amount = Money::FromInt(FNumbers[i]);
            return true;
        }
    }
    if (FKind == ckEmpty || (FKind == ckText && FState[i] != csValue))
        return false;
    return GridValueToMoney(Get(i), amount);
}

// A false answer is harmless to a caller that only wants to reuse work: nulls, flags and text
// columns give false even when the two cells are alike.
bool TGridCells::SameSimpleValue(size_t a, size_t b) const
{
    if (FKind == ckVariant) {
        const QVariant& x = FVariants[a];
        const QVariant& y = FVariants[b];
        const int type = x.userType();
        if (type != y.userType() || x.isNull() || y.isNull())
            return false;
        switch (type) {
        case QMetaType::Double:
            return *static_cast<const double*>(x.constData()) == *static_cast<const double*>(y.constData());
        case QMetaType::Int:
            return *static_cast<const int*>(x.constData()) == *static_cast<const int*>(y.constData());
        case QMetaType::LongLong:
            return *static_cast<const qint64*>(x.constData()) == *static_cast<const qint64*>(y.constData());
        case QMetaType::QDate:
            return *static_cast<const QDate*>(x.constData()) == *static_cast<const QDate*>(y.constData());
        default:
            return type == MoneyType() &&
                   static_cast<const Money*>(x.constData())->Raw() == static_cast<const Money*>(y.constData())->Raw();
        }
    }
    if (FKind != ckNumber || FState[a] != csValue || FState[b] != csValue || FType == QMetaType::Bool)
        return false;
    // Compared as doubles and not as bits: 0.0 equals -0.0 although their bits differ, and NaN
    // does not equal itself although its bits do.
    if (FType == QMetaType::Double)
        return std::bit_cast<double>(FNumbers[a]) == std::bit_cast<double>(FNumbers[b]);
    return FNumbers[a] == FNumbers[b];
}

} // namespace vendaro
