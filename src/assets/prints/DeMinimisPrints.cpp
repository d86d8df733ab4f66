/*
 * Builds the printouts of de minimis aid: a request or information sheet for one aid, and a
 * register of a whole list of aids. Each document function makes a document with one section,
 * fills that section with label and value pairs or table rows, sets its notes and adds it to the
 * document as the last step. Euro values and the choice of aids that fall in the three-year window
 * come from TDeMinimisRules; the code here adds up and formats. Nothing is kept between calls, so
 * the result depends on the arguments alone.
 */
#include "assets/prints/DeMinimisPrints.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/company/Company.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// Joins the parts of the request's notes, which are handed over as one string with the line breaks
// inside it.
const QString kCrLf = QStringLiteral("\r\n");

QString Zloty(Money value) { return FormatAmount(value) + QStringLiteral(" zł"); }

// The short name follows in brackets only when it differs from the full name, so a company that
// uses one name for both is not printed twice.
QString ApplicantName(const TCompany& company)
{
    QString text = company.Name;
    if (company.ShortName != company.Name)
        text += QStringLiteral(" (") + company.ShortName + u')';
    return text;
}

// Puts the złoty value, the euro value and the rate into one line, so a reader can check the
// conversion. The euro part comes from TDeMinimisRules::EuroValue, the same source the tables use,
// and is not worked out a second time here.
QString AidValueText(const TDeMinimisAid& aid)
{
    QString text = FormatAmount(aid.ValuePln) + QStringLiteral(" zł = ") +
                   FormatAmount(TDeMinimisRules::EuroValue(aid)) + QStringLiteral(" euro (kurs ") +
                   EuroRateText(aid.EuroRate) + QStringLiteral(" zł/euro)");
    // An estimated value is marked as the applicant's own calculation, because no office has
    // confirmed it yet.
    if (aid.State == dmtEstimated)
        text += QStringLiteral(" - wartość wyliczona przez wnioskodawcę");
    return text;
}

// Adds the pairs that make sense for a one-off write-off only; the caller must have checked the
// source of the aid first. The order matters: the text of the request speaks of the asset
// "opisanego poniżej", so the asset pairs have to stay below it.
void AddRequestPairs(TPrintSection& section, const TDeMinimisAid& aid)
{
    section.AddPair(QStringLiteral("Podstawa prawna"),
                    QStringLiteral("art. 5 ust. 3 ustawy z dnia 30 kwietnia 2004 r. o postępowaniu w sprawach "
                                   "dotyczących pomocy publicznej; art. 22k ust. 7-13 ustawy z dnia 26 lipca 1991 r. "
                                   "o podatku dochodowym od osób fizycznych; rozporządzenie Komisji (UE) 2023/2831 z "
                                   "dnia 13 grudnia 2023 r. w sprawie stosowania art. 107 i 108 TFUE"));
    section.AddPair(QStringLiteral("Treść wniosku"),
                    QStringLiteral("Wnoszę o wydanie zaświadczenia o pomocy de minimis udzielonej w formie "
                                   "jednorazowego odpisu amortyzacyjnego od wartości początkowej środka trwałego "
                                   "opisanego poniżej."));
    section.AddPair(QStringLiteral("Środek trwały"), aid.AssetName);
    section.AddPair(QStringLiteral("Wartość początkowa"), Zloty(aid.InitialValue));
    section.AddPair(QStringLiteral("Kwota jednorazowego odpisu"), Zloty(aid.OneOffAmount));
    // Without a valid month the label is still printed, with an empty value beside it. The check
    // comes first because year() and month() of an invalid date give 0.
    section.AddPair(QStringLiteral("Miesiąc dokonania odpisu"),
                    aid.OneOffMonth.isValid() ? FormatYearMonth(aid.OneOffMonth.year(), aid.OneOffMonth.month())
                                              : QString());
    section.AddPair(QStringLiteral("Stawka amortyzacji z wykazu"), DeMinimisPercentText(aid.StandardRate));
}

