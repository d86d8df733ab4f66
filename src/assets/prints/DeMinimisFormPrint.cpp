// The information form an applicant for de minimis aid hands in: sections A to E.
#include "assets/prints/DeMinimisPrints.h"

#include "masterdata/company/Company.h"

namespace vendaro {

namespace {

// The position of each text is the index SectionA passes to HasLink, so the order cannot change on
// its own, and the loop bound of 5 there must match the number of entries.
const char* const kLinkQuestions[] = {
    "a) jeden przedsiębiorca posiada większość praw głosu akcjonariuszy lub wspólników drugiego przedsiębiorcy",
    "b) jeden przedsiębiorca ma prawo wyznaczyć lub odwołać większość członków organu zarządzającego lub nadzorczego "
    "innego przedsiębiorcy",
    "c) jeden przedsiębiorca ma prawo wywierać dominujący wpływ na innego przedsiębiorcę zgodnie z umową lub "
    "dokumentami założycielskimi",
    "d) jeden przedsiębiorca - akcjonariusz, wspólnik lub członek innego przedsiębiorcy - zgodnie z porozumieniem "
    "samodzielnie kontroluje większość praw głosu u tego przedsiębiorcy",
    "e) przedsiębiorca pozostaje w jakimkolwiek ze stosunków opisanych w lit. a-d przez jednego innego przedsiębiorcę "
    "lub kilku innych przedsiębiorców",
};

// Indexed like the link questions, here through HasReorganization with a bound of 4. Each text
// completes a sentence begun by the label in SectionA, so it has to keep that grammar.
const char* const kReorganizationQuestions[] = {
    "a) powstał wskutek połączenia się innych przedsiębiorców",
    "b) przejął innego przedsiębiorcę",
    "c) powstał w wyniku podziału innego przedsiębiorcy",
    "d) powstał w wyniku przekształcenia przedsiębiorcy",
};

// Printed in order without an index, so an entry can be added or removed without changing a count
// elsewhere.
const char* const kEconomicQuestions[] = {
    "a) rosnące straty",
    "b) malejące obroty",
    "c) rosnące zapasy lub niewykorzystany potencjał do świadczenia usług",
    "d) nadwyżki produkcji",
    "e) zmniejszający się przepływ środków finansowych",
    "f) rosnąca suma zadłużenia",
    "g) rosnące kwoty odsetek od zobowiązań",
    "h) wartość aktywów netto zmniejsza się lub jest zerowa",
    "i) inne okoliczności wskazujące na trudności w zakresie płynności finansowej",
};

// Decodes the literals as UTF-8, which keeps their Polish letters intact; this source must
// therefore stay UTF-8 encoded.
QString U(const char* text) { return QString::fromUtf8(text); }

QString SizesText(TDeMinimisEnterpriseSize size)
{
    // All the sizes are printed and only the applicant's is marked, as on a paper form. A new size
    // must be added to this list, or no box would be marked for it.
    QStringList boxes;
    for (TDeMinimisEnterpriseSize s : {desMicro, desSmall, desMedium, desOther})
        boxes << BoxText(s == size, EnterpriseSizeCaption(s));
    return boxes.join(QStringLiteral("   "));
}

TPrintSection SectionA(const TCompany& company, const TDeMinimisApplicant& a)
{
    TPrintSection s =
        TPrintSection::Make(U("A. Informacje dotyczące podmiotu, któremu ma być udzielona pomoc de minimis"));
    s.AddPair(U("1. NIP podmiotu"), ValueOrDots(company.FormattedNip()));
    s.AddPair(U("2. Imię i nazwisko albo nazwa podmiotu"), company.Name);
    s.AddPair(U("3. Adres miejsca zamieszkania albo siedziby"), ValueOrDots(DeMinimisAddressText(company)));
    s.AddPair(U("4. Identyfikator gminy (TERYT)"), ValueOrDots(a.CommuneId));
    // The legal form is printed as free text beside an "inna" box that is always marked; no other
    // legal form is offered.
    s.AddPair(U("5. Forma prawna podmiotu"), BoxText(true, U("inna: ") + a.LegalForm));
    s.AddPair(U("6. Wielkość podmiotu (zał. I do rozporządzenia 651/2014)"), SizesText(a.Size));
    // The classification year is added only to a code that was given; otherwise it would follow
    // the placeholder for a blank value.
    QString pkd = ValueOrDots(a.Pkd);
    if (!a.Pkd.trimmed().isEmpty())
        pkd += a.Pkd2007 ? U(" - według PKD 2007") : U(" - według PKD 2025");
    s.AddPair(U("7. Klasa PKD działalności, w związku z którą podmiot ubiega się o pomoc"), pkd);
    s.AddPair(U("8. Data utworzenia podmiotu"),
              a.FoundedDate.isValid() ? FormatDateDots(a.FoundedDate) : ValueOrDots(QString()));
    for (int i = 0; i < 5; ++i)
        s.AddPair(U("9. Powiązania z innymi przedsiębiorcami - ") + U(kLinkQuestions[i]), YesNoText(a.HasLink(i)));
    // The tax numbers and the aid total are added only when some link is recorded; without links
    // the rows are left out, not printed empty.
    if (a.Links != 0) {
        s.AddPair(U("9. NIP wszystkich powiązanych przedsiębiorców"), a.LinkedTaxIds);
        s.AddPair(U("9. Łączna pomoc de minimis powiązanych przedsiębiorców w okresie 3 lat (euro)"),
                  FormatAmount(a.LinkedAidEur));
    }
    for (int i = 0; i < 4; ++i)
        s.AddPair(U("10. W okresie 3 lat przed wnioskiem podmiot ") + U(kReorganizationQuestions[i]),
                  YesNoText(a.HasReorganization(i)));
    // The same rule as for the links: the details row appears only when a reorganization is
    // recorded.
    if (a.Reorganization != 0)
        s.AddPair(U("10. NIP i pomoc de minimis tych przedsiębiorców (euro), kapitał przy podziale"),
                  a.ReorganizationNotes);
    s.Notes = U("A1. Informacje dotyczące wnioskodawcy niebędącego podmiotem, któremu ma być udzielona pomoc de "
                "minimis - nie dotyczy (wnioskuje sam podmiot).");
    return s;
}

TPrintSection SectionB(bool oneOff)
{
    TPrintSection s = TPrintSection::Make(U("B. Informacje dotyczące sytuacji ekonomicznej podmiotu"));
    // For one-off depreciation the section is only a note saying why it is not filled in, and the
    // return skips the questions.
    if (oneOff) {
        s.Notes = U("Nie wypełnia się - wartość pomocy z jednorazowego odpisu amortyzacyjnego nie jest obliczana po "
                    "ustaleniu stopy referencyjnej podmiotu (przypis 11 do formularza: pożyczki, gwarancje, "
                    "odroczenia, rozłożenia na raty).");
        return s;
    }
    // From here on the answers are passed as std::nullopt or as empty boxes because the applicant
    // data is not consulted: they are left to be marked by hand, as the closing note says.
    s.AddPair(U("1. Postępowanie upadłościowe lub restrukturyzacyjne albo spełnienie kryteriów upadłości"),
              YesNoText(std::nullopt));
    s.AddPair(U("2. Sytuacja gorsza niż kwalifikująca się do oceny kredytowej B-"),
              U("[ ] tak   [ ] nie   [ ] nie dotyczy"));
    for (const char* question : kEconomicQuestions)
        s.AddPair(U("3. W okresie 3 lat przed wnioskiem: ") + U(question), YesNoText(std::nullopt));
    s.Notes = U("Część B wypełnia się tylko przy pomocy, której wartość oblicza się po ustaleniu stopy referencyjnej "
                "podmiotu (przypis 11) - zaznacz odpowiedzi ręcznie.");
    return s;
}

TPrintSection SectionC(const TDeMinimisApplicant& a)
{
    TPrintSection s =
        TPrintSection::Make(U("C. Informacje dotyczące działalności gospodarczej prowadzonej przez podmiot"));
    s.AddPair(U("1 a) Produkcja podstawowa produktów rybołówstwa i akwakultury"), YesNoText(a.Fishery));
    s.AddPair(U("1 b) Produkcja podstawowa produktów rolnych (załącznik I do TFUE)"), YesNoText(a.Agriculture));
    s.AddPair(U("2. Pomoc przeznaczona na działalność z pkt 1 lit. a lub b"), YesNoText(a.AidForAgriFishery));
    // Three outcomes: without fishery or agriculture the question does not apply; with either one
    // and no description the answer is no; with a description it is yes, followed by the text.
    // Agriculture with the separation "osobne konta" prints "[X] tak: osobne konta".
    QString separation;
    if (!a.Fishery && !a.Agriculture)
        separation = U("[ ] tak   [ ] nie   [X] nie dotyczy");
    else if (a.Separation.isEmpty())
        separation = U("[ ] tak   [X] nie   [ ] nie dotyczy");
    else
        separation = U("[X] tak: ") + a.Separation;
    s.AddPair(U("3. Rozdzielność rachunkowa (w jaki sposób)"), separation);
    return s;
}

void AddSameAssetTable(TPrintSection& s, const TDeMinimisAids& sameAsset)
{
    // The cells of AddRow below follow the order of these columns, so both must change together.
    // The widths add up to 100.
    s.AddColumn(U("Lp."), 5, paRight);
    s.AddColumn(U("Dzień udzielenia pomocy"), 12);
    s.AddColumn(U("Podmiot udzielający pomocy"), 20);
    s.AddColumn(U("Podstawa prawna udzielenia pomocy"), 22);
    s.AddColumn(U("Przeznaczenie pomocy"), 16);
    s.AddColumn(U("Forma pomocy"), 13);
    s.AddColumn(U("Wartość pomocy brutto (PLN)"), 12, paRight);
    int number = 0;
    for (const TDeMinimisAid& e : sameAsset)
        s.AddRow({QString::number(++number), FormatDateDots(e.GrantDate), e.Grantor, e.LegalBasis, e.AssetName,
                  e.AidForm, FormatAmount(e.ValuePln)});
}

TPrintSection SectionD(const TDeMinimisApplicant& a, const TDeMinimisAid& aid, const TDeMinimisAids& aids)
{
    TPrintSection s =
        TPrintSection::Make(U("D. Informacje dotyczące pomocy otrzymanej w odniesieniu do tych samych kosztów"));
    // aid is the one applied for, while sameAsset holds the entries of aids that AidsOfAsset picks
    // for its asset. They feed both the table and the answer about other aid.
    const bool oneOff = aid.Source == dmsOneOffDepreciation;
    const TDeMinimisAids sameAsset = TDeMinimisRules::AidsOfAsset(aids, aid);
    // Starts from the applicant's own declaration; a register entry that is not de minimis can
    // turn the answer to yes, but nothing turns a declared yes back to no.
    bool otherAid = a.SameCostsAid;
    for (const TDeMinimisAid& e : sameAsset)
        otherAid = otherAid || e.Source == dmsNonDeMinimis;
    // Costs count as identifiable for a one-off depreciation or when the aid names an asset. In
    // other cases question 1 is left unanswered, not answered no.
    const bool identifiable = oneOff || aid.AssetId != 0;
    s.AddPair(U("1. Pomoc przeznaczona na pokrycie dających się zidentyfikować kosztów"),
              identifiable ? YesNoText(true) : YesNoText(std::nullopt));
    // Known other aid is reported even when the costs are not identifiable. Only when neither
    // holds are all three boxes left blank: an aid without an asset, not one-off and with nothing
    // declared or found, prints no answer.
    s.AddPair(U("2. Pomoc inna niż de minimis na te same koszty"),
              identifiable || otherAid ? YesNoText(otherAid) : U("[ ] tak   [ ] nie   [ ] nie dotyczy"));
    if (!sameAsset.isEmpty())
        AddSameAssetTable(s, sameAsset);
    // The notes are joined from up to three parts. The second and third begin with a space as
    // separator, and the final trim removes it when no part comes before them.
    QString notes;
    if (oneOff)
        notes = U("Koszty: ") + aid.AssetName + U(" - wartość początkowa ") + FormatAmount(aid.InitialValue) +
                U(" zł (jednorazowy odpis amortyzacyjny ") + FormatAmount(aid.OneOffAmount) + U(" zł).");
    if (!sameAsset.isEmpty())
        notes += U(" Tabela (pkt 3) - pomoc z rejestru przypisana do tego samego środka trwałego; przeznaczenie i "
                   "formę pomocy podaje się kodami z rozporządzenia RM z 7 sierpnia 2008 r. w sprawie sprawozdań o "
                   "udzielonej pomocy publicznej.");
    // The details of other aid are to be written in by hand. The table is mentioned among them
    // only when sameAsset is empty, since otherwise it has been printed above.
    if (otherAid)
        notes += U(" Pomoc inna niż de minimis na te same koszty - wypełnij pkt 4 lit. a-h (opis przedsięwzięcia, "
                   "koszty kwalifikujące się, intensywność, lokalizacja, cele, etapy, daty)") +
                 (sameAsset.isEmpty() ? U(" oraz tabelę z pkt 3") : QString()) + U(" ręcznie.");
    s.Notes = notes.trimmed();
    return s;
}

TPrintSection SectionE(const TDeMinimisApplicant& a, const QDate& formDate)
{
    TPrintSection s =
        TPrintSection::Make(U("E. Informacje dotyczące osoby upoważnionej do przedstawienia informacji"));
    s.AddPair(U("Data"), FormatDateDots(formDate));
    s.AddPair(U("Imię i nazwisko"), ValueOrDots(a.PersonName));
    s.AddPair(U("Stanowisko służbowe"), ValueOrDots(a.Position));
    s.AddPair(U("Numer telefonu"), ValueOrDots(a.Phone));
    // Leaves blank lines above a row of 50 dots as room for a handwritten signature.
    s.Notes = U("\r\n\r\n") + QString(50, u'.') + U("\r\npodpis");
    return s;
}

} // namespace

TPrintDocument DeMinimisInformationFormDocument(const TCompany& company, const TDeMinimisApplicant& applicant,
                                                const TDeMinimisAid& aid, const TDeMinimisAids& aids,
                                                const QDate& formDate)
{
    // The sections that print applicant data all take this normalized copy, so they work from the
    // same values and the caller's record is not changed.
    const TDeMinimisApplicant a = applicant.Normalized();
    TPrintDocument document = TPrintDocument::Make(
        U("Formularz informacji przedstawianych przy ubieganiu się o pomoc de minimis"),
        U("Załącznik nr 1 do rozporządzenia Rady Ministrów z dnia 29 marca 2010 r. w sprawie zakresu informacji "
          "przedstawianych przez podmiot ubiegający się o pomoc de minimis (Dz. U. z 2026 r. poz. 449) - pomoc de "
          "minimis na warunkach rozporządzenia Komisji (UE) 2023/2831 z dnia 13 grudnia 2023 r."),
        false);
    // The sections are added in the order in which the form prints them. Section B needs only the
    // source of the aid, because that alone decides whether it is left out.
    AddPrintSection(document, SectionA(company, a));
    AddPrintSection(document, SectionB(aid.Source == dmsOneOffDepreciation));
    AddPrintSection(document, SectionC(a));
    AddPrintSection(document, SectionD(a, aid, aids));
    AddPrintSection(document, SectionE(a, formDate));
    return document;
}

} // namespace vendaro
