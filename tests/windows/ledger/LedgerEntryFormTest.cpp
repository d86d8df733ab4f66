// The KPiR entry editor offscreen on a real SQLite file: a refused new entry
// keeping its input, posted entries of the book and of the revenue record,
// no right to change, the partner combo, the project markup and the entry
// date the book never keeps.
#include "base/Clock.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "windows/ledger/LedgerEntryForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Both tests of posted entries compare the whole info label with this text, and the revenue-record
// one appends its sentence about rates. The refusal that Save() reports has a slightly different
// wording, so that test spells it out separately.
const char* const kDocumentInfo = "Zapis pochodzi z dokumentu - datę, numery i kwoty zmienia się w dokumencie, a potem "
                                  "księguje miesiąc ponownie.";

// In Qt, setting the text of a line edit from code does not emit editingFinished. The helper emits
// it by hand, so the form reacts as it does when the user leaves the field and the totals line is
// worked out again.
void Type(TAppNumberEdit* edit, const char* text)
{
    edit->setText(U(text));
    emit edit->editingFinished();
}

class LedgerEntryFormTest : public TWindowTest {
protected:
    // The order matters: the schema must exist before the company row, and AddOwner() uses
    // CompanyId. The fixed day in March 2025 keeps the test entries of that month in the current
    // year, whatever day the tests run.
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
        Repo = TLedgerRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        OwnerId = AddOwner("Kowalski");
    }
    // The project choices and the clock are set through free functions, so they would outlive this
    // fixture and reach the next test. The repository works on the connection of Db and is
    // released while that is still open.
    void TearDown() override
    {
        ClearProjectLinks();
        Repo.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }
    // Save() fills in the new id, which is returned. Each owner gets a 50 % share, so the owner
    // from SetUp() and a second one together make 100 %.
    int AddOwner(const char* last)
    {
        TOwner owner = TOwner::Make(CompanyId, M("50"));
        owner.FirstName = U("Jan");
        owner.LastName = U(last);
        Repo->Owners().Save(owner);
        return owner.Id;
    }
    // Stores the 2025 income tax settings of the owner made in SetUp(). The default rate of 0 is
    // for forms without a lump sum, such as tfScale; a lump-sum test passes its own, for example
    // "8.5".
    void SetPit(TTaxForm form, const char* rate = "0")
    {
        TPitSettings s = NewPitSettings(CompanyId, OwnerId, 2025);
        s.TaxForm = form;
        s.LumpSumRate = M(rate);
        s.FirstRevenueDate = QDate(2025, 1, 2);
        Repo->TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2025, 1, 10), QTime(9, 0))));
    }
    // Builds an entry as posting an invoice would leave it: inserted directly with a source and a
    // source id, not through the editor. Renumbering then gives it its number, and the final read
    // brings that number into the returned copy, which the title "Zapis nr 1" depends on.
    TLedgerEntry Posted(TLedgerKind kind)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, kind, QDate(2025, 3, 4));
        e.DocumentNo = U("FV 1/2025");
        e.Description = U("Sprzedaż towarów");
        e.ContractorTaxId = U("PL7740001454");
        e.Source = lsSalesInvoice;
        e.SourceId = 12;
        // The two kinds hold revenue in different places. A book entry has 1000 in one revenue
        // field, while a record entry has 300 under the 8.5 % rate and carries an entry date too.
        if (kind == lkBook) {
            e.SalesRevenue = M("1000");
        } else {
            e.EntryDate = e.EventDate;
            AddRateAmount(e.Rates, M("8.5"), M("300"));
        }
        Repo->InTransaction([&] { Repo->InsertEntry(e, U("jnowak")); });
        Repo->RenumberEntries(CompanyId, kind, 2025);
        Repo->FindEntry(e.Id, e);
        return e;
    }
    // The form has no parent, so the returned pointer alone owns it. It keeps working with the
    // fixture's repository and must be destroyed before TearDown() resets that.
    std::unique_ptr<TfrmLedgerEntry> Open(const TLedgerEntry& entry, bool canEdit = true)
    {
        return std::make_unique<TfrmLedgerEntry>(nullptr, Repo.get(), entry, U("jnowak"), canEdit);
    }
    // A complete entry that can be saved as it is. Tests spoil or extend one field of it, so a
    // refusal can be traced to that field. Its 45.50 of other costs is what the expenses total
    // shows.
    TLedgerEntry Manual()
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2025, 3, 10));
        e.DocumentNo = U("R 7");
        e.Description = U("Materiały biurowe");
        e.OtherCosts = M("45.50");
        return e;
    }

    // Declared before Repo and so destroyed after it, because the repository holds a pointer to
    // this connection.
    TTempDatabase Db;
    std::unique_ptr<TLedgerRepository> Repo;
    int CompanyId = 0;
    int OwnerId = 0;
};

