// The indicator windows driven through their controls over a real indicator database.
#include "windows/indicators/IndicatorValueForm.h"
#include "windows/indicators/IndicatorsArea.h"
#include "windows/indicators/IndicatorsForm.h"

#include "core/users/User.h"
#include "masterdata/indicators/IndicatorService.h"
#include "platform/db/DbConnection.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }
// The char16_t literal is viewed as UTF-16 directly, so amounts are written as u"0.69" with a dot.
Money A(const char16_t* text) { return Money::Parse(QStringView(text)); }

// Id keeps its default, so the result describes a value not yet stored. The same helper serves
// catalogue and manual rows: what makes a row manual is the service call that saves it.
TIndicatorValue Catalog(const char* code, const QDate& day, const char16_t* value)
{
    TIndicatorValue v;
    v.Code = QString::fromLatin1(code);
    v.ValidFrom = day;
    v.Value = A(value);
    return v;
}

// Repository and service are real, while the clock, the confirmation question and, where needed,
// the editor are replaced. Tests can therefore drive the window without a modal dialog and read
// the outcome from its rows and status text.
class IndicatorsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        RegisterIndicatorMigrations();
        Repo = std::make_unique<TIndicatorRepository>(&Db.Connection());
        Repo->CreateSchema();
        // The schema comes with seeded values. They are removed so that row counts and positions
        // follow from what each test stores.
        Db.Connection().ExecDirect(QStringLiteral("DELETE FROM wskaznik_wartosc"));
        Service = std::make_unique<TIndicatorService>(Repo.get());
        // The fixed day decides which rate is in force and which date the window offers for a new
        // value, so expectations such as 2026-03-10 hold on each run.
        Service->SetClock([] { return QDateTime(QDate(2026, 3, 10), QTime(9, 0)); });
        Service->SetCurrentUser(QStringLiteral("anna"));
    }

    // The Confirm hook captures the fixture: it logs the question and returns Answer as it stands
    // at that moment, so a test can change its reply between two calls. Events are processed after
    // show() so that the window has settled before the test touches its controls.
    std::unique_ptr<TfrmIndicators> Open(bool canEdit = true)
    {
        auto form = std::make_unique<TfrmIndicators>();
        form->Initialize(Service.get(), canEdit);
        form->Confirm = [this](const QString& question) {
            Questions << question;
            return Answer;
        };
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // Stores two catalogue rates and one later manual rate for the motorcycle. A failed ASSERT
    // leaves only this helper, not the calling test, and ManualId then stays 0.
    void StoreMileage()
    {
        ASSERT_EQ(Repo->SaveCatalogValues({Catalog("KM_MOTOCYKL", D(2023, 1, 17), u"0.69"),
                                           Catalog("KM_MOTOROWER", D(2023, 1, 17), u"0.42")}),
                  2);
        TIndicatorValue manual = Catalog("KM_MOTOCYKL", D(2026, 4, 1), u"0.75");
        Service->SaveManualValue(manual);
        // SaveManualValue writes the new identifier back into its argument, which is how the tests
        // find this row later.
        ManualId = manual.Id;
    }

    // Gives the position in Values(), or -1 when the id is not listed. A caller that uses the
    // result as an index must pass an id that is present.
    int RowOf(const TfrmIndicators& form, int id)
    {
        for (size_t i = 0; i < form.Values().size(); ++i)
            if (form.Values()[i].Id == id)
                return int(i);
        return -1;
    }

    TTempDatabase Db;
    std::unique_ptr<TIndicatorRepository> Repo;
    std::unique_ptr<TIndicatorService> Service;
    QStringList Questions;
    bool Answer = true;
    int ManualId = 0;
};

} // namespace