// The table of earlier aid and the declaration that opens the notes.
QString AddEarlierAid(TPrintSection& section, const TDeMinimisAid& aid, const TDeMinimisAids& aids)
{
    // The aid being printed sets the window: its grant date is the end, and the rules pick from
    // the list what counts as earlier aid.
    const TDeMinimisAids earlier = TDeMinimisRules::AidsInWindow(aids, aid);
    // The first day printed is the one after WindowStart, so the declaration names the first and
    // the last day of the period.
    const QString from = FormatDateDots(TDeMinimisRules::WindowStart(aid.GrantDate).addDays(1));
    const QString to = FormatDateDots(aid.GrantDate);
    // With no earlier aid the function leaves before a column is added, so the section gets no
    // empty table and the declaration says that nothing was received.
    if (earlier.isEmpty())
        return Format("Oświadczam, że w okresie 3 lat przed dniem udzielenia pomocy (od %s do %s) nie otrzymałem/am "
                      "pomocy de minimis.",
                      from, to);
    // Seven columns; each row and the total below must supply seven cells in this order, with
    // empty strings where a cell has nothing to show.
    section.AddColumn(QStringLiteral("Lp."), 5, paRight);
    section.AddColumn(QStringLiteral("Podmiot udzielający pomocy"), 30);
    section.AddColumn(QStringLiteral("Podstawa prawna / forma"), 30);
    section.AddColumn(QStringLiteral("Dzień udzielenia"), 12);
    section.AddColumn(QStringLiteral("Wartość brutto (zł)"), 13, paRight);
    section.AddColumn(QStringLiteral("Wartość (euro)"), 12, paRight);
    section.AddColumn(QStringLiteral("Nr zaświadczenia"), 14);
    Money pln, eur;
    int number = 0;
    for (const TDeMinimisAid& e : earlier) {
        // Kept in a variable because the same amount goes into the cell and into the sum, so the
        // total is the sum of the values used for the rows.
        const Money euro = TDeMinimisRules::EuroValue(e);
        // Legal basis and form share a cell. Trimming drops the joining space when one of the two
        // is empty.
        section.AddRow({QString::number(++number), e.Grantor, (e.LegalBasis + u' ' + e.AidForm).trimmed(),
                        FormatDateDots(e.GrantDate), FormatAmount(e.ValuePln), FormatAmount(euro), e.CertificateNo});
        pln += e.ValuePln;
        eur += euro;
    }
    section.AddTotal({QString(), QStringLiteral("Razem"), QString(), QString(), FormatAmount(pln), FormatAmount(eur),
                      QString()});
    // This wording points to the table above, so it may be returned only after rows were added.
    // The limit of 300 000 euro is fixed text here and appears again in the notes of the register;
    // a change has to reach both places.
    return Format("Oświadczam, że w okresie 3 lat przed dniem udzielenia pomocy (od %s do %s) otrzymałem/am pomoc de "
                  "minimis wymienioną w tabeli powyżej - łącznie %s euro (limit 300 000 euro).",
                  from, to, FormatAmount(eur));
}

} // namespace

// The pattern is tied to the end of the text, so only zeros after the comma can go: "100,0000"
// loses ",0000" and stays "100", while the zeros of 100 are followed by a comma and do not match.
// "5,8000" becomes "5,8".
QString DeMinimisPercentText(Money value)
{
    // Four places, then the trailing zeros and a bare comma dropped: "5,8125%", "19%".
    QString text = FormatAmountPl(value, 4).remove(QRegularExpression(QStringLiteral(",?0+$")));
    // A tiny negative value can round to "-0,0000", which the step above shortens to "-0"; the
    // sign is dropped here so that the result reads "0%".
    return (text == u"-0" ? QStringLiteral("0") : text) + u'%';
}

// QString::number writes a full stop whatever the locale of the machine, so replacing that one
// character is enough to get the Polish form.
QString EuroRateText(double rate) { return QString::number(rate, 'f', 4).replace(u'.', u','); }

QString DeMinimisAddressText(const TCompany& company)
{
    // The comma is always put in and taken out again below if a line is missing. With an empty
    // first line ", Kraków" becomes "Kraków", with an empty second line "Rynek 1," becomes "Rynek
    // 1", and with both empty the lone comma goes too, leaving an empty string that callers can
    // test.
    QString text = (company.AddressLine1.trimmed() + QStringLiteral(", ") + company.AddressLine2.trimmed()).trimmed();
    if (text.startsWith(u','))
        text = text.mid(1).trimmed();
    if (text.endsWith(u','))
        text = text.chopped(1).trimmed();
    return text;
}

// Blank means empty after trimming, so text made of spaces also gives dots. Other text is returned
// as it came, with its outer spaces.
QString ValueOrDots(const QString& text) { return text.trimmed().isEmpty() ? QString(54, u'.') : text; }