TEST_F(LedgerEntryFormTest, WithoutARepositoryThereIsNoEditor)
{
    // The check sits in the constructor, so the temporary form never comes to life. Raised() hands
    // back the message of the expected exception, and the text is compared as well as the type.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TfrmLedgerEntry(nullptr, nullptr, TLedgerEntry(), U("a"), true); }),
              U("Okno zapisu wymaga księgi przychodów i rozchodów."));
}

// The refusal and the successful save happen on one and the same form. This shows that a refused
// save leaves the editor usable: after the one missing field is filled in, the rest of the input
// goes to the database unchanged.
TEST_F(LedgerEntryFormTest, AnEmptyDescriptionIsRefusedAndTheInputKept)
{
    TLedgerEntry e = Manual();
    e.Description.clear();
    auto form = Open(e);
    EXPECT_EQ(form->TitleText(), U("Nowy zapis"));
    EXPECT_EQ(form->SubtitleText(), U("Podatkowa księga przychodów i rozchodów"));
    EXPECT_EQ(form->TotalsLabel()->text(), U("11 - Razem przychód: 0,00 zł     16 - Razem wydatki: 45,50 zł"));
    // The decimal comma is accepted and the value is shown with two places: "1234,5" becomes 1
    // 234,50 in the revenue total, while the expenses stay at 45,50.
    Type(form->SalesEdit(), "1234,5");
    EXPECT_EQ(form->TotalsLabel()->text(), U("11 - Razem przychód: 1 234,50 zł     16 - Razem wydatki: 45,50 zł"));
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), U("Podaj opis zdarzenia gospodarczego (kolumna 8)."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->WasSaved());
    EXPECT_EQ(form->DocumentNoEdit()->text(), U("R 7"));
    EXPECT_EQ(form->SalesEdit()->Value(), M("1234.5"));
    // Counting the rows proves that the refusal came before anything was written, not just that
    // the form reported an error.
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("ksiega_zapis")), 0);

    form->DescriptionEdit()->setText(U("Zakup i sprzedaż"));
    ASSERT_TRUE(form->Save());
    EXPECT_TRUE(form->WasSaved());
    EXPECT_GT(form->Entry().Id, 0);
    // The id and the number are read from the form's own entry, which Save() brings up to date.
    // The number is 1 because the refused attempt used none.
    EXPECT_EQ(form->Entry().OrdinalNo, 1);
    // A book entry has no entry date: the form holds an invalid date and the column is NULL, which
    // Value() returns as the text "(null)".
    EXPECT_FALSE(form->Entry().EntryDate.isValid());
    EXPECT_EQ(Value(Db.Connection(), QStringLiteral("SELECT data_wpisu FROM ksiega_zapis")), U("(null)"));
}

TEST_F(LedgerEntryFormTest, APostedBookEntryKeepsItsDocumentFields)
{
    const TLedgerEntry posted = Posted(lkBook);
    auto form = Open(posted);
    EXPECT_EQ(form->TitleText(), U("Zapis nr 1"));
    EXPECT_EQ(form->SubtitleText(), U("Podatkowa księga przychodów i rozchodów - ") + LedgerSourceCaption(lsSalesInvoice));
    EXPECT_EQ(form->InfoLabel()->text(), U(kDocumentInfo));
    // The explicit list type is needed because the editors are of different classes, and a plain
    // braced list of them would have no common element type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{form->EventDateEdit(), form->KsefNumberEdit(),
                                                      form->DocumentNoEdit(), form->TaxIdEdit(), form->SalesEdit(),
                                                      form->OtherCostsEdit(), form->GoodsEdit()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form->DescriptionEdit()->isEnabled());
    // The date, number and amount fields are disabled, so the focus starts in the description, a
    // field that can still be changed.
    EXPECT_EQ(form->InitialFocusControl(), form->DescriptionEdit());
    EXPECT_FALSE(form->ProjectVisible());

    form->DescriptionEdit()->setText(U("Sprzedaż towarów - poprawiona"));
    ASSERT_TRUE(form->Save());
    TLedgerEntry stored;
    // The entry is read again from the database, so the checks concern what was stored and not
    // what the form still holds. A change by hand sets Edited but leaves the source, so the entry
    // still counts as one from an invoice.
    ASSERT_TRUE(Repo->FindEntry(posted.Id, stored));
    EXPECT_EQ(stored.Description, U("Sprzedaż towarów - poprawiona"));
    EXPECT_TRUE(stored.Edited);
    EXPECT_EQ(stored.Source, lsSalesInvoice);
}

