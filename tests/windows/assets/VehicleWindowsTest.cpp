// The vehicle card and the vehicles window on a real SQLite file with the
// vehicle store: typed numbers, fields that follow the powertrain, the use and
// the ownership, the value for the limit of a lease, the used-from date that
// follows the acquisition, view-only use, the list's columns and summary, and
// a delete the store refuses.
#include "assets/FixedAssetRepository.h"
#include "assets/KstCatalogTestSupport.h"
#include "base/Clock.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/assets/VehicleForm.h"
#include "windows/assets/VehiclesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo by the namespace of the argument's type, so the overload has to sit
// where Qt keeps QString, also in a Qt built with its own namespace. With it a failed check prints
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

// Polish letters in the expected texts need UTF-8 decoding; amounts below are plain ASCII with a
// decimal point.
QString U(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
// The day the clock is fixed at; dates relative to it decide what counts as used today.
const QDate kToday(2026, 3, 10);

// Fixture for the vehicle card and the list: one business company and a vehicle store on a
// temporary database. Car() builds a vehicle in memory, Saved() stores it, and Card() and List()
// open the two windows on the same store, so a test can save through a window and read the result
// back from Repo.
class VehicleWindowsTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(kToday, QTime(9, 0)));
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski");
        Company.Name = U("Jan Kowalski");
        Company.Nip = U("5260250995");
        Company.AddressLine1 = U("ul. Polna 1");
        Company.AddressLine2 = U("00-001 Warszawa");
        TCompanyRepository companies(Db.Connection());
        // Saved before any vehicle is made, because vehicles carry the company's id.
        companies.Save(Company);
        Repo = std::make_unique<TVehicleRepository>(Db.Connection());
        Repo->CreateSchema();
    }
    void TearDown() override
    {
        Repo.reset();
        TWindowTest::TearDown();
    }

    // A complete passenger car that can be saved as it is. The acquisition date equals the
    // used-from date, so a test that needs them apart changes one afterwards.
    TVehicle Car(const char* registration, const QDate& from = QDate(2026, 1, 5))
    {
        TVehicle v = NewVehicle(Company.Id, from);
        v.RegistrationNumber = U(registration);
        v.Make = U("Skoda");
        v.Model = U("Octavia");
        v.AcquisitionDate = from;
        v.Value = M("120000");
        return v;
    }
    // Takes a copy and returns it after saving, with the id the store gave it. The caller's own
    // object stays as it was.
    TVehicle Saved(TVehicle v)
    {
        Repo->Save(v);
        return v;
    }
    // A vehicle that was not saved opens as a new card, a saved one as an edit. The form gets a
    // bare pointer to the store, which the fixture keeps alive.
    std::unique_ptr<TfrmVehicle> Card(const TVehicle& vehicle, bool canEdit = true)
    {
        auto form = std::make_unique<TfrmVehicle>();
        form->Initialize(Repo.get(), vehicle, Company, canEdit);
        return form;
    }
    std::unique_ptr<TfrmVehicles> List(bool canEdit = true)
    {
        auto form = std::make_unique<TfrmVehicles>();
        form->Initialize(Repo.get(), Company, canEdit);
        return form;
    }

    // Stands before Repo, so the database outlives the store that uses its connection.
    TTempDatabase Db;
    TCompany Company;
    std::unique_ptr<TVehicleRepository> Repo;
};

// ---- the card ------------------------------------------------------------------------