TEST_F(IndicatorsFormTest, TreeOfTwelveGroupsAndTheMarksOfTheDay)
{
    StoreMileage();
    auto form = Open();
    QTreeWidgetItem* root = form->tvGroups->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 12);
    EXPECT_EQ(root->child(4)->text(0), QStringLiteral("Podstawy i składki ZUS"));
    EXPECT_EQ(form->tabs->tabText(0), QStringLiteral("Stawki kilometrówki"));
    // The three rows are the manual motorcycle rate 0.75 from 1.04.2026, the catalogue's 0.69 from
    // 17.01.2023, and the moped's 0.42.
    ASSERT_EQ(form->Values().size(), 3u);
    EXPECT_EQ(form->Values()[0].Id, ManualId); // newest first within the motorcycle
    // On 10.03.2026 the catalogue's motorcycle rate is in force; from 1.04.2026 the manual one.
    auto validOf = [&](int id) { return form->Values()[size_t(RowOf(*form, id))].Id; };
    EXPECT_EQ(validOf(ManualId), ManualId);
    form->tvValues->setFocus();
    ASSERT_TRUE(form->SelectValue(ManualId));
    const int catalogMotorcycle = form->Values()[1].Id;
    // Column 3 carries the "in force" mark. The lambda asks the model anew at each call, so the
    // same row can be compared before and after the date changes.
    auto mark = [&](int row) {
        return form->tvValues->model()->index(row, 3).data().toString();
    };
    EXPECT_EQ(mark(0), QString());
    EXPECT_EQ(mark(1), QStringLiteral("tak"));
    // The first day of validity counts: on 1.04.2026 itself the mark moves from the 0.69 row to
    // the 0.75 row.
    form->SetDate(D(2026, 4, 1));
    EXPECT_EQ(mark(0), QStringLiteral("tak"));
    EXPECT_EQ(mark(1), QString());
    EXPECT_EQ(form->SelectedValueId(), ManualId); // the focused row stays
    EXPECT_NE(catalogMotorcycle, ManualId);

    // The root node keeps the group.
    form->tvGroups->setCurrentItem(root);
    EXPECT_EQ(form->Group(), igMileageRates);
    // The enum value serves as the child's position under the root, so the order of the tree nodes
    // must match the order of TIndicatorGroup.
    form->tvGroups->setCurrentItem(root->child(int(igMinimumWage)));
    EXPECT_EQ(form->Group(), igMinimumWage);
    EXPECT_EQ(form->tabs->tabText(0), QStringLiteral("Wynagrodzenia minimalne"));
    EXPECT_TRUE(form->Values().empty());
}

TEST_F(IndicatorsFormTest, ViewOnlyUserCannotChangeAnything)
{
    StoreMileage();
    int edits = 0;
    auto form = Open(false);
    // The comma expression counts the call and then returns false, as a cancelled editor would. A
    // count of 0 at the end proves that no route reached the editor.
    form->Editor = [&](TIndicatorService*, TIndicatorGroup, TIndicatorValue&) { return ++edits, false; };
    EXPECT_EQ(form->StatusText(), QStringLiteral("Brak uprawnień do zmian wskaźników - tylko podgląd."));
    EXPECT_FALSE(form->StatusIsError());
    // A manual row is selected on purpose. With a catalogue row, or with none, the refusals below
    // could have a cause other than the missing right.
    ASSERT_TRUE(form->SelectValue(ManualId));
    for (QPushButton* b : {form->btnUpdate, form->btnAdd, form->btnEdit, form->btnDelete})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Double click and Return are ways to the editor that bypass the disabled buttons, so each is
    // tried separately. sendEvent delivers the key before it returns.
    emit form->tvValues->doubleClicked(form->tvValues->currentIndex());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form->tvValues, &enter);
    EXPECT_FALSE(form->DeleteSelectedValue());
    EXPECT_EQ(edits, 0);
}

