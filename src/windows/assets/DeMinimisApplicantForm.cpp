// The editor of the applicant data of the de minimis information form
// (TfrmDeMinimisApplicant, declared with the register in DeMinimisForm.h).
#include "windows/assets/DeMinimisForm.h"

#include "assets/DeMinimisRepository.h"
#include "base/Format.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Dane do formularza informacji");

// The position in this array is the bit number in the applicant's Links: BuildLinksPage makes
// checkbox i from entry i, and Applicant() stores it as 1 << i. Reordering the texts would change
// the meaning of masks already saved. The array needs at least as many entries as FLinks has
// elements, since the loop runs over FLinks.
const char16_t* const LinkQuestions[] = {
    u"a) większość praw głosu wspólników innego przedsiębiorcy",
    u"b) prawo powołania lub odwołania większości zarządu lub rady innego przedsiębiorcy",
    u"c) dominujący wpływ na innego przedsiębiorcę (umowa, dokumenty założycielskie)",
    u"d) samodzielna kontrola większości praw głosu na podstawie porozumienia",
    u"e) powiązanie z lit. a-d przez innego przedsiębiorcę",
};

// Works like LinkQuestions, but for the Reorganization mask: entry i labels checkbox i and stands
// for bit i.
const char16_t* const ReorganizationQuestions[] = {
    u"a) powstał z połączenia przedsiębiorców",
    u"b) przejął innego przedsiębiorcę",
    u"c) powstał z podziału przedsiębiorcy",
    u"d) powstał z przekształcenia przedsiębiorcy",
};

} // namespace

// Keeps its own copy of the applicant in FApplicant, so nothing typed here reaches the caller's
// object before Execute copies the saved result back. The repository is kept as a plain pointer
// and is used again in Save, so it has to outlive the window.
TfrmDeMinimisApplicant::TfrmDeMinimisApplicant(QWidget* owner, TDeMinimisRepository* repository,
                                               const TDeMinimisApplicant& applicant, const TCompany& company)
    : TAppCodeForm(owner, kTitle, QStringLiteral("pomoc de minimis - ") + company.ShortName), FRepository(repository),
      FApplicant(applicant)
{
    // Checked before any page is built, because Save calls through this pointer without testing
    // it.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno danych podmiotu wymaga repozytorium pomocy de minimis."));
    setObjectName(QStringLiteral("frmDeMinimisApplicant"));
    setWindowTitle(kTitle);
    FTabs = AddGroup("grpPages", Body(), QString(), ldTabbed);
    BuildSubjectPage(FTabs, company);
    BuildLinksPage(FTabs);
    BuildActivityPage(FTabs);
    // The window closes with mrOk only after a successful Save. When Save answers false the window
    // stays open with the entered data and the error in the status line.
    AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    resize(720, 500);
    // Has to follow the three Build calls, because it writes through the control pointers they
    // set.
    FillControls();
}

QTabWidget* TfrmDeMinimisApplicant::Pages() const { return FTabs->Tabs(); }

void TfrmDeMinimisApplicant::BuildSubjectPage(TAppGroup* tabs, const TCompany& company)
{
    TAppGroup* page = AddGroup("tabSubject", tabs, QStringLiteral("Podmiot"));
    AddLabel("lblCompany", page,
             Format("%s, NIP %s - nazwa, NIP i adres z danych firmy.", company.Name, company.FormattedNip()), true)
        ->setWordWrap(true);
    FCommune = AddText("edCommune", page, QStringLiteral("Identyfikator gminy (TERYT):"), 7, 90);
    FLegalForm = AddText("edLegalForm", page, QStringLiteral("Forma prawna („inna”):"), 200, 380);
    // The position in the combo is used directly as the enum value: FillControls sets the index
    // from int(a.Size) and Applicant() casts the index back. The list must therefore keep the
    // numeric order of TDeMinimisEnterpriseSize, and a new size needs its place here too.
    QStringList sizes;
    for (TDeMinimisEnterpriseSize size : {desMicro, desSmall, desMedium, desOther})
        sizes << EnterpriseSizeCaption(size);
    FSize = AddCombo("cbSize", page, QStringLiteral("Wielkość podmiotu:"), sizes, 220);
    // The panel is made without a parent and handed to the page by AddItem below, so that the
    // class code and its PKD 2007 checkbox share one captioned row.
    TAppGroup* pkd = AddPanel("pnlPkd", nullptr, ldHorizontal);
    FPkd = AddText("edPkd", pkd, QString(), 10, 90);
    FPkd2007 = AddCheck("chkPkd2007", pkd, QStringLiteral("według PKD 2007 (do 31.12.2026)"));
    pkd->BoxLayout()->addStretch(1);
    AddItem(page, pkd, QStringLiteral("Klasa PKD:"), ahClient);
    FFounded = AddDate("edFounded", page, QStringLiteral("Data utworzenia podmiotu:"));
    AddLabel("lblSubjectInfo", page,
             QStringLiteral("Identyfikator gminy - 7 cyfr z rejestru TERYT (GUS). Klasa PKD - działalność, w związku z "
                            "którą podmiot ubiega się o pomoc (gdy jest ich kilka - przynosząca największy przychód)."),
             true)
        ->setWordWrap(true);
}

