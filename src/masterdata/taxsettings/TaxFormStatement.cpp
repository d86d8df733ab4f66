/*
 * Builds the printout with which an owner declares the form of income taxation and, when needed,
 * gives notice of choosing or giving up the cash method. BuildTaxFormStatement normalizes the
 * typed settings, decides which of the two letters are due, adds a signed section for each and
 * ends with a filing page of deadlines and instructions for the owner. The smaller functions
 * supply wording fragments that are joined into Polish sentences, so their case, spacing and final
 * words have to fit each other. Apart from the portal address, which may come from the user's
 * settings file, and the clock as a fallback for the date, the content comes from the arguments.
 */
#include "masterdata/taxsettings/TaxFormStatement.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "masterdata/owners/TaxOffices.h"

#include <QCoreApplication>
#include <QSettings>

namespace vendaro {

namespace {

const QString kBreak = QStringLiteral("\r\n");
// Both act names are in the genitive, because they are placed directly after an article number, as
// in "art. 14c ustawy...".
const QString kPitAct = QStringLiteral("ustawy z dnia 26 lipca 1991 r. o podatku dochodowym od osób fizycznych");
const QString kLumpSumAct = QStringLiteral(
    "ustawy z dnia 20 listopada 1998 r. o zryczałtowanym podatku dochodowym od niektórych przychodów osiąganych "
    "przez osoby fizyczne");

// The three breaks leave room to sign above the dotted line.
QString SignatureBlock()
{
    return kBreak + kBreak + kBreak + QString(56, u'.') + QStringLiteral("\r\npodpis podatnika");
}

// "526-025-09-95" for ten digits, else the text as it is.
QString GroupedNip(const QString& nip)
{
    // A temporary company serves only to reuse its NIP formatting, so the owner's number looks the
    // same as the company's.
    TCompany holder;
    holder.Nip = nip;
    return holder.FormattedNip();
}

// Without settings for the previous year nothing counts as a change. Only the previous settings
// are normalized here, so the current ones must come in already normalized.
bool FormChanged(const TPitSettings& settings, const TPitSettings& previous)
{
    return previous.Exists() && previous.Normalized().TaxForm != settings.TaxForm;
}

// The text ends with a line break. FilingSection relies on that when it appends the cash method
// notice or the closing remark.
QString StatementInstruction(const QString& portal)
{
    return QStringLiteral(
               "Oświadczenie o formie opodatkowania (wystarczy jeden sposób; termin: 20. dzień miesiąca po miesiącu "
               "pierwszego przychodu w roku, przy pierwszym przychodzie w grudniu - koniec roku, po karcie podatkowej - "
               "20 stycznia; oświadczenie po terminie jest nieskuteczne):")
           + kBreak + QStringLiteral("1. CEIDG - wniosek o zmianę wpisu w ") + portal
           + QStringLiteral(" (logowanie Profilem Zaufanym, e-dowodem, aplikacją mObywatel albo bankowością "
                            "elektroniczną), zmiana formy opodatkowania i urząd skarbowy; CEIDG przekazuje wniosek do "
                            "urzędu. Zachowaj potwierdzenie i sprawdź status wniosku.")
           + kBreak
           + QStringLiteral("2. e-Urząd Skarbowy - formularz INF-FO (Dokumenty > Złóż dokument; konto osoby fizycznej, "
                            "wymagana zgoda na e-Korespondencję).")
           + kBreak
           + QStringLiteral("3. Pismo - podpisane oświadczenie z tego wydruku: osobiście w urzędzie skarbowym, "
                            "przesyłką w placówce Poczty Polskiej (liczy się data nadania) albo przez ePUAP (pismo "
                            "ogólne).")
           + kBreak;
}

QString NoticeInstruction()
{
    return QStringLiteral("Zawiadomienie o metodzie kasowej składa się na piśmie naczelnikowi urzędu skarbowego "
                          "(osobiście, pocztą, ")
           + QStringLiteral("ePUAP) - nie przez CEIDG. Termin: 20 lutego roku podatkowego, w roku rozpoczęcia "
                            "działalności - 20. dzień ")
           + QStringLiteral("miesiąca po miesiącu rozpoczęcia (grudzień - koniec roku). Wybór obowiązuje w kolejnych "
                            "latach do rezygnacji.");
}

// Assembles the page the taxpayer keeps. The flags tell which letters were printed, while
// RequiredNotices tells whether the statement is really required, and the two can differ.
TPrintSection FilingSection(const TPitSettings& settings, const TPitSettings& previous, const TTaxContext& context,
                            bool statementDue, bool noticeDue, const QString& portal)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("Sposób i termin złożenia (ta strona zostaje u podatnika)"));
    const TPitRequiredNotices required = settings.RequiredNotices(previous, context);
    QString notes;
    if (statementDue) {
        QString deadline = QStringLiteral("do ") + FormatDateDots(settings.StatementDeadline(previous));
        // The statement is printed even when the form stays the same, so the deadline gets a
        // remark that filing is not required and the earlier choice still holds.
        if (!required.Statement)
            deadline += QStringLiteral(" (forma bez zmiany względem roku poprzedniego - oświadczenie nie jest "
                                       "wymagane, wybór obowiązuje nadal)");
        section.AddPair(QStringLiteral("Oświadczenie o formie opodatkowania"), deadline);
        // The filing row appears only once a date has been entered.
        if (!settings.StatementDate.isNull())
            section.AddPair(QStringLiteral("Złożono"), FormatDateDots(settings.StatementDate) + QStringLiteral(" - ")
                                                           + StatementChannelCaption(settings.StatementChannel));
        notes += StatementInstruction(portal);
    }
    if (noticeDue) {
        section.AddPair(QStringLiteral("Zawiadomienie o metodzie kasowej"),
                        QStringLiteral("do ") + FormatDateDots(settings.CashMethodNoticeDeadline(context)));
        if (!settings.CashMethodNoticeDate.isNull())
            section.AddPair(QStringLiteral("Złożono zawiadomienie"), FormatDateDots(settings.CashMethodNoticeDate));
        // The previous text already ends its last line, so one more break gives an empty line
        // between the two instructions.
        if (!notes.isEmpty())
            notes += kBreak;
        notes += NoticeInstruction() + kBreak;
    }
    notes += kBreak
             + QStringLiteral("Zaliczki kwartalne i uproszczone nie wymagają zgłoszenia - wybór wykazuje się ")
             + QStringLiteral("w zeznaniu rocznym. Po złożeniu wpisz sposób i datę w kartotece właściciela (zakładka "
                              "Podatek dochodowy) - ")
             + QStringLiteral("program sprawdzi termin.");
    section.Notes = notes;
    return section;
}

} // namespace

