// Pictures of the purchase windows for a look under a real display
// (VENDARO_SNAPSHOT_DIR set): the list, the editor of a two-line invoice, the
// line and parts editors and the attachments, at 100 % and 150 %.
#include "windows/purchases/PurchaseAttachmentsForm.h"
#include "windows/purchases/PurchaseForm.h"
#include "windows/purchases/PurchaseLineForm.h"
#include "windows/purchases/PurchasePartsForm.h"
#include "windows/purchases/PurchasesForm.h"

#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/PurchaseRepositoryTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"

#include <QTabWidget>

namespace vendaro::test {
namespace {

// Puts purchase windows over a temporary purchase database and looks at them at a given window
// scale. The picture test saves one rich invoice and a dozen plain ones, then opens window after
// window on that data, saves a snapshot of each and hides it before the next; it compares nothing
// itself. The scale comes from the test parameter and ends up in the snapshot names. The second
// fixture measures the editor instead, at 150 % only. Window scale and project provider are shared
// beyond one window, so both tests set them before building forms and put them back at the end.
class PurchaseScreens : public PurchaseDbTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        PurchaseDbTest::SetUp();
    }
};

TEST_P(PurchaseScreens, ListEditorLinePartsAndAttachments)
{
    const int scale = GetParam();
    // The scale has to change before the first form is built, so that every window below is laid
    // out at the size its file name states.
    ChangeWindowScale(scale, false);
    const QString suffix = QStringLiteral("_%1").arg(scale);

    TPurchaseInvoice inv = Approved("FV/2026/03/118");
    inv.Amounts.clear();
    inv.Lines = {Line("Toner HP CF259X do drukarki biurowej", "389.90", pluGoods),
                 Line("Rata leasingowa nr 14 - Skoda Octavia WA12345", "1450.00", pluCost)};
    inv.Lines[0].Quantity = 2;
    inv.Lines[0].UnitName = S("szt.");
    inv.PaymentForm = pfCard;
    inv.PurchaseDate = QDate(2026, 3, 1);
    inv.Description = S("Materiały biurowe i rata leasingu");
    // The result of the save replaces the local invoice because the attachments further down are
    // stored under inv.Id, which must be the id in the database.
    inv = Saved(inv);
    // Fills the list with mixed states: i = 0, 3, 6 and 9 give four invoices to check, the other
    // eight are approved. Numbers run from FZ/1/2026 to FZ/12/2026 and dates from 1 to 12 March.
    for (int i = 0; i < 12; ++i) {
        TPurchaseInvoice other = Approved(Format("FZ/%d/2026", i + 1).toUtf8().constData(), "5261040828",
                                          QDate(2026, 3, 1 + i));
        other.State = i % 3 == 0 ? pstToCheck : pstApproved;
        Saved(other);
    }

    TfrmPurchases list;
    TCompany company;
    company.Id = FCompanyId;
    company.ShortName = S("Firma testowa");
    list.Initialize(&Repo(), company, S("jkowalski"), true, {}, {});
    list.show();
    SaveSnapshot(&list, S("purchases_list") + suffix);
    list.hide();

    TfrmPurchase form(nullptr, &Repo(), inv, {}, {}, S("jkowalski"), true);
    form.show();
    GridFocusRecord(form.LinesView, 0);
    SaveSnapshot(&form, S("purchase_editor") + suffix);
    form.Tabs->setCurrentIndex(2);
    SaveSnapshot(&form, S("purchase_editor_settlement") + suffix);
    form.hide();

    // The line editor is given the line and the invoice held by the still living editor form, so
    // form must stay in scope, hidden but not destroyed.
    TfrmPurchaseLine line(nullptr, form.Invoice().Lines[1], form.Invoice(), true, {}, -1, [] {}, nullptr);
    line.show();
    SaveSnapshot(&line, S("purchase_line") + suffix);
    line.hide();

    // The three parts add up to the net of the leasing line: 1200 + 180 + 70 = 1450. The gross
    // passed below is that net with 23 % VAT, 1450 * 1.23 = 1783.50. Change one of these amounts
    // and the others have to follow.
    TPurchaseLineParts parts = {TPurchaseLinePart::Make(plpCapital, M("1200")),
                                TPurchaseLinePart::Make(plpInterest, M("180")),
                                TPurchaseLinePart::Make(plpAc, M("70"), M("95000"))};
    TfrmPurchaseLineParts partsForm(nullptr, parts, inv.Lines[1].Name, M("1450"), M("1783.50"),
                                    TPurchaseVehicleCostRule::Neutral(), false, true, [] {});
    partsForm.show();
    SaveSnapshot(&partsForm, S("purchase_parts") + suffix);
    partsForm.hide();

    // The settlement tab with a vehicle whose deduction disagrees and a
    // project provider, and the line editor with projects and books accounts.
    SetProjectChoiceProvider([](int, const QList<int>&) {
        return TProjectChoices{TProjectChoice::Make(7, S("P7"), S("Budowa hali magazynowej"), false, false, true)};
    });
    TVehicle car = NewVehicle(1, QDate(2025, 1, 1));
    car.Id = 3;
    car.RegistrationNumber = S("WA12345");
    car.Make = S("Skoda");
    car.Model = S("Octavia");
    car.Use = vuMixed;
    TPurchaseInvoice withCar = inv;
    // The id points into the vehicle list handed to the form, not into the database: the car is
    // never saved here. ProjectId 7 likewise matches the one choice the provider returns.
    withCar.VehicleId = car.Id;
    withCar.VatDeductionPercent = 100;
    withCar.ProjectId = 7;
    TfrmPurchase vehicleForm(nullptr, &Repo(), withCar, {}, {car}, S("jkowalski"), true);
    vehicleForm.show();
    vehicleForm.Tabs->setCurrentIndex(2);
    SaveSnapshot(&vehicleForm, S("purchase_editor_vehicle") + suffix);
    vehicleForm.hide();
    TPurchaseInvoice noCar = inv;
    // With Id 0 the form gets an invoice without a database id. No vehicle is set here, yet the
    // second line's name carries WA12345, the registration of the only car on offer.
    noCar.Id = 0;
    TfrmPurchase hintForm(nullptr, &Repo(), noCar, {}, {car}, S("jkowalski"), true);
    hintForm.show();
    hintForm.Tabs->setCurrentIndex(2);
    SaveSnapshot(&hintForm, S("purchase_editor_hint") + suffix);
    hintForm.hide();

    // Stands in for the books: it reports books for any date and answers every account check with
    // the same account, so no ledger data is needed. Picking returns false and leaves the account
    // untouched.
    class TScreenAccounts : public IPurchaseAccounts {
    public:
        bool HasBooks(int, const QDate&) override { return true; }
        QString CheckAccount(int, const QDate&, const QString&, TPurchaseAccount& account) override
        {
            account = NewPurchaseAccount(S("402-01"), S("Usługi obce - leasing samochodu osobowego"));
            return QString();
        }
        bool PickAccount(int, const QDate&, TPurchaseAccount&) override { return false; }
    };
    TPurchaseLine accountLine = withCar.Lines[1];
    // The same number as the stub account, so that the number on the line and the account found
    // for it agree in the picture.
    accountLine.AccountNumber = S("402-01");
    TfrmPurchaseLine linksLine(nullptr, accountLine, withCar, true, {car}, -1, [] {},
                               std::make_shared<TScreenAccounts>());
    linksLine.show();
    SaveSnapshot(&linksLine, S("purchase_line_links") + suffix);
    linksLine.hide();
    ClearProjectLinks();

    // Attachments are added last, so the earlier windows are drawn for an invoice without any. The
    // two sizes, 1536 and 250000 bytes, lie far apart to show the size column with small and large
    // values.
    Repo().AddAttachment(inv.Id, S("polisa_OC_AC_2026.pdf"), S("polisa"), QByteArray(1536, 'a'), S("jkowalski"));
    Repo().AddAttachment(inv.Id, S("umowa_leasingu.pdf"), S("umowa"), QByteArray(250000, 'b'), S("jkowalski"));
    TfrmPurchaseAttachments attachments(nullptr, &Repo(), inv.Id, inv.Number, S("jkowalski"), true);
    attachments.show();
    SaveSnapshot(&attachments, S("purchase_attachments") + suffix);
    attachments.hide();
    // Later tests in the same process expect 100 %.
    ChangeWindowScale(100, false);
}