TEST_F(VehicleWindowsTest, TypedNumbersAreReadAlike)
{
    // Spaces, also the no-break one that formatted amounts may carry, are dropped; a comma and a
    // point both mark the decimals; an empty field is zero. A minus, a second comma or letters are
    // refused.
    struct {
        const char* Text;
        bool Valid;
        const char* Value;
    } const amounts[] = {
        {"1 234,50", true, "1234.5"}, {"1\u00A0234,50", true, "1234.5"}, {"1234.50", true, "1234.5"},
        {"", true, "0"},              {"-5", false, "0"},                 {"12,3,4", false, "0"},
        {"abc", false, "0"},
    };
    for (const auto& c : amounts) {
        Money value;
        EXPECT_EQ(TfrmVehicle::TryParseAmount(U(c.Text), value), c.Valid) << c.Text;
        // The value is compared only for accepted texts, so nothing is promised about it after a
        // refusal.
        if (c.Valid)
            EXPECT_EQ(value, M(c.Value)) << c.Text;
    }
    // Starts at a value none of the texts give, so reading the empty text as 0 proves that the
    // variable was written.
    int number = 7;
    EXPECT_TRUE(TfrmVehicle::TryParseNumber(U(" 1 600 "), number));
    EXPECT_EQ(number, 1600);
    EXPECT_TRUE(TfrmVehicle::TryParseNumber(QString(), number));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(TfrmVehicle::TryParseNumber(U("-1"), number));
    EXPECT_FALSE(TfrmVehicle::TryParseNumber(U("1,5"), number));

    auto card = Card(Car("PO12345"));
    card->edValue->setText(U("1 234,50"));
    EXPECT_EQ(card->EditedVehicle().Value, M("1234.5"));
    card->edValue->setText(U("-5"));
    const TVehicle edited = card->EditedVehicle();
    // An unreadable amount becomes -1, not 0: zero is what an empty field means, while a negative
    // value makes the validation object. A typing error is therefore reported instead of being
    // stored as nothing.
    EXPECT_EQ(edited.Value, Money::FromInt(-1));
    const TVehicleValidationResult check = ValidateVehicle(edited, kToday);
    ASSERT_FALSE(check.Message.isEmpty());
    // The card shows the same validation message as the first line of its info text while the user
    // types.
    EXPECT_TRUE(card->InfoText().startsWith(check.Message + u'\n')) << card->InfoText().toStdString();
    card->edEnginePower->setText(U("sto"));
    // Whole-number fields mark unreadable text with -1 in the same way.
    EXPECT_EQ(card->EditedVehicle().EnginePower, -1);
}

TEST_F(VehicleWindowsTest, ThePowertrainDecidesTheTechnicalFields)
{
    TVehicle car = Car("PO12345");
    // Given to a combustion car, so that the change of powertrain has something to clear.
    car.EngineCapacity = 1598;
    car.Co2Emission = 120;
    car = Saved(car);
    auto card = Card(car);
    EXPECT_EQ(card->TitleText(), U("Pojazd: ") + car.Caption());
    EXPECT_EQ(card->SubtitleText(), U("Kowalski (NIP ") + Company.FormattedNip() + u')');
    EXPECT_EQ(card->edEngineCapacity->text(), U("1598"));
    // The battery belongs to cars that are charged, so the field is closed for the powertrain a
    // new car starts with.
    EXPECT_FALSE(card->edBattery->isEnabled());

    // The index is cast from the enum, so the entries of the combo box must keep the enum's order.
    // A plug-in hybrid has an engine and a battery, so all three fields are open.
    card->cbPowertrain->setCurrentIndex(int(vpPlugInHybrid));
    EXPECT_TRUE(card->edEngineCapacity->isEnabled());
    EXPECT_TRUE(card->edCo2->isEnabled());
    EXPECT_TRUE(card->edBattery->isEnabled());
    card->edBattery->setText(U("13,8"));
    // Reopening fields does not wipe them: the capacity loaded from the store is still there.
    EXPECT_EQ(card->EditedVehicle().EngineCapacity, 1598);
    EXPECT_EQ(card->EditedVehicle().BatteryCapacity, M("13.8"));

    card->cbPowertrain->setCurrentIndex(int(vpElectric));
    EXPECT_FALSE(card->edEngineCapacity->isEnabled());
    EXPECT_FALSE(card->edCo2->isEnabled());
    // The capacity and emission are still filled from before, but their fields are closed, so
    // saving must write zeros for them.
    ASSERT_TRUE(card->SaveVehicle()) << card->StatusText().toStdString();
    // A vehicle that already had an id is reported as saved; a new one gets the message for
    // adding.
    EXPECT_EQ(card->StatusText(), U("Zapisano pojazd %1.").arg(card->Vehicle().Caption()));
    TVehicle stored;
    // Read from the store, because the card's own copy would not prove what was written.
    ASSERT_TRUE(Repo->FindById(car.Id, stored));
    EXPECT_EQ(stored.EngineCapacity, 0);
    EXPECT_EQ(stored.Co2Emission, 0);
    EXPECT_EQ(stored.BatteryCapacity, M("13.8"));
}