// Reads the user's INI file on each call, so a changed address takes effect without a restart. The
// file is located through the organization and application names, which must be set on
// QCoreApplication beforehand.
QString BusinessPortalAddress()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    const QString address = settings.value(kBusinessPortalAddressSetting).toString().trimmed();
    // A missing key, an empty value and one made of spaces all lead to the default address.
    return address.isEmpty() ? kDefaultBusinessPortalAddress : address;
}

// The second condition makes the notice due when the cash method is on and no previous settings
// exist, whatever RequiredNotices answers.
bool NeedsCashMethodNotice(const TPitSettings& settings, const TPitSettings& previous, const TTaxContext& context)
{
    return settings.RequiredNotices(previous, context).CashMethodNotice
           || (settings.Normalized().CashMethod && !previous.Exists());
}

// Puts the first name before the last name and falls back to the display name when both are blank.
QString TaxpayerName(const TOwner& owner)
{
    const QString name = (owner.FirstName + u' ' + owner.LastName).trimmed();
    return name.isEmpty() ? owner.DisplayName() : name;
}

// Has three outcomes: a known code gives the office name with the code, an unknown one gives the
// code alone, and a missing one gives a dotted line to fill in by hand.
QString TaxOfficeAddressee(const QString& code)
{
    const QString trimmed = code.trimmed();
    const QString name = trimmed.isEmpty() ? QString() : TaxOfficeName(trimmed);
    if (!name.isEmpty())
        return QStringLiteral("Naczelnik - ") + name + QStringLiteral(" (") + trimmed + u')';
    if (!trimmed.isEmpty())
        return QStringLiteral("Naczelnik urzędu skarbowego, kod ") + trimmed;
    return QStringLiteral("Naczelnik Urzędu Skarbowego ") + QString(54, u'.');
}