// The optional has three states: no value means the question was not answered, which is different
// from an answer of false, and leaves both boxes open.
QString YesNoText(std::optional<bool> answer)
{
    if (!answer)
        return QStringLiteral("[ ] tak   [ ] nie");
    return *answer ? QStringLiteral("[X] tak   [ ] nie") : QStringLiteral("[ ] tak   [X] nie");
}

QString BoxText(bool ticked, const QString& text) { return (ticked ? QStringLiteral("[X] ") : QStringLiteral("[ ] ")) + text; }

TPrintDocument DeMinimisRequestDocument(const TCompany& company, const TDeMinimisAid& aid, const TDeMinimisAids& aids,
                                        const QString& taxOffice)
{
    // This flag picks the title, the pairs, the calculation note and the list of attachments, so
    // one function can serve both kinds of sheet.
    const bool request = aid.Source == dmsOneOffDepreciation;
    TPrintDocument document = TPrintDocument::Make(
        request ? QStringLiteral("Wniosek o wydanie zaświadczenia o pomocy de minimis")
                : QStringLiteral("Informacja o pomocy de minimis"),
        request ? QStringLiteral("z tytułu jednorazowej amortyzacji (art. 22k ust. 7 ustawy o podatku dochodowym od "
                                 "osób fizycznych)")
                : aid.AssetName,
        false);
    TPrintSection section = TPrintSection::Make(request ? QStringLiteral("Wniosek") : QStringLiteral("Pomoc de minimis"));
    // Place and date stay as dots to be filled in by hand; no date is passed in for them.
    section.AddPair(QStringLiteral("Miejscowość i data"), QString(39, u'.') + QStringLiteral(", ") + QString(23, u'.'));
    section.AddPair(QStringLiteral("Adresat"),
                    QStringLiteral("Naczelnik ") +
                        (taxOffice.isEmpty() ? QStringLiteral("Urzędu Skarbowego w ") + QString(47, u'.') : taxOffice));
    section.AddPair(QStringLiteral("Wnioskodawca"), ApplicantName(company));
    // NIP, REGON and address are left out with their labels when blank, so the sheet shows no
    // empty lines for them.
    if (!company.Nip.trimmed().isEmpty())
        section.AddPair(QStringLiteral("NIP"), company.FormattedNip());
    if (!company.Regon.trimmed().isEmpty())
        section.AddPair(QStringLiteral("REGON"), company.Regon);
    if (const QString address = DeMinimisAddressText(company); !address.isEmpty())
        section.AddPair(QStringLiteral("Adres"), address);
    if (request) {
        AddRequestPairs(section, aid);
    } else {
        // An aid from another source has no write-off to describe, so its own grantor, legal basis
        // and form are printed instead.
        section.AddPair(QStringLiteral("Pomoc"), aid.AssetName);
        section.AddPair(QStringLiteral("Podmiot udzielający"), aid.Grantor);
        section.AddPair(QStringLiteral("Podstawa prawna"), aid.LegalBasis);
        section.AddPair(QStringLiteral("Forma pomocy"), aid.AidForm);
    }
    QString grantDay = FormatDateDots(aid.GrantDate);
    // While the aid is only estimated its grant day is an assumption too, and the text says which
    // day was taken: the due date of the tax advance for the month of the write-off.
    if (request && aid.State == dmtEstimated)
        grantDay += QStringLiteral(" (przyjęty: termin zapłaty zaliczki za miesiąc odpisu)");
    section.AddPair(QStringLiteral("Dzień udzielenia pomocy"), grantDay);
    section.AddPair(QStringLiteral("Wartość pomocy brutto"), AidValueText(aid));
    if (request)
        section.AddPair(QStringLiteral("Sposób wyliczenia"),
                        Format("§ 4 pkt 22 rozporządzenia Rady Ministrów z dnia 11 sierpnia 2004 r. w sprawie "
                               "szczegółowego sposobu obliczania wartości pomocy publicznej udzielanej w różnych "
                               "formach (t.j. Dz.U. 2018 poz. 461): stawka podatku %s, stopa referencyjna %s.",
                               DeMinimisPercentText(aid.TaxRate), DeMinimisPercentText(aid.DiscountRate)));
    if (!aid.CertificateNo.isEmpty())
        section.AddPair(QStringLiteral("Zaświadczenie"),
                        aid.CertificateNo + QStringLiteral(" z dnia ") + FormatDateDots(aid.CertificateDate));
    // The call does two things: it adds the table of earlier aid to the section and returns the
    // declaration, to which the rest of the notes is appended.
    QString notes = AddEarlierAid(section, aid, aids);
    if (request)
        notes += kCrLf + kCrLf + QStringLiteral("Załączniki:") + kCrLf +
                 QStringLiteral("1. Kopia faktury (dowodu) nabycia środka trwałego i dowodu zapłaty.") + kCrLf +
                 QStringLiteral("2. Wyciąg z ewidencji środków trwałych (karta środka trwałego).") + kCrLf +
                 QStringLiteral("3. Wyciąg z podatkowej księgi przychodów i rozchodów z ujętym odpisem "
                                "amortyzacyjnym.") +
                 kCrLf +
                 QStringLiteral("4. Zaświadczenia o pomocy de minimis otrzymanej w okresie 3 lat (jeśli wydano).") +
                 kCrLf + QStringLiteral("5. Formularz informacji przedstawianych przy ubieganiu się o pomoc de minimis.");
    // The signature line closes both kinds of sheet, so it stands outside the condition and after
    // the attachments.
    notes += kCrLf + kCrLf + kCrLf + QString(50, u'.') + kCrLf + QStringLiteral("podpis wnioskodawcy");
    section.Notes = notes;
    AddPrintSection(document, section);
    return document;
}