void TfrmDeMinimisApplicant::BuildLinksPage(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabLinks", tabs, QStringLiteral("Powiązania"));
    AddLabel("lblLinks", page,
             QStringLiteral("Pkt 9 - powiązania z innymi przedsiębiorcami (zaznacz odpowiedzi „tak”):"), true);
    // The index also goes into the object name (chkLink0, chkLink1 and so on), so the name, the
    // question and the stored bit stay in step.
    for (size_t i = 0; i < FLinks.size(); ++i) {
        FLinks[i] = AddCheck(page, QString::fromUtf16(LinkQuestions[i]));
        FLinks[i]->setObjectName(QStringLiteral("chkLink%1").arg(i));
    }
    TAppGroup* linked = AddPanel("pnlLinked", page, ldHorizontal);
    FLinkedTaxIds = AddText("edLinkedTaxIds", linked, QStringLiteral("NIP powiązanych:"), 500, 260);
    FLinkedAid = AddNumber("edLinkedAid", linked, QStringLiteral("Ich pomoc w 3 latach (euro):"), 2, 110);
    linked->BoxLayout()->addStretch(1);
    AddLabel("lblReorganization", page, QStringLiteral("Pkt 10 - w okresie 3 lat przed wnioskiem podmiot:"), true);
    // Follows the same scheme as the link checkboxes, with names from chkReorganization0 on.
    for (size_t i = 0; i < FReorganization.size(); ++i) {
        FReorganization[i] = AddCheck(page, QString::fromUtf16(ReorganizationQuestions[i]));
        FReorganization[i]->setObjectName(QStringLiteral("chkReorganization%1").arg(i));
    }
    FReorganizationNotes = AddMemo("mmReorganization", page, QStringLiteral("NIP i pomoc tych przedsiębiorców:"), 40);
}

void TfrmDeMinimisApplicant::BuildActivityPage(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabActivity", tabs, QStringLiteral("Działalność i osoba"));
    FFishery = AddCheck("chkFishery", page, QStringLiteral("Produkcja podstawowa produktów rybołówstwa i akwakultury"));
    FAgriculture =
        AddCheck("chkAgriculture", page, QStringLiteral("Produkcja podstawowa produktów rolnych (załącznik I do TFUE)"));
    FAidForAgriFishery = AddCheck("chkAidForAgriFishery", page, QStringLiteral("Pomoc przeznaczona na tę działalność"));
    FSeparation = AddText("edSeparation", page, QStringLiteral("Rozdzielność rachunkowa (sposób):"), 500, 380);
    FSameCosts =
        AddCheck("chkSameCosts", page, QStringLiteral("Na te same koszty otrzymano pomoc inną niż de minimis"));
    FPerson = AddText("edPerson", page, QStringLiteral("Osoba upoważniona:"), 100, 260);
    FPosition = AddText("edPosition", page, QStringLiteral("Stanowisko:"), 100, 200);
    FPhone = AddText("edPhone", page, QStringLiteral("Telefon:"), 30, 150);
}

// Mirror image of Applicant(): a field added to one of them has to be added to the other, or its
// value is either not shown or not saved.
void TfrmDeMinimisApplicant::FillControls()
{
    const TDeMinimisApplicant& a = FApplicant;
    FCommune->setText(a.CommuneId);
    FLegalForm->setText(a.LegalForm);
    FSize->setCurrentIndex(int(a.Size));
    FPkd->setText(a.Pkd);
    FPkd2007->setChecked(a.Pkd2007);
    // A missing founding date is an invalid QDate, so the control is cleared explicitly instead of
    // being given that date.
    if (a.FoundedDate.isValid())
        FFounded->SetDate(a.FoundedDate);
    else
        FFounded->Clear();
    for (size_t i = 0; i < FLinks.size(); ++i)
        FLinks[i]->setChecked(a.HasLink(int(i)));
    FLinkedTaxIds->setText(a.LinkedTaxIds);
    FLinkedAid->SetValue(a.LinkedAidEur);
    for (size_t i = 0; i < FReorganization.size(); ++i)
        FReorganization[i]->setChecked(a.HasReorganization(int(i)));
    FReorganizationNotes->setPlainText(a.ReorganizationNotes);
    FFishery->setChecked(a.Fishery);
    FAgriculture->setChecked(a.Agriculture);
    FAidForAgriFishery->setChecked(a.AidForAgriFishery);
    FSeparation->setText(a.Separation);
    FSameCosts->setChecked(a.SameCostsAid);
    FPerson->setText(a.PersonName);
    FPosition->setText(a.Position);
    FPhone->setText(a.Phone);
}