QString TaxFormChoiceText(TTaxForm form)
{
    switch (form) {
    case tfLinear:
        return QStringLiteral("wybieram opodatkowanie dochodów z pozarolniczej działalności gospodarczej podatkiem "
                              "liniowym 19% (art. 30c ustawy z dnia 26 lipca 1991 r. o podatku dochodowym od osób "
                              "fizycznych)");
    case tfLumpSum:
        return QStringLiteral("wybieram opodatkowanie przychodów z pozarolniczej działalności gospodarczej ryczałtem "
                              "od przychodów ewidencjonowanych");
    // Covers the scale, but a tax card would land here too and get the wording for the scale.
    // BuildTaxFormStatement prints no statement for a tax card, and other callers need the same
    // condition.
    default:
        return QStringLiteral("wybieram opodatkowanie dochodów z pozarolniczej działalności gospodarczej na zasadach "
                              "ogólnych według skali podatkowej (art. 27 ustawy z dnia 26 lipca 1991 r. o podatku "
                              "dochodowym od osób fizycznych)");
    }
}

// Each phrase ends with "i " so that the text from TaxFormChoiceText can follow directly. The
// scale gives an empty string, and the sentence then starts with the choice itself.
QString TaxFormResignationText(TTaxForm form)
{
    switch (form) {
    case tfLinear:
        return QStringLiteral("rezygnuję z opodatkowania podatkiem liniowym i ");
    case tfLumpSum:
        return QStringLiteral("rezygnuję z opodatkowania ryczałtem od przychodów ewidencjonowanych i ");
    case tfTaxCard:
        return QStringLiteral("rezygnuję z opodatkowania w formie karty podatkowej i ");
    default:
        return QString();
    }
}

// Shared by both letters, so they identify the taxpayer and the office in the same way. PESEL, NIP
// and home address rows are left out when there is nothing to show.
void StatementHeader(TPrintSection& section, const TOwner& owner, const TCompany& company, bool partnership,
                     const QDate& printDate)
{
    // The place is left as dots to be written by hand, and only the date is printed.
    section.AddPair(QStringLiteral("Miejscowość i data"), QString(35, u'.') + QStringLiteral(", ")
                                                               + FormatDateDots(printDate));
    section.AddPair(QStringLiteral("Podatnik"), TaxpayerName(owner));
    if (!owner.Pesel.isEmpty())
        section.AddPair(QStringLiteral("PESEL"), owner.Pesel);
    // The owner's own number comes first, and the company's is used when the owner has none.
    const QString nip = owner.Nip.isEmpty() ? company.Nip : owner.Nip;
    if (!nip.isEmpty())
        section.AddPair(QStringLiteral("NIP"), GroupedNip(nip));
    QStringList address;
    for (const QString& line : {owner.AddressLine1.trimmed(), owner.AddressLine2.trimmed()})
        if (!line.isEmpty())
            address << line;
    if (!address.isEmpty())
        section.AddPair(QStringLiteral("Adres zamieszkania"), address.join(QStringLiteral(", ")));
    QString business = company.Name;
    if (!company.Nip.isEmpty())
        business += QStringLiteral(", NIP ") + company.FormattedNip();
    section.AddPair(partnership ? QStringLiteral("Spółka cywilna") : QStringLiteral("Działalność gospodarcza"),
                    business);
    section.AddPair(QStringLiteral("Adresat"), TaxOfficeAddressee(owner.TaxOfficeCode));
}

QString StatementText(const TPitSettings& settings, const TPitSettings& previous, const TCompany& company,
                      bool partnership)
{
    // Normalized settings are expected here, because FormChanged compares their form as it stands.
    const QString resignation =
        FormChanged(settings, previous) ? TaxFormResignationText(previous.Normalized().TaxForm) : QString();
    const QString partnershipText =
        partnership ? Format(" - w zakresie przychodów z udziału w spółce cywilnej %s%s", company.Name,
                             company.Nip.isEmpty() ? QString()
                                                   : QStringLiteral(" (NIP ") + company.FormattedNip() + u')')
                    : QString();
    // The resignation and partnership parts bring their own spaces or are empty, so the pattern
    // puts none between them. A change from linear tax to lump sum in 2026 reads "od roku
    // podatkowego 2026 rezygnuję z opodatkowania podatkiem liniowym i wybieram...".
    QString text = Format("Oświadczam, że od roku podatkowego %d %s%s%s.", settings.Year, resignation,
                          TaxFormChoiceText(settings.TaxForm), partnershipText);
    // The legal basis is added for linear tax and lump sum. The sentence for the scale ends after
    // the choice, which already cites art. 27.
    if (settings.TaxForm == tfLinear)
        text += QStringLiteral(" Oświadczenie składam na podstawie art. 9a ust. 2 ") + kPitAct + u'.';
    else if (settings.TaxForm == tfLumpSum)
        text += QStringLiteral(" Oświadczenie składam na podstawie art. 9 ust. 1 ") + kLumpSumAct + u'.';
    return text;
}