INSTANTIATE_TEST_SUITE_P(Scales, PurchaseScreens, ::testing::Values(100, 150));

class PurchaseEditorFit : public PurchaseDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        PurchaseDbTest::SetUp();
    }
};

// At 150 % the editor, with the project row and a vehicle on show, still fits
// a 1600 px wide screen: no field is pushed over its neighbour.
TEST_F(PurchaseEditorFit, FitsA1600PxScreenAt150Percent)
{
    ChangeWindowScale(150, false);
    SetProjectChoiceProvider([](int, const QList<int>&) {
        return TProjectChoices{TProjectChoice::Make(7, S("P7"), S("Budowa hali magazynowej"), false, false, true)};
    });
    TVehicle car = NewVehicle(1, QDate(2025, 1, 1));
    car.Id = 3;
    car.RegistrationNumber = S("WA12345");
    car.Use = vuMixed;
    TPurchaseInvoice inv = Saved(Approved("FV/2026/03/118"));
    // These fields change only the copy in memory, after the save. The editor takes its invoice
    // from the argument, so nothing more has to be stored for the vehicle and project to show.
    inv.VehicleId = car.Id;
    inv.VatDeductionPercent = 100;
    inv.ProjectId = 7;
    TfrmPurchase form(nullptr, &Repo(), inv, {}, {car}, S("jkowalski"), true);
    // The form is shown before it is measured, so that its layout has been worked out. The check
    // is an EXPECT, which lets the two resets below run even when the editor is too wide.
    form.show();
    // Room for the window frame on a 1600 px screen.
    EXPECT_LE(form.minimumSizeHint().width(), 1580);
    ClearProjectLinks();
    ChangeWindowScale(100, false);
}

} // namespace
} // namespace vendaro::test