// Shows the editor modally and answers whether the data was saved. The caller's applicant is
// overwritten only on true; after a cancel it keeps the values it came with, which lets the caller
// stop without undoing anything.
bool TfrmDeMinimisApplicant::Execute(TDeMinimisRepository* repository, TDeMinimisApplicant& applicant,
                                     const TCompany& company, QWidget* owner)
{
    InitializeAppTheme();
    TfrmDeMinimisApplicant form(owner ? owner : AppMainWindow(), repository, applicant, company);
    // Both conditions are needed: mrOk says how the window was closed, FSaved that the repository
    // accepted the data.
    if (RunModal(form) != mrOk || !form.FSaved)
        return false;
    applicant = form.SavedApplicant();
    return true;
}

// Builds the applicant from the controls without changing the form. It starts from a copy of
// FApplicant, so a field that is not assigned below keeps its loaded value. Texts are trimmed, so
// an entry of spaces is stored as empty.
TDeMinimisApplicant TfrmDeMinimisApplicant::Applicant() const
{
    TDeMinimisApplicant a = FApplicant;
    a.CommuneId = FCommune->text().trimmed();
    a.LegalForm = FLegalForm->text().trimmed();
    a.Pkd = FPkd->text().trimmed();
    const int size = FSize->currentIndex();
    // With nothing chosen the combo answers -1. That, like an index past desOther, becomes
    // desMicro instead of being cast to an invalid enum value.
    a.Size = size >= 0 && size <= int(desOther) ? TDeMinimisEnterpriseSize(size) : desMicro;
    a.Pkd2007 = FPkd2007->isChecked();
    a.FoundedDate = FFounded->Date();
    // The mask is rebuilt from zero, so that a cleared checkbox also clears its bit. With a) and
    // c) ticked, bits 0 and 2 are set and Links is 1 + 4 = 5.
    a.Links = 0;
    for (size_t i = 0; i < FLinks.size(); ++i)
        if (FLinks[i]->isChecked())
            a.Links |= 1 << i;
    a.LinkedTaxIds = FLinkedTaxIds->text().trimmed();
    // Rounds to four places with halves going away from zero, so 0.03125 becomes 0.0313.
    a.LinkedAidEur = RoundTo(FLinkedAid->Value(), 4, TRoundingMode::HalfAwayFromZero);
    // Built in the same way as Links: b) and d) ticked give 2 + 8 = 10.
    a.Reorganization = 0;
    for (size_t i = 0; i < FReorganization.size(); ++i)
        if (FReorganization[i]->isChecked())
            a.Reorganization |= 1 << i;
    a.ReorganizationNotes = FReorganizationNotes->toPlainText().trimmed();
    a.Fishery = FFishery->isChecked();
    a.Agriculture = FAgriculture->isChecked();
    a.AidForAgriFishery = FAidForAgriFishery->isChecked();
    a.Separation = FSeparation->text().trimmed();
    a.SameCostsAid = FSameCosts->isChecked();
    a.PersonName = FPerson->text().trimmed();
    a.Position = FPosition->text().trimmed();
    a.Phone = FPhone->text().trimmed();
    return a;
}

// Stores the data and answers whether that worked. FApplicant and FSaved change only after the
// repository call has returned, so a refused save leaves the form as it was and can be tried
// again. Only EDeMinimisError is turned into a status message; another exception leaves this
// method and the window's data stays unsaved.
bool TfrmDeMinimisApplicant::Save()
{
    TDeMinimisApplicant applicant = Applicant();
    try {
        FRepository->SaveApplicant(applicant);
    } catch (const EDeMinimisError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FApplicant = applicant;
    FSaved = true;
    return true;
}

QCheckBox* TfrmDeMinimisApplicant::GetLinkCheck(int index) const
{
    // The sign is tested before the conversion to size_t, where a negative index would become a
    // huge one. An index out of range gives nullptr, which callers have to expect.
    return index >= 0 && index < int(FLinks.size()) ? FLinks[size_t(index)] : nullptr;
}

QCheckBox* TfrmDeMinimisApplicant::ReorganizationCheck(int index) const
{
    // Same range rule as in GetLinkCheck, with nullptr for an unknown index.
    return index >= 0 && index < int(FReorganization.size()) ? FReorganization[size_t(index)] : nullptr;
}

} // namespace vendaro