TEST_F(VehicleWindowsTest, AnOperatingLeaseTakesItsValueForTheLimit)
{
    auto card = Card(NewVehicle(Company.Id, kToday));
    EXPECT_EQ(card->TitleText(), U("Nowy pojazd"));
    // The card is not shown in this test, so isVisible() would be false for every field;
    // isHidden() tells whether the card itself hid the field.
    EXPECT_TRUE(card->edNetValue->isHidden());
    card->cbOwnership->setCurrentIndex(int(voOperatingLease));
    EXPECT_FALSE(card->edNetValue->isHidden());
    EXPECT_TRUE(card->chkDirectDebit->isEnabled());
    card->cbUse->setCurrentIndex(int(vuMixed));
    card->edNetValue->setText(U("100 000,00"));
    // With mixed use half of the 23 % VAT cannot be deducted and counts towards the value: 100 000
    // + 23 000 / 2 = 111 500.
    EXPECT_EQ(card->edValue->text(), U("111 500,00"));
    card->cbUse->setCurrentIndex(int(vuBusinessOnly));
    // With business use only the whole VAT is deducted, so the value is the net amount. A change
    // of use recalculates it without typing the amount again.
    EXPECT_EQ(card->edValue->text(), U("100 000,00"));
    card->cbOwnership->setCurrentIndex(int(voOwn));
    // Leaving the lease hides the net value and closes the direct debit box again.
    EXPECT_TRUE(card->edNetValue->isHidden());
    EXPECT_FALSE(card->chkDirectDebit->isEnabled());
}

TEST_F(VehicleWindowsTest, TheUsedFromDateFollowsTheAcquisitionUntilEdited)
{
    auto card = Card(NewVehicle(Company.Id, kToday));
    card->deAcquisition->SetDate(QDate(2026, 2, 1));
    EXPECT_EQ(card->deUsedFrom->Date(), QDate(2026, 2, 1));
    // A second change shows that the date filled in by the card itself does not count as an edit
    // by the user.
    card->deAcquisition->SetDate(QDate(2026, 2, 3));
    EXPECT_EQ(card->deUsedFrom->Date(), QDate(2026, 2, 3));
    card->deUsedFrom->SetDate(QDate(2026, 2, 10));
    // From here on the two dates are independent: the used-from date was set by hand and must not
    // be overwritten, even when the acquisition moves further back.
    card->deAcquisition->SetDate(QDate(2026, 1, 20));
    EXPECT_EQ(card->deUsedFrom->Date(), QDate(2026, 2, 10));
}

TEST_F(VehicleWindowsTest, AVat26DateOfMixedUseIsNotSaved)
{
    auto card = Card(Car("PO12345"));
    card->cbUse->setCurrentIndex(int(vuBusinessOnly));
    // The VAT-26 date applies to cars used only for business, so the field opens with that use.
    EXPECT_TRUE(card->deVat26->isEnabled());
    card->deVat26->SetDate(QDate(2026, 1, 9));
    EXPECT_EQ(card->EditedVehicle().Vat26Date, QDate(2026, 1, 9));
    card->cbUse->setCurrentIndex(int(vuMixed));
    EXPECT_FALSE(card->deVat26->isEnabled());
    // The date was entered before the use changed back. Saving goes by the present use and drops
    // it, so a mixed-use car does not keep a date the user can no longer edit.
    ASSERT_TRUE(card->SaveVehicle()) << card->StatusText().toStdString();
    // Car() was not saved before, so this is the message for a new vehicle, and the title below
    // changes from new to the vehicle's caption.
    EXPECT_EQ(card->StatusText(), U("Dodano pojazd %1.").arg(card->Vehicle().Caption()));
    EXPECT_TRUE(card->WasSaved());
    EXPECT_FALSE(card->Vehicle().Vat26Date.isValid());
    EXPECT_EQ(card->TitleText(), U("Pojazd: ") + card->Vehicle().Caption());
}

TEST_F(VehicleWindowsTest, AViewOnlyCardShowsEverythingAndSavesNothing)
{
    TVehicle car = Car("PO12345");
    car.Vin = U("TMBJJ7NE8L0123456");
    car.EnginePower = 110;
    const TVehicle saved = Saved(car);
    auto card = Card(saved, false);
    EXPECT_FALSE(card->btnSave->isEnabled());
    // The notice at opening is information, not an error; an attempt to save gives another text
    // and is marked as an error.
    EXPECT_EQ(card->StatusText(), U("Tylko podgląd - zmiany pojazdu wymagają prawa „Pojazdy”."));
    EXPECT_FALSE(card->StatusIsError());
    EXPECT_EQ(card->edRegistration->text(), saved.RegistrationNumber);
    EXPECT_EQ(card->edVin->text(), saved.Vin);
    EXPECT_EQ(card->edEnginePower->text(), U("110"));
    EXPECT_EQ(card->edValue->text(), U("120 000,00"));
    EXPECT_EQ(card->deAcquisition->Date(), QDate(2026, 1, 5));
    // Called directly, past the disabled button: the method checks the right itself.
    EXPECT_FALSE(card->SaveVehicle());
    EXPECT_TRUE(card->StatusIsError());
    EXPECT_EQ(card->StatusText(), U("Tylko podgląd - zmiany pojazdu są zablokowane."));
}

// ---- the list ------------------------------------------------------------------------