// The table lists every aid it is given, while the total counts only what the rules regard as used
// up to the state date. The total can therefore be smaller than the sum of the euro column.
TPrintDocument DeMinimisRegisterDocument(const TCompany& company, const TDeMinimisAids& aids, const QDate& stateDate)
{
    QString subtitle = company.ShortName;
    if (!company.Nip.trimmed().isEmpty())
        subtitle += QStringLiteral(" (NIP ") + company.FormattedNip() + u')';
    subtitle += QStringLiteral(" - stan na ") + FormatDateDots(stateDate);
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Rejestr pomocy de minimis"), subtitle, true);
    TPrintSection section = TPrintSection::Make(QStringLiteral("Pomoc de minimis"));
    // Nine columns; the rows and the total below must keep to nine cells in the same order.
    section.AddColumn(QStringLiteral("Lp."), 4, paRight);
    section.AddColumn(QStringLiteral("Dzień udzielenia"), 10);
    section.AddColumn(QStringLiteral("Rodzaj"), 14);
    section.AddColumn(QStringLiteral("Środek trwały / opis"), 26);
    section.AddColumn(QStringLiteral("Podmiot udzielający"), 22);
    section.AddColumn(QStringLiteral("Wartość (zł)"), 11, paRight);
    section.AddColumn(QStringLiteral("Kurs euro"), 8, paRight);
    section.AddColumn(QStringLiteral("Wartość (euro)"), 11, paRight);
    section.AddColumn(QStringLiteral("Stan / zaświadczenie"), 18);
    int number = 0;
    for (const TDeMinimisAid& aid : aids) {
        QString state = DeMinimisStateCaption(aid.State);
        if (!aid.CertificateNo.isEmpty())
            state += QStringLiteral(", nr ") + aid.CertificateNo;
        section.AddRow({QString::number(++number), FormatDateDots(aid.GrantDate), DeMinimisSourceCaption(aid.Source),
                        aid.AssetName, aid.Grantor, FormatAmount(aid.ValuePln), EuroRateText(aid.EuroRate),
                        FormatAmount(TDeMinimisRules::EuroValue(aid)), state});
    }
    // Taken from the rules and not summed in the loop above, because the loop does not ask whether
    // an aid is cancelled or lies outside the three years.
    const Money used = TDeMinimisRules::UsedEur(aids, stateDate, 0);
    section.AddTotal({QString(), QString(), QString(),
                      QStringLiteral("Pomoc w okresie 3 lat do ") + FormatDateDots(stateDate), QString(), QString(),
                      QString(), FormatAmount(used), QString()});
    // The remainder is 300 000 less the used sum: with 120 000 euro used, 180 000 are left. It is
    // not held at zero, so a sum above the limit shows as a negative remainder. The limit stands
    // in the text and again in the calculation, and both must change together.
    section.Notes = Format("Limit pomocy de minimis: 300 000 euro w okresie 3 lat (rozporządzenie Komisji (UE) "
                           "2023/2831). Wykorzystano %s euro, pozostało %s euro. Pomoc anulowana nie liczy się do "
                           "limitu. Wartości „wyliczone w programie” są szacunkowe - ostateczną wartość podaje "
                           "zaświadczenie urzędu.",
                           FormatAmount(used), FormatAmount(Money::FromInt(300000) - used));
    AddPrintSection(document, section);
    return document;
}

} // namespace vendaro