TEST_F(LedgerEntryFormTest, APostedRegisterEntryMayBeSplitAmongRatesOnly)
{
    // The lump-sum settings for 2025 are saved before the entry is posted and the form opened, so
    // the year already has a rate when the editor reads it.
    SetPit(tfLumpSum, "8.5");
    const TLedgerEntry posted = Posted(lkRevenueRecord);
    auto form = Open(posted);
    EXPECT_EQ(form->SubtitleText(), U("Ewidencja przychodów - ") + LedgerSourceCaption(lsSalesInvoice));
    EXPECT_EQ(form->InfoLabel()->text(), U(kDocumentInfo) + U(" Przychód można rozdzielić na stawki (ta sama suma)."));
    // The rates run downwards from 17 % at index 0 to 2 % at index 9. Index 6 is 8.5 %, where
    // Posted() put its 300, and index 8 is 3 %. The edits below rely on these positions.
    ASSERT_EQ(form->RateEdits().size(), 10);
    EXPECT_EQ(form->RateValues().first(), M("17"));
    EXPECT_EQ(form->RateValues()[8], M("3"));
    EXPECT_EQ(form->RateValues()[9], M("2"));
    EXPECT_EQ(form->RateEdits()[6]->Value(), M("300"));
    EXPECT_FALSE(form->EventDateEdit()->isEnabled());
    EXPECT_FALSE(form->EntryDateEdit()->isEnabled());
    for (TAppNumberEdit* edit : form->RateEdits())
        EXPECT_TRUE(edit->isEnabled());

    // Moving 100 from 8.5 % to 3 % keeps the sum: 200 + 100 = 300. The document's amount is
    // unchanged, so the save is accepted.
    Type(form->RateEdits()[6], "200");
    Type(form->RateEdits()[8], "100");
    EXPECT_EQ(form->TotalsLabel()->text(), U("Ogółem przychód: 300,00 zł"));
    ASSERT_TRUE(form->Save());
    TLedgerEntry stored;
    Repo->FindEntry(posted.Id, stored);
    EXPECT_EQ(RateAmountOf(stored.Rates, M("3")), M("100"));
    EXPECT_EQ(RateAmountOf(stored.Rates, M("8.5")), M("200"));

    // The stored split is now 200 at 8.5 % and 100 at 3 %. Raising the second to 150 gives 350
    // against the document's 300, so the totals line names the required sum and Save() refuses.
    auto again = Open(stored);
    Type(again->RateEdits()[8], "150");
    EXPECT_EQ(again->TotalsLabel()->text(), U("Ogółem przychód: 350,00 zł - suma musi wynosić 300,00 zł"));
    EXPECT_FALSE(again->Save());
    EXPECT_EQ(again->StatusText(), U("Zapis pochodzi z dokumentu (") + LedgerSourceCaption(lsSalesInvoice)
                                       + U(") - datę, numer i kwoty zmienia się w dokumencie, a potem księguje "
                                           "miesiąc ponownie."));
}

TEST_F(LedgerEntryFormTest, WithoutTheRightEverythingIsDisabled)
{
    auto form = Open(Manual(), false);
    // The search goes through all levels of child widgets, so fields inside panels are checked
    // too. The casts leave out labels and buttons, which may stay enabled.
    const QList<QWidget*> all = form->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w))
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->SaveButton()->isEnabled());
    // Save() is called directly although its button is disabled: the method must refuse by itself,
    // since a disabled button does not stop a call from code.
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), U("Brak prawa zmian - zapisu nie można zapisać."));
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("ksiega_zapis")), 0);
}