TEST_F(VehicleWindowsTest, TheListShowsWhatIsInUseAndTheLimits)
{
    // With no vehicles the summary tells what to add, and the grid has a hint of its own naming
    // the button.
    auto empty = List();
    EXPECT_EQ(empty->SummaryText(), U("Firma nie ma pojazdów - dodaj samochody używane w działalności (własne, w "
                                      "leasingu, w najmie lub prywatne)."));
    EXPECT_EQ(TAppGridTable::Find(empty->View())->EmptyText(),
              U("Firma nie ma pojazdów - dodaj pojazd przyciskiem Dodaj."));
    EXPECT_EQ(empty->TitleText(), U("Pojazdy firmy"));

    TVehicle ended = Car("PO1111A", QDate(2025, 1, 2));
    // Ended yesterday, so it is on the list but not among the vehicles used today.
    ended.UsedTo = kToday.addDays(-1);
    Saved(ended);
    // Used only from tomorrow, though acquired today: the count goes by the use, not by the
    // acquisition.
    TVehicle later = Car("PO2222B", kToday.addDays(1));
    later.AcquisitionDate = kToday;
    Saved(later);
    TVehicle truck = Car("PO3333C");
    truck.Kind = vkTruck;
    truck.GrossWeight = 5000;
    truck = Saved(truck);
    TVehicle electric = Car("PO4444D");
    electric.Powertrain = vpElectric;
    electric.Value = M("250000");
    electric = Saved(electric);

    auto list = List();
    ASSERT_EQ(list->Vehicles().size(), 4);
    // Of the four, one has ended and one has not started, which leaves the truck and the electric
    // car.
    EXPECT_EQ(list->SummaryText(), U("Pojazdów: 4, używanych na dziś: 2, w tym elektrycznych i wodorowych: 1."));
    // Rows are looked up by id, so the test does not depend on how the list is sorted.
    const int truckRow = VehicleIndexOf(list->Vehicles(), truck.Id);
    EXPECT_EQ(GridGetValue(list->View(), truckRow, 5).toInt(), 100);
    // The truck has no limit on its value, and the cell stays empty instead of showing zero.
    EXPECT_TRUE(GridGetValue(list->View(), truckRow, 6).isNull());
    const int electricRow = VehicleIndexOf(list->Vehicles(), electric.Id);
    // The column gives the limit for an electric car, not its value of 250 000.
    EXPECT_EQ(GridGetValue(list->View(), electricRow, 6).value<Money>(), M("225000"));
    EXPECT_EQ(GridGetValue(list->View(), electricRow, 2).toString(), U("Skoda Octavia"));
    EXPECT_EQ(GridGetValue(list->View(), electricRow, 3).toString(), VehiclePowertrainCaption(vpElectric).toLower());
    EXPECT_EQ(list->SelectedIndex(), 0);
}

TEST_F(VehicleWindowsTest, CancellingANewCardKeepsTheListAndItsFocus)
{
    Saved(Car("PO1111A"));
    Saved(Car("PO2222B"));
    auto list = List();
    // Not the first row, so that a list which lost its focus and fell back to row 0 would be
    // noticed.
    ASSERT_TRUE(list->SelectVehicle(1));
    int opened = 0;
    list->VehicleEditor = [&](TVehicle& vehicle) {
        ++opened;
        EXPECT_EQ(vehicle.Id, 0);
        // A new vehicle starts on the clock's day.
        EXPECT_EQ(vehicle.UsedFrom, kToday);
        return false;
    };
    EXPECT_FALSE(list->AddVehicle());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(list->Vehicles().size(), 2);
    EXPECT_EQ(list->SelectedIndex(), 1);

    list->VehicleEditor = [&](TVehicle& vehicle) {
        vehicle.Model = U("Superb");
        Repo->Save(vehicle);
        return true;
    };
    ASSERT_TRUE(list->EditVehicle(0));
    // The caption comes from the reloaded list, so it holds the new model, and the focus moves to
    // the edited row.
    EXPECT_EQ(list->StatusText(), U("Zapisano pojazd %1.").arg(list->Vehicles()[0].Caption()));
    EXPECT_EQ(list->SelectedIndex(), 0);
}

TEST_F(VehicleWindowsTest, WithoutTheRightEnterOpensTheCardOnly)
{
    Saved(Car("PO1111A"));
    auto list = List(false);
    EXPECT_FALSE(list->btnAdd->isEnabled());
    EXPECT_FALSE(list->btnDelete->isEnabled());
    EXPECT_TRUE(list->btnEdit->isEnabled());
    int opened = 0;
    list->VehicleEditor = [&](TVehicle&) {
        ++opened;
        return false;
    };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the grid, so no shown window or keyboard focus is needed. Without the right
    // the key still opens the card for viewing.
    QCoreApplication::sendEvent(list->View(), &enter);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(list->AddVehicle());
    EXPECT_FALSE(list->DeleteVehicle(0));
    // The count did not move, so adding was refused before the editor could open.
    EXPECT_EQ(opened, 1);
}