TEST_F(IndicatorsFormTest, CatalogueRowsStayAndManualRowsAreEditedAndDeleted)
{
    StoreMileage();
    auto form = Open();
    const int catalogId = form->Values()[1].Id;
    ASSERT_TRUE(form->SelectValue(catalogId));
    EXPECT_FALSE(form->btnEdit->isEnabled());
    EXPECT_FALSE(form->btnDelete->isEnabled());
    // Disabled buttons do not stop a direct call, so the method checks the row itself and leaves
    // the reason in the status line.
    EXPECT_FALSE(form->EditSelectedValue());
    EXPECT_EQ(form->StatusText(),
              QStringLiteral("Wartości dostarczonej przez Halvo nie można zmieniać - dodaj nową wartość z inną datą."));
    EXPECT_TRUE(form->StatusIsError());

    // "Dodaj" starts from the focused row's indicator and the window's date.
    TIndicatorValue offered;
    form->Editor = [&](TIndicatorService* service, TIndicatorGroup group, TIndicatorValue& value) {
        offered = value;
        EXPECT_EQ(group, igMileageRates);
        value.Value = A(u"0.80");
        value.ValidFrom = D(2026, 6, 1);
        service->SaveManualValue(value);
        return true;
    };
    ASSERT_TRUE(form->AddValue());
    EXPECT_EQ(offered.Id, 0);
    EXPECT_EQ(offered.Code, QStringLiteral("KM_MOTOCYKL"));
    EXPECT_EQ(offered.ValidFrom, D(2026, 3, 10));
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Zapisano: "))) << form->StatusText().toStdString();
    const int added = form->SelectedValueId();
    EXPECT_NE(added, 0);

    // With the answer "no" all 4 rows stay: two from the catalogue, the first manual one and the
    // one just added. The same call with "yes" brings the list down to 3.
    Answer = false;
    EXPECT_FALSE(form->DeleteSelectedValue());
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions[0].startsWith(QStringLiteral("Usunąć wartość wskaźnika: ")));
    EXPECT_EQ(form->Values().size(), 4u);
    Answer = true;
    ASSERT_TRUE(form->DeleteSelectedValue());
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Usunięto: ")));
    EXPECT_EQ(form->Values().size(), 3u);
}

TEST_F(IndicatorsFormTest, ZusGroupShowsBothSummariesOrWhatIsMissing)
{
    // The table is empty here, so the contribution summary has no inputs and must name what is
    // missing instead of showing figures.
    auto form = Open();
    form->SelectGroup(igZusBases);
    EXPECT_TRUE(form->CalculationText().startsWith(QStringLiteral("Nie można wyliczyć składek ZUS: Brak wartości")))
        << form->CalculationText().toStdString();
    EXPECT_TRUE(form->UpdateFromCatalog());
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Wskaźniki: zapisano nowych wartości ")));
    // The summaries are joined with CR LF, one line for full and one for preferential
    // contributions. Both start from the window's date, which comes from the fixed clock.
    const QStringList lines = form->CalculationText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2) << form->CalculationText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Składki pełne od 2026-03-10")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Składki preferencyjne od 2026-03-10")));
    EXPECT_TRUE(form->LegalText().startsWith(QStringLiteral("Podstawa prawna: ")));
    EXPECT_TRUE(form->LegalText().contains(QStringLiteral("\r\nDane wymagane przepisami: ")));
    form->SelectGroup(igMileageRates);
    EXPECT_TRUE(form->CalculationText().isEmpty());
    // isHidden() is true for a widget hidden explicitly, so the label has to be taken away and not
    // just left blank.
    EXPECT_TRUE(form->lblCalculation->isHidden());
    // The first update already stored the whole catalogue, so a repeat succeeds, adds nothing and
    // reports that instead of a count.
    EXPECT_TRUE(form->UpdateFromCatalog());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Wskaźniki są aktualne."));
}