TEST_F(LedgerEntryFormTest, ThePartnerCombo)
{
    // One owner and an entry without one: hidden, and no owner saved.
    auto single = Open(Manual());
    EXPECT_FALSE(single->OwnerVisible());
    EXPECT_TRUE(single->OwnerCombo()->isHidden());
    EXPECT_EQ(single->EditedEntry().OwnerId, 0);

    // An entry naming the owner shows it even with one owner.
    TLedgerEntry named = Manual();
    named.OwnerId = OwnerId;
    auto shown = Open(named);
    EXPECT_TRUE(shown->OwnerVisible());
    // Owners are shifted by one in the combo because item 0 stands for the partnership. The single
    // owner is therefore at index 1.
    EXPECT_EQ(shown->OwnerCombo()->currentIndex(), 1);
    EXPECT_EQ(shown->OwnerCombo()->itemText(0), U("Spółki (dzielony według udziałów)"));

    // Two owners: shown; item 0 is the partnership.
    const int second = AddOwner("Nowak");
    // The owner was added after the earlier forms were opened, so a new form is needed to see
    // both. Index 2 is then the second owner, as item 0 takes the first place.
    auto two = Open(Manual());
    EXPECT_TRUE(two->OwnerVisible());
    EXPECT_EQ(two->Owners().size(), 2);
    EXPECT_EQ(two->OwnerCombo()->currentIndex(), 0);
    two->OwnerCombo()->setCurrentIndex(2);
    EXPECT_EQ(two->EditedEntry().OwnerId, second);

    // An owner not of the company: no selection, the id kept, the store refuses.
    TLedgerEntry stranger = Manual();
    // No owner has this id, as happens when another workstation deletes the partner while an entry
    // still names them.
    stranger.OwnerId = 999;
    auto unknown = Open(stranger);
    // Falling back to item 0 would quietly turn the entry into one of the partnership. With
    // nothing selected, the unknown id stays in the entry and the refusal comes from saving.
    EXPECT_EQ(unknown->OwnerCombo()->currentIndex(), -1);
    EXPECT_EQ(unknown->EditedEntry().OwnerId, 999);
    EXPECT_FALSE(unknown->Save());
    EXPECT_EQ(unknown->StatusText(), U("Wybrany wspólnik nie należy do firmy - mógł zostać usunięty na innym "
                                       "stanowisku."));
}

TEST_F(LedgerEntryFormTest, TheProjectMarkup)
{
    // No provider of project choices is set yet, and without one the form hides the project
    // fields. The order of the two halves of this test matters for that reason.
    auto hidden = Open(Manual());
    EXPECT_FALSE(hidden->ProjectVisible());

    SetProjectChoiceProvider([](int, const QList<int>&) {
        return TProjectChoices{TProjectChoice::Make(5, U("P1"), U("Remont biura"), false, false, true)};
    });
    TLedgerEntry e = Manual();
    e.ProjectId = 5;
    e.HasProjectMarkup = true;
    e.ProjectMarkup = M("12.5");
    auto form = Open(e);
    ASSERT_TRUE(form->ProjectVisible());
    // One project from the provider plus the "(bez projektu)" item makes two, so project 5 is at
    // index 1.
    EXPECT_EQ(form->ProjectCombo()->count(), 2);
    EXPECT_EQ(form->ProjectCombo()->currentIndex(), 1);
    EXPECT_EQ(form->ProjectCombo()->itemText(0), U("(bez projektu)"));
    EXPECT_TRUE(form->MarkupEdit()->isEnabled());
    // Clearing the box means more than disabling the field: on saving, the old 12.5 must be
    // dropped as well. The saved entry has no own markup and a zero amount, while the project
    // itself stays.
    form->OwnMarkupCheck()->setChecked(false);
    EXPECT_FALSE(form->MarkupEdit()->isEnabled());
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(form->Entry().ProjectId, 5);
    EXPECT_FALSE(form->Entry().HasProjectMarkup);
    EXPECT_EQ(form->Entry().ProjectMarkup, Money());
    // The form is still usable after a successful save, and ticking the box opens the markup field
    // again.
    form->OwnMarkupCheck()->setChecked(true);
    EXPECT_TRUE(form->MarkupEdit()->isEnabled());
}