TEST_F(VehicleWindowsTest, AVehicleOfAFixedAssetCardIsNotDeleted)
{
    const TVehicle kept = Saved(Car("PO1111A"));
    const TVehicle spare = Saved(Car("PO2222B"));
    // Works on the same database as the vehicles, which is how the vehicle store comes to know
    // about the card.
    TFixedAssetRepository assets(&Db.Connection(), std::make_shared<TNoFixedAssetCompanyData>());
    assets.CreateSchema();
    TXmlSchemaRepository schemas(&Db.Connection());
    schemas.AddMissing(KstFixtureFiles());
    assets.SetSchemas(&schemas);
    TFixedAsset card = TFixedAsset::New(Company.Id, fakTangible, QDate(2026, 1, 5));
    card.InventoryNumber = U("ST/2026/001");
    card.Name = U("Samochód");
    card.KstSymbol = U("741");
    card.AcquisitionDate = card.UseDate = QDate(2026, 1, 5);
    card.Document = U("FV 1/2026");
    card.InitialValue = M("120000");
    card.Rate = M("20");
    // This link alone makes the difference between the two vehicles: the other one is deleted
    // below.
    card.VehicleId = kept.Id;
    assets.Save(card);

    auto list = List();
    const int index = VehicleIndexOf(list->Vehicles(), kept.Id);
    EXPECT_FALSE(list->DeleteVehicle(index));
    EXPECT_TRUE(list->StatusIsError());
    // Only the beginning is compared; the rest gives the store's reason.
    EXPECT_TRUE(list->StatusText().startsWith(U("Nie można usunąć pojazdu %1").arg(kept.Caption())))
        << list->StatusText().toStdString();
    EXPECT_EQ(list->Vehicles().size(), 2);

    // The index is looked up again by id, because the attempt above may have reloaded the list.
    ASSERT_TRUE(list->DeleteVehicle(VehicleIndexOf(list->Vehicles(), spare.Id)));
    EXPECT_EQ(list->StatusText(), U("Usunięto pojazd %1.").arg(spare.Caption()));
    EXPECT_EQ(list->Vehicles().size(), 1);
}

TEST_F(VehicleWindowsTest, DeletingAsksFirst)
{
    const TVehicle car = Saved(Car("PO1111A"));
    auto list = List();
    QStringList asked;
    int answer = mrNo;
    // Stands in for running modal dialogs while it is in scope. The answer is captured by
    // reference, so assigning it later changes the reply to the next question.
    TAppModalRunnerScope dialogs([&](QDialog& dialog) {
        if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
            asked << shown->Options().EffectiveTitle() + QStringLiteral(": ") + shown->Options().Message;
        return answer;
    });
    // The button asks before it deletes: after No the vehicle is still on the list, and the
    // question was put exactly once.
    list->btnDelete->click();
    EXPECT_EQ(asked, QStringList{U("Pojazdy: Usunąć pojazd %1 z kartoteki?").arg(car.Caption())});
    EXPECT_EQ(list->Vehicles().size(), 1);
    answer = mrYes;
    list->btnDelete->click();
    EXPECT_TRUE(list->Vehicles().isEmpty());
    EXPECT_EQ(list->StatusText(), U("Usunięto pojazd %1.").arg(car.Caption()));
    // With the last vehicle gone nothing is left to delete, so the button closes.
    EXPECT_FALSE(list->btnDelete->isEnabled());
}

TEST_F(VehicleWindowsTest, PicturesOfTheWindows)
{
    Saved(Car("PO1111A"));
    auto list = List();
    list->show();
    SaveSnapshot(list.get(), U("vehicles"));
    TVehicle lease = Car("PO2222B");
    lease.Ownership = voOperatingLease;
    lease.NetValue = M("100000");
    // Matches the net value with mixed use, as in the lease test: 100 000 plus 11 500.
    lease.Value = M("111500");
    auto card = Card(lease);
    card->show();
    SaveSnapshot(card.get(), U("vehicle_1"));
    auto* tabs = card->findChild<QTabWidget*>();
    // Asserted, because the next line would follow a null pointer if the card had no tabs.
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    SaveSnapshot(card.get(), U("vehicle_2"));
}

} // namespace
} // namespace vendaro::test