QString CashMethodNoticeText(const TPitSettings& settings)
{
    // Lump-sum taxpayers get a second reference, to their own act, beside art. 14c of the income
    // tax act.
    const QString extra =
        settings.TaxForm == tfLumpSum ? QStringLiteral(" w związku z art. 6 ust. 1g ") + kLumpSumAct : QString();
    // The same flag decides between choosing and giving up the method, so the caller must make
    // sure that a notice is due at all.
    if (settings.CashMethod)
        return Format("Zawiadamiam, że od roku podatkowego %d wybieram metodę kasową rozliczania przychodów z "
                      "pozarolniczej działalności gospodarczej, o której mowa w art. 14c %s%s.",
                      settings.Year, kPitAct, extra);
    // The year stands at the end of this sentence, so the arguments come in a different order than
    // above.
    return Format("Zawiadamiam o rezygnacji z metody kasowej rozliczania przychodów z pozarolniczej działalności "
                  "gospodarczej, o której mowa w art. 14c %s%s, od roku podatkowego %d.",
                  kPitAct, extra, settings.Year);
}

TPrintDocument BuildTaxFormStatement(const TPitSettings& typed, const TPitSettings& previous, const TOwner& owner,
                                     const TCompany& company, const TTaxContext& context,
                                     const QString& portalAddress)
{
    // Normalized once here, since the helpers below read the form and the cash method directly.
    // The previous settings are passed on as they came and normalized where their form is read.
    const TPitSettings settings = typed.Normalized();
    // A valid date in the context takes precedence over the clock, so the caller can fix the date
    // on the printout.
    const QDate printDate = context.Today.isValid() ? context.TodayDate() : Clock::Today();
    const int year = settings.Year;
    const bool statementDue = settings.TaxForm != tfTaxCard;
    const bool noticeDue = NeedsCashMethodNotice(settings, previous, context);
    // With no letter due, only the filing page would remain, so an error explains why a tax card
    // cannot be chosen this way. A tax card with a cash method notice due still gets its document.
    if (!statementDue && !noticeDue)
        throw EPrintDocumentError(QStringLiteral("Karty podatkowej nie wybiera się oświadczeniem (od 2022 r. tylko "
                                                 "kontynuacja) - wybierz formę opodatkowania na rok ")
                                  + QString::number(year) + u'.');
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Oświadczenie o formie opodatkowania"),
                                                   Format("%s - rok podatkowy %d", TaxpayerName(owner), year));
    const bool partnership = context.HasPartners;
    if (statementDue) {
        const bool changed = FormChanged(settings, previous);
        TPrintSection section = TPrintSection::Make(changed ? QStringLiteral("Oświadczenie o zmianie formy opodatkowania")
                                                            : QStringLiteral("Oświadczenie o wyborze formy opodatkowania"));
        StatementHeader(section, owner, company, partnership, printDate);
        section.AddPair(QStringLiteral("Rok podatkowy"), QString::number(year));
        section.AddPair(QStringLiteral("Forma opodatkowania"), TaxFormCaption(settings.TaxForm));
        // The row with the earlier form appears only on a change, and a change implies that
        // previous settings exist, so their year can be printed.
        if (changed)
            section.AddPair(QStringLiteral("Forma w roku ") + QString::number(previous.Year),
                            TaxFormCaption(previous.Normalized().TaxForm));
        section.Notes = StatementText(settings, previous, company, partnership) + SignatureBlock();
        AddPrintSection(document, section);
    }
    // Independent of the statement above: one printout can hold both letters, each with its own
    // header and signature.
    if (noticeDue) {
        TPrintSection section = TPrintSection::Make(
            settings.CashMethod ? QStringLiteral("Zawiadomienie o wyborze metody kasowej (art. 14c ustawy o PIT)")
                                : QStringLiteral("Zawiadomienie o rezygnacji z metody kasowej (art. 14c ustawy o PIT)"));
        StatementHeader(section, owner, company, partnership, printDate);
        section.AddPair(QStringLiteral("Rok podatkowy"), QString::number(year));
        section.Notes = CashMethodNoticeText(settings) + SignatureBlock();
        AddPrintSection(document, section);
    }
    // The address passed in wins, and the stored or default one is looked up only when it is
    // blank.
    const QString portal = portalAddress.trimmed().isEmpty() ? BusinessPortalAddress() : portalAddress.trimmed();
    // Comes last so that the page kept by the taxpayer follows the letters to be signed.
    AddPrintSection(document, FilingSection(settings, previous, context, statementDue, noticeDue, portal));
    return document;
}

} // namespace vendaro