// The archive side of a scan, as the document archive would give it: a
// pending scan for a new entry, and what the editor told it.
class TRecordedScans : public IAppDocumentScans {
public:
    // True for every id, including the 0 of an entry not saved yet.
    bool HasScan(int) override { return true; }
    void ShowScan(QWidget*, int) override {}
    // Ids are kept in the order of the calls, so comparing the list with a single id also proves
    // that there was just one call.
    void Saved(int id) override { SavedIds << id; }
    void Removed(int) override {}
    QList<int> SavedIds;
};

TEST_F(LedgerEntryFormTest, TheScanOfTheArchiveFollowsTheSavedEntry)
{
    // Before a factory is registered there is no link at all, and callers must accept a null
    // pointer.
    EXPECT_EQ(TfrmLedgerEntry::LedgerEntryScans(CompanyId), nullptr);
    auto scans = std::make_shared<TRecordedScans>();
    QString asked;
    // The factory captures local variables by reference. It is taken out again as soon as it has
    // been asked once, so that nothing can call it after this test has ended.
    FillProvider<AppDocumentScansProvider>(
        TAppDocumentScansFactory([&](const QString& kind, int companyId, int pending) -> TAppDocumentScansPtr {
            asked = kind + u' ' + QString::number(companyId) + u' ' + QString::number(pending);
            return scans;
        }));
    const TAppDocumentScansPtr link = TfrmLedgerEntry::LedgerEntryScans(CompanyId, 44);
    ClearProvider<AppDocumentScansProvider>();
    // The link is a shared pointer and stays valid after its factory is gone. The text built in
    // the factory shows the three arguments in order: the kind "kpir", the company and the pending
    // scan 44.
    EXPECT_EQ(link, scans);
    EXPECT_EQ(asked, U("kpir ") + QString::number(CompanyId) + U(" 44"));

    auto form = Open(Manual());
    EXPECT_TRUE(form->ScanButton()->Button()->isHidden());
    form->SetScans(link);
    EXPECT_EQ(form->Scans(), scans);
    EXPECT_FALSE(form->ScanButton()->Button()->isHidden());
    ASSERT_TRUE(form->Save());
    // The archive can be told the id only after the insert, because a new entry has 0 until then.
    // The one recorded id must equal that of the saved entry.
    EXPECT_EQ(scans->SavedIds, QList<int>{form->Entry().Id});
}

// Both layouts fit a 1600 x 1000 screen at 150 %. With VENDARO_SNAPSHOT_DIR
// set (under Xvfb with a window manager) the screen is saved for a look.
TEST_F(LedgerEntryFormTest, BothLayoutsFitTheScreen)
{
    SetPit(tfScale);
    // Naming an owner and offering a project makes the partner combo and the project fields
    // visible, so the book layout is measured with these optional parts present.
    TLedgerEntry named = Manual();
    named.OwnerId = OwnerId;
    SetProjectChoiceProvider([](int, const QList<int>&) {
        return TProjectChoices{TProjectChoice::Make(5, U("P1"), U("Remont biura"), false, false, true)};
    });
    const std::vector<std::pair<TLedgerEntry, const char*>> layouts = {{named, "kpir"},
                                                                       {Posted(lkRevenueRecord), "ewidencja"}};
    for (const auto& [entry, name] : layouts) {
        auto form = Open(entry);
        // The window handle is used in the wait below and exists only once the form has been
        // shown. The wait is limited to 200 rounds of up to 20 ms, about four seconds, so a
        // display that never exposes the window cannot hang the test.
        form->show();
        // On a real display the window manager maps it when it will.
        for (int round = 0; round < 200 && !form->windowHandle()->isExposed(); ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ProcessPendingEvents();
        // The frame is measured, with title bar and borders, since that has to fit on the screen.
        // At 150 % a width of 1066 still passes (1599) and 1067 does not (1600.5); for the height
        // the last good value is 666 (999).
        const QSize size = form->frameGeometry().size();
        EXPECT_LE(size.width() * 1.5, 1600) << name << ' ' << size.width() << 'x' << size.height();
        EXPECT_LE(size.height() * 1.5, 1000) << name << ' ' << size.width() << 'x' << size.height();
        if (qEnvironmentVariableIsSet("VENDARO_SNAPSHOT_DIR"))
            form->grab().save(qEnvironmentVariable("VENDARO_SNAPSHOT_DIR") + u'/' + U(name) + U(".png"));
    }
}

} // namespace
} // namespace vendaro::test
