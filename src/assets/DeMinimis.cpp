/*
 * Holds the rules for de minimis aid records and for the data of the company applying for such
 * aid. Enumerations are converted to stored codes and captions, and unknown values fall back
 * instead of failing. For both kinds of record, normalizing returns a cleaned copy with the fields
 * that do not apply emptied, while validating returns the first problem as a message for the user,
 * or an empty string when there is none. Nothing here changes its input or writes to the database.
 */
#include "assets/DeMinimis.h"

#include "assets/FixedAsset.h"
#include "base/Clock.h"
#include "base/PolishText.h"
#include "core/db/DbParams.h"
#include "masterdata/company/Company.h"

namespace vendaro {

namespace {

// The captions are looked up by the ordinal of the enumeration, here and in the tables below, so
// their order must follow the order of its values.
const char16_t* const SourceCaptions[] = {
    u"Jednorazowa amortyzacja",
    u"Inna pomoc de minimis",
    u"Pomoc inna niż de minimis",
    u"Wakacje składkowe (ZUS)",
};

const char16_t* const StateCaptions[] = {
    u"wyliczona w programie",
    u"potwierdzona zaświadczeniem",
    u"anulowana",
};

const char16_t* const GrantDateModeCaptions[] = {
    u"pierwszy dzień miesiąca",
    u"dzień zapłaty składek",
};

const char16_t* const EnterpriseSizeCaptions[] = {
    u"mikroprzedsiębiorca",
    u"mały przedsiębiorca",
    u"średni przedsiębiorca",
    u"inny przedsiębiorca",
};

template <std::size_t N>
QString CaptionAt(const char16_t* const (&table)[N], int index)
{
    // N comes from the table itself, so the bound follows its length. An ordinal outside it gives
    // an empty caption instead of a read past the end.
    return index >= 0 && index < int(N) ? QString::fromUtf16(table[index]) : QString();
}

// The value of a code stored as ordinal + 1; anything else is the fallback.
template <typename E>
E FromCode(int code, int count, E fallback)
{
    // With a count of 4, code 2 gives ordinal 1, while 0 and 5 both give the fallback.
    return code >= 1 && code <= count ? E(code - 1) : fallback;
}

// Five bits, one for each letter: bit 0 is a) and bit 4 is e). The mask below has four.
constexpr int kLinkMask = 0x1F;           // letters a) to e)
constexpr int kReorganizationMask = 0x0F; // letters a) to d)

bool IsCommuneId(const QString& text)
{
    if (text.size() != 7)
        return false;
    // Compares with '0' to '9' directly, so digits of other scripts are refused.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Checks the figures that only a one-off write-off has; empty means they are fine. The write-off
// may equal the initial value but not exceed it, and each rate must be above zero, with 100 as the
// upper limit for the first two and 50 for the discount rate.
QString OneOffCheck(const TDeMinimisAid& aid)
{
    if (aid.OneOffAmount.Sign() <= 0 || aid.OneOffAmount > aid.InitialValue)
        return QStringLiteral("Kwota jednorazowego odpisu musi być większa od zera i nie większa niż wartość "
                              "początkowa.");
    const Money hundred = Money::FromInt(100);
    if (aid.StandardRate.Sign() <= 0 || aid.StandardRate > hundred)
        return QStringLiteral("Podaj stawkę amortyzacji z wykazu (%), np. 20.");
    if (aid.TaxRate.Sign() <= 0 || aid.TaxRate > hundred)
        return QStringLiteral("Podaj stawkę podatku (%), np. 32 (skala) albo 19 (podatek liniowy).");
    if (aid.DiscountRate.Sign() <= 0 || aid.DiscountRate > Money::FromInt(50))
        return QStringLiteral("Podaj stopę referencyjną (%) z dnia udzielenia pomocy - komunikat UOKiK (stopa "
                              "bazowa KE + 1 pkt proc.).");
    return {};
}

} // namespace

// --- codes and captions ---

int DeMinimisSourceCode(TDeMinimisSource value) { return int(value) + 1; }
// The codes start at 1, so a stored 0 matches no value and reads back as the fallback.
int DeMinimisStateCode(TDeMinimisState value) { return int(value) + 1; }
int GrantDateModeCode(TDeMinimisGrantDateMode value) { return int(value) + 1; }
int EnterpriseSizeCode(TDeMinimisEnterpriseSize value) { return int(value) + 1; }

// The count passed here must match the number of values in the enumeration; a new value beyond it
// would be read back as the fallback.
TDeMinimisSource DeMinimisSourceFromCode(int code) { return FromCode(code, 4, dmsOther); }
TDeMinimisState DeMinimisStateFromCode(int code) { return FromCode(code, 3, dmtEstimated); }
TDeMinimisGrantDateMode GrantDateModeFromCode(int code) { return FromCode(code, 2, gdmFirstDay); }
TDeMinimisEnterpriseSize EnterpriseSizeFromCode(int code) { return FromCode(code, 4, desMicro); }

QString DeMinimisSourceCaption(TDeMinimisSource value) { return CaptionAt(SourceCaptions, int(value)); }
QString DeMinimisStateCaption(TDeMinimisState value) { return CaptionAt(StateCaptions, int(value)); }
QString GrantDateModeCaption(TDeMinimisGrantDateMode value) { return CaptionAt(GrantDateModeCaptions, int(value)); }
QString EnterpriseSizeCaption(TDeMinimisEnterpriseSize value)
{
    return CaptionAt(EnterpriseSizeCaptions, int(value));
}

// --- rules on one aid ---

Money TDeMinimisRules::RoundMoney(double amount)
{
    return RoundToGrosz(Money::FromDouble(amount));
}

QString TDeMinimisRules::AmountText(Money amount)
{
    return FormatAmountPl(amount);
}

bool TDeMinimisRules::IsHoliday(const TDeMinimisAid& aid)
{
    return aid.Source == dmsContributionHoliday;
}

// Aid that is only estimated counts as well, so the limit is used up before a certificate arrives.
bool TDeMinimisRules::CountsTowardLimit(const TDeMinimisAid& aid)
{
    return aid.State != dmtCancelled && aid.Source != dmsNonDeMinimis;
}

// True for cancelled aid that already had a certificate number and whose office has not been told.
// A number made only of blanks does not count as one.
bool TDeMinimisRules::NeedsOfficeNotice(const TDeMinimisAid& aid)
{
    return aid.State == dmtCancelled && !TrimControl(aid.CertificateNo).isEmpty() && !aid.OfficeNotified;
}

// Without a positive rate the result is an empty amount, which also avoids a division by zero. For
// example, 4300 PLN at a rate of 4.30 gives 1000 EUR.
Money TDeMinimisRules::EuroValue(const TDeMinimisAid& aid)
{
    if (aid.EuroRate <= 0)
        return {};
    return RoundMoney(aid.ValuePln.ToDouble() / aid.EuroRate);
}

// Cleans the texts and the amount but judges nothing; that is left to ValidateAid().
TDeMinimisAid TDeMinimisRules::NormalizedAid(const TDeMinimisAid& aid)
{
    TDeMinimisAid result = aid;
    result.Grantor = TrimControl(aid.Grantor);
    result.LegalBasis = TrimControl(aid.LegalBasis);
    result.AidForm = TrimControl(aid.AidForm);
    result.AssetName = TrimControl(aid.AssetName);
    result.CertificateNo = TrimControl(aid.CertificateNo);
    result.Notes = TrimControl(aid.Notes);
    // A four-place amount is exact as a double, so this is RoundMoney of its value.
    result.ValuePln = RoundToGrosz(aid.ValuePln);
    // The month of a contribution holiday is stored as its first day, so 17 March becomes 1 March.
    // For any other source the holiday fields are reset, so values left from an earlier choice of
    // source are not kept.
    if (IsHoliday(aid)) {
        result.HolidayMonth = MonthStart(aid.HolidayMonth);
    } else {
        result.HolidayOwnerId = 0;
        result.HolidayMonth = QDate();
        result.DateMode = gdmFirstDay;
        result.PaymentDate = QDate();
    }
    return result;
}

// Trims the required texts itself, so it can be given a record that was not normalized; a field of
// blanks counts as empty. The checks stop at the first problem. Aid outside the de minimis rules
// needs no euro rate.
QString TDeMinimisRules::ValidateAid(const TDeMinimisAid& aid)
{
    if (!aid.GrantDate.isValid())
        return QStringLiteral("Podaj dzień udzielenia pomocy.");
    if (TrimControl(aid.Grantor).isEmpty())
        return QStringLiteral("Podaj podmiot udzielający pomocy (np. Naczelnik Urzędu Skarbowego w ...).");
    const bool oneOff = aid.Source == dmsOneOffDepreciation;
    if (TrimControl(aid.AssetName).isEmpty())
        return oneOff ? QStringLiteral("Podaj środek trwały, którego dotyczy odpis.")
                      : QStringLiteral("Opisz pomoc (np. dotacja na szkolenia z PUP).");
    if (aid.ValuePln.Sign() < 0)
        return QStringLiteral("Wartość pomocy nie może być ujemna.");
    if (IsHoliday(aid) && !aid.HolidayMonth.isValid())
        return QStringLiteral("Wakacje składkowe - podaj miesiąc zwolnienia ze składek.");
    // An estimated contribution holiday is saved before its euro rate is known.
    if (aid.EuroRate <= 0 && aid.Source != dmsNonDeMinimis && (!IsHoliday(aid) || aid.State == dmtConfirmed))
        return QStringLiteral("Podaj średni kurs euro NBP z dnia udzielenia pomocy.");
    if (oneOff)
        if (const QString message = OneOffCheck(aid); !message.isEmpty())
            return message;
    // Estimated and cancelled aid may have no certificate number.
    if (aid.State == dmtConfirmed && TrimControl(aid.CertificateNo).isEmpty())
        return QStringLiteral("Pomoc potwierdzona zaświadczeniem - podaj numer zaświadczenia.");
    return {};
}

// --- applicant ---

TDeMinimisApplicant TDeMinimisApplicant::Normalized() const
{
    TDeMinimisApplicant result = *this;
    // Inner spaces are removed too, so "1061 011" becomes the seven digits that IsCommuneId()
    // expects.
    result.CommuneId = TrimControl(QString(CommuneId).remove(u' '));
    result.LegalForm = TrimControl(LegalForm);
    result.Pkd = TrimControl(Pkd).toUpper();
    // Drops bits that stand for no letter: 0x25 becomes 0x05, which is a) and c). This has to come
    // before the tests for zero below, so that a value with unknown bits alone counts as no link.
    result.Links = Links & kLinkMask;
    result.Reorganization = Reorganization & kReorganizationMask;
    result.LinkedTaxIds = TrimControl(LinkedTaxIds);
    result.ReorganizationNotes = TrimControl(ReorganizationNotes);
    result.Separation = TrimControl(Separation);
    result.PersonName = TrimControl(PersonName);
    result.Position = TrimControl(Position);
    result.Phone = TrimControl(Phone);
    // Details that depend on a link, a reorganization or a fishery or agriculture activity are
    // cleared when it is absent, so an unticked answer leaves no hidden data behind.
    if (result.Links == 0) {
        result.LinkedTaxIds.clear();
        result.LinkedAidEur = {};
    }
    if (result.Reorganization == 0)
        result.ReorganizationNotes.clear();
    if (!Fishery && !Agriculture) {
        result.AidForAgriFishery = false;
        result.Separation.clear();
    }
    return result;
}

QString TDeMinimisApplicant::Validate() const
{
    // Checks the normalized copy, so the caller may pass raw input. The cleaned copy is not handed
    // back; whoever stores the data has to call Normalized() as well.
    const TDeMinimisApplicant a = Normalized();
    if (a.CompanyId <= 0)
        return QStringLiteral("Dane podmiotu bez firmy.");
    if (!a.CommuneId.isEmpty() && !IsCommuneId(a.CommuneId))
        return QStringLiteral("Identyfikator gminy (TERYT) ma 7 cyfr, np. 1061011 - wyszukiwarka TERYT na stronie GUS.");
    if (a.LegalForm.isEmpty())
        return QStringLiteral("Podaj formę prawną podmiotu (np. osoba fizyczna prowadząca działalność gospodarczą).");
    if (a.Pkd.size() > 10)
        return QStringLiteral("Klasa PKD ma postać np. 62.10.");
    // The date may be missing or today; only a later day is refused.
    if (a.FoundedDate.isValid() && a.FoundedDate > Clock::Today())
        return QStringLiteral("Data utworzenia podmiotu nie może być z przyszłości.");
    if (a.Links != 0 && a.LinkedTaxIds.isEmpty())
        return QStringLiteral("Podaj NIP powiązanych przedsiębiorców (część A pkt 9).");
    if (a.Reorganization != 0 && a.ReorganizationNotes.isEmpty())
        return QStringLiteral("Podaj NIP i pomoc de minimis przedsiębiorców z połączenia, przejęcia, podziału lub "
                              "przekształcenia (część A pkt 10).");
    // Normalizing has already cleared this amount when there are no links, so a negative value is
    // reported only where the amount applies.
    if (a.LinkedAidEur.Sign() < 0)
        return QStringLiteral("Pomoc de minimis powiązanych przedsiębiorców nie może być ujemna.");
    if (a.PersonName.isEmpty())
        return QStringLiteral("Podaj imię i nazwisko osoby upoważnionej do przedstawienia informacji (część E).");
    return {};
}

TDeMinimisApplicant TDeMinimisApplicant::Defaults(const TCompany& company)
{
    TDeMinimisApplicant result;
    result.CompanyId = company.Id;
    result.LegalForm = QStringLiteral("osoba fizyczna prowadząca działalność gospodarczą");
    result.Size = desMicro;
    result.FoundedDate = company.StartDate;
    // The outer trim removes the joining space when one half is missing: "Jan" and an empty last
    // name give "Jan". If both are empty, the company name is used.
    result.PersonName = TrimControl(TrimControl(company.FirstName) + u' ' + TrimControl(company.LastName));
    if (result.PersonName.isEmpty())
        result.PersonName = TrimControl(company.Name);
    result.Position = QStringLiteral("właściciel");
    result.Phone = TrimControl(company.Phone);
    return result;
}

bool TDeMinimisApplicant::HasLink(int index) const
{
    // Index 0 is letter a), so index 2 tests the bit with value 4. The range is checked first
    // because a shift by a negative or too large count is undefined.
    return index >= 0 && index <= 4 && (Links & (1 << index)) != 0;
}

bool TDeMinimisApplicant::HasReorganization(int index) const
{
    // Works as in HasLink(), but with four letters, so index 4 is already out of range.
    return index >= 0 && index <= 3 && (Reorganization & (1 << index)) != 0;
}

} // namespace vendaro