TEST_F(IndicatorsFormTest, ValueEditorParsesAndReportsRefusals)
{
    struct Case {
        const char16_t* Text;
        bool Ok;
        const char16_t* Value;
    };
    // A plain or a no-break space may group thousands, and a comma or a dot may mark decimals. An
    // empty or non-numeric text is refused, and the value is then expected to be 0.
    for (const Case& c : {Case{u"4 806,00", true, u"4806"}, Case{u"4\u00A0806,00", true, u"4806"},
                          Case{u"4806.00", true, u"4806"}, Case{u"", false, u"0"}, Case{u"abc", false, u"0"}}) {
        Money value;
        EXPECT_EQ(TfrmIndicatorValue::TryParseValue(QString::fromUtf16(c.Text), value), c.Ok);
        EXPECT_EQ(value, A(c.Value));
    }
    // This catalogue value shares its code and date with the one entered below, which sets up the
    // clash that Save must refuse.
    ASSERT_EQ(Repo->SaveCatalogValues({Catalog("MINIMALNE_WYNAGRODZENIE", D(2026, 1, 1), u"4806")}), 1);
    TfrmIndicatorValue editor;
    TIndicatorValue fresh;
    // The code is given in lower case on purpose: the editor must still find the upper-case entry
    // in its list.
    fresh.Code = QStringLiteral("minimalne_wynagrodzenie");
    fresh.ValidFrom = D(2026, 1, 1);
    editor.Initialize(Service.get(), igMinimumWage, fresh);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Nowa wartość wskaźnika"));
    EXPECT_EQ(editor.SelectedCode(), QStringLiteral("MINIMALNE_WYNAGRODZENIE"));
    EXPECT_EQ(editor.lblUnit->text(), IndicatorUnitSymbol(iuAmount));
    editor.edValue->setText(QStringLiteral("cztery"));
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(editor.StatusText(), QStringLiteral("Podaj wartość jako liczbę, np. 4806,00 lub 19,52."));
    // This text parses, so the refusal now comes from the catalogue value of the same code and
    // day. Moving the date to 1.07.2026 is enough to let the same amount through.
    editor.edValue->setText(QStringLiteral("5 000,00"));
    EXPECT_FALSE(editor.Save());
    EXPECT_TRUE(editor.StatusIsError());
    EXPECT_TRUE(editor.StatusText().contains(QStringLiteral("jest już dostarczona przez Halvo")));
    editor.edValidFrom->SetDate(D(2026, 7, 1));
    ASSERT_TRUE(editor.Save()) << editor.StatusText().toStdString();
    EXPECT_EQ(editor.Value().EnteredBy, QStringLiteral("anna"));
    EXPECT_EQ(editor.Value().Value, A(u"5000"));

    TfrmIndicatorValue change;
    // The value just saved opens as a change and not as a new entry, and its amount is written
    // with two decimals and no thousands separator.
    change.Initialize(Service.get(), igMinimumWage, editor.Value());
    EXPECT_EQ(change.windowTitle(), QStringLiteral("Zmiana wartości wskaźnika"));
    EXPECT_EQ(change.edValue->text(), QStringLiteral("5000,00"));
}

TEST(IndicatorsRights, EditingNeedsAProgramWideGrant)
{
    // An administrator needs no permission entries.
    TUser admin;
    admin.IsAdmin = true;
    EXPECT_TRUE(IndicatorsCanEdit(admin, nullptr));
    TUser viewer;
    viewer.Id = 5;
    viewer.Permissions.Add({QStringLiteral("INDICATORS"), TUserPermissions{upView}});
    // A grant through one company's role is a view only.
    viewer.RolePermissions.Add({QStringLiteral("INDICATORS"), TUserPermissions{upView, upEdit}});
    viewer.PermissionsCompanyId = 3;
    // The ordinary check says yes because it also counts the role's grant in company 3. That shows
    // the refusal on the next line comes from IndicatorsCanEdit ignoring role grants.
    ASSERT_TRUE(viewer.HasPermission(QStringLiteral("INDICATORS"), upEdit));
    EXPECT_FALSE(IndicatorsCanEdit(viewer, nullptr));
    TUser editor = viewer;
    // Only the user's own entry is replaced; the role stays as copied. The right to add is enough
    // here, even without the right to edit.
    editor.Permissions.Put(0, {QStringLiteral("INDICATORS"), TUserPermissions{upView, upAdd}});
    EXPECT_TRUE(IndicatorsCanEdit(editor, nullptr));
}
