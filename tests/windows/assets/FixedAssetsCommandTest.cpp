// The main-window command "Środki trwałe": its refusals, the register window
// on the session's database with the stores of the click's rights, the card
// made from a purchase line, and the card opened read-only from a document.
#include "windows/assets/FixedAssetsArea.h"
#include "windows/assets/FixedAssetsCommand.h"
#include "windows/assets/FixedAssetsForm.h"

#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "purchases/invoices/Purchase.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainRegistry.h"
#include "windows/assets/AssetCommandTestSupport.h"
#include "windows/purchases/PurchaseWindows.h"
#include "windows/purchases/PurchasesForm.h"

#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Sets the rights to the assets and to JPK_VAT separately, because the register window depends on
// both; without the second argument the user has no JPK_VAT rights.
TUser UserWith(TUserPermissions assets, TUserPermissions jpkVat = {})
{
    TUser user = AssetCommandUser(U("FIXED_ASSETS"), assets);
    user.Permissions.SetPermissions(QStringLiteral("JPK_VAT"), jpkVat);
    return user;
}

// Runs the command against the host of the base class and answers the card dialogs through a hook.
// What the hook saw stays in Cards and ReadOnly, one entry in each per card, in the order of
// opening.
class FixedAssetsCommandTest : public TAssetCommandTest {
protected:
    void SetUp() override
    {
        TAssetCommandTest::SetUp();
        // A user who may only view is the default; tests that need more rights replace it before
        // running the command.
        Host.User = UserWith({upView});
        // The cards opened on the way: noted, and saved when the test says so.
        OnModal = [this](QDialog& dialog) {
            // Other dialogs give a null pointer here and pass without being recorded.
            if (auto* card = qobject_cast<TfrmFixedAsset*>(&dialog)) {
                Cards << card->TitleText();
                ReadOnly << !card->SaveButton()->isEnabled();
                // SaveAsset is reached only when SaveCards is set. A refused save fails the test
                // with the card's own status text.
                if (SaveCards && !card->SaveAsset())
                    ADD_FAILURE() << card->StatusText().toStdString();
            }
        };
    }
    // Looks the window up at each call and gives null when it is not open, so no pointer outlives
    // a FreeAll.
    TfrmFixedAssets* Window() const { return dynamic_cast<TfrmFixedAssets*>(TAppMdi::Find(kFixedAssetsWindowKey)); }

    QStringList Cards;
    QList<bool> ReadOnly;
    bool SaveCards = false;
    TMainCommand Command = MakeFixedAssetsCommand();
};

} // namespace

TEST_F(FixedAssetsCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    EXPECT_EQ(Command.Id, U("FixedAssets"));
    EXPECT_EQ(Command.FunctionCode, U("FIXED_ASSETS"));
    EXPECT_FALSE(Command.Hint.isEmpty());
    // The user has the right to view throughout the first two refusals, so they come from the
    // company alone. This copy brings the business company back for the last one, where the rights
    // are taken away.
    const TCompany business = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U("Środki trwałe: Wybierz firmę - ewidencja środków trwałych dotyczy wybranej firmy."));
    Host.Company = business;
    Host.Company.Kind = ckRevenueRecords;
    Host.Company.ShortName = U("Ewidencja Anny");
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U("Środki trwałe: Ewidencja Anny prowadzi ewidencję przychodów bez rozliczeń z urzędem "
                              "skarbowym - ewidencja środków trwałych jej nie dotyczy."));
    EXPECT_EQ(Window(), nullptr);
    Host.Company = business;
    Host.User = UserWith({});
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoRight);
}

TEST_F(FixedAssetsCommandTest, OpensTheRegisterWithTheStoresOfTheRights)
{
    ASSERT_TRUE(ConnectSession());
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(TableExists(Db.Connection(), U("srodek_trwaly")));
    EXPECT_EQ(Window()->TitleText(), U("Środki trwałe i WNiP"));
    EXPECT_FALSE(Window()->AddCardButton()->isEnabled());
    // The user from SetUp may only view, so the window has neither an enabled add button nor a VAT
    // register.
    EXPECT_EQ(Window()->VatRegister, nullptr);

    struct TCase {
        TUserPermissions Assets;
        TUserPermissions JpkVat;
        bool Register;
    };
    // The VAT register is handed over only when the user may both add assets and edit JPK_VAT. The
    // first case lacks the edit right, the third the add right, and only the second has both.
    for (const TCase& c : {TCase{{upView, upAdd}, {upView}, false}, TCase{{upView, upAdd}, {upView, upEdit}, true},
                           TCase{{upView}, {upView, upEdit}, false}}) {
        // Closes the window of the previous case, so that the one examined below was made with
        // this user's rights.
        TAppMdi::FreeAll();
        Host.User = UserWith(c.Assets, c.JpkVat);
        ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
        EXPECT_EQ(Window()->VatRegister != nullptr, c.Register);
        EXPECT_EQ(Window()->AddCardButton()->isEnabled(), c.Assets.Contains(upAdd));
    }
}

TEST_F(FixedAssetsCommandTest, ACardFromAPurchaseLineJoinsTheOpenList)
{
    TAppAreas areas;
    RegisterFixedAssetsArea(areas);
    // Registering the area is what fills this provider, through which the purchase side reaches
    // the card maker without calling it directly.
    ASSERT_TRUE(bool(Provider<PurchaseAssetCardProvider>()));
    ASSERT_TRUE(ConnectSession());
    Host.User = UserWith({upView, upAdd});
    // The register is opened before any card is made, so that the end of the test can check that
    // the new card appears in it.
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);

    TPurchaseInvoice invoice = NewPurchaseInvoice(Host.Company.Id, QDate(2026, 2, 3));
    invoice.Id = 41;
    invoice.Number = U("FV 12/2026");
    invoice.Lines << NewPurchaseLine(U("Papier"), U("23"), Money::FromInt(100), Money::FromInt(23), pluCost);
    invoice.Lines << NewPurchaseLine(U("Tokarka"), U("23"), Money::FromInt(20000), Money::FromInt(4600), pluFixedAsset);
    invoice.Lines << NewPurchaseLine(U("Licencja programu"), U("23"), Money::FromInt(8000), Money::FromInt(1840),
                                     pluIntangible);
    // Positions count from 1 while the card functions take an index from 0: the licence has index
    // 2 and position 3, and the log entry below names the position.
    for (int i = 0; i < invoice.Lines.size(); ++i)
        invoice.Lines[i].Position = i + 1;

    // Index 1 is the lathe. The net 20000 becomes the initial value and the VAT of 4600 is kept
    // apart, the acquisition date comes from the invoice, and the last argument is the date of
    // use.
    const TFixedAsset card = NewAssetCardFromPurchaseLine(invoice, 1, QDate(2026, 3, 1));
    EXPECT_EQ(card.Kind, fakTangible);
    EXPECT_EQ(card.Name, U("Tokarka"));
    EXPECT_EQ(card.AcquisitionDate, QDate(2026, 2, 3));
    EXPECT_EQ(card.UseDate, QDate(2026, 3, 1));
    EXPECT_EQ(card.Document, U("FV 12/2026"));
    EXPECT_EQ(card.PurchaseInvoiceId, 41);
    EXPECT_EQ(card.InitialValue, Money::FromInt(20000));
    EXPECT_EQ(card.InputVat, Money::FromInt(4600));
    EXPECT_EQ(card.VatDeductionPercent, Money::FromInt(100));
    try {
        // Index 0 is the line meant as a cost, which must be refused with an exception; reaching
        // the next statement fails the test.
        NewAssetCardFromPurchaseLine(invoice, 0, QDate(2026, 3, 1));
        ADD_FAILURE() << "a cost line made a card";
    } catch (const EPurchaseError& e) {
        EXPECT_EQ(e.Message(), U("Kartę tworzy się z pozycji faktury o przeznaczeniu „środek trwały” albo „wartość "
                                 "niematerialna i prawna”."));
    }

    // Without the classification's data a tangible card has no symbol to take;
    // an intangible one is saved as it comes from the line.
    int cardId = 0;
    // SaveCards is still false, so the dialog closes unsaved: the call returns false and cardId
    // stays 0. The second call goes through the provider with saving on and gets an id, which
    // makes two dialogs in all.
    EXPECT_FALSE(CreateAssetCardFromPurchase(Host, invoice, 2, cardId));
    EXPECT_EQ(cardId, 0);
    SaveCards = true;
    ASSERT_TRUE(Provider<PurchaseAssetCardProvider>()(Host, invoice, 2, cardId));
    ASSERT_GT(cardId, 0);
    ASSERT_EQ(Cards.size(), 2);
    EXPECT_EQ(Cards[0], U("Nowy składnik WNiP"));
    // A second repository on the same connection reads the card back from the database, not from
    // the window's list.
    TFixedAssetRepository store(&Db.Connection());
    TFixedAsset stored;
    ASSERT_TRUE(store.FindById(cardId, stored));
    // The year in the number is today's, not that of the invoice, and 001 marks the first card of
    // this kind.
    EXPECT_EQ(stored.InventoryNumber, U("WNiP/%1/001").arg(Clock::Today().year()));
    EXPECT_EQ(stored.InitialValue, Money::FromInt(8000));
    EXPECT_EQ(stored.PurchaseInvoiceId, 41);
    // The open list must have taken in the new card and selected it; being the only one, it stands
    // at index 0.
    ASSERT_EQ(Window()->SelectedIndex(), 0);
    EXPECT_EQ(Window()->Items()[0].Asset.Id, cardId);
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(U("Użytkownik jnowak utworzył kartę %1 z faktury zakupu FV 12/2026 (pozycja 3).")
                                  .arg(stored.Caption())));

    // A document leads to the card: read-only.
    SaveCards = false;
    EXPECT_TRUE(OpenFixedAssetCard(Host, cardId));
    EXPECT_EQ(Cards.last(), stored.Caption());
    EXPECT_TRUE(ReadOnly.last());
    // No card has this id, so the call returns false and shows a message.
    EXPECT_FALSE(OpenFixedAssetCard(Host, cardId + 100));
    EXPECT_EQ(Shown.last(), U("Środki trwałe: Karta środka trwałego nie istnieje - mogła zostać usunięta."));
}

// The purchase list hands its editor the card maker only for a business
// company and a user who may add cards.
TEST_F(FixedAssetsCommandTest, ThePurchaseEditorMakesCardsOnlyForAUserWhoMayAddThem)
{
    TAppAreas areas;
    RegisterFixedAssetsArea(areas);
    ASSERT_TRUE(ConnectSession());
    TMainRegistry registry;
    RegisterPurchaseCommands(registry);
    const TMainCommand* purchases = registry.Commands.Find(U("Purchases"));
    ASSERT_NE(purchases, nullptr);
    struct TCase {
        TUserPermissions Assets;
        TCompanyKind Kind;
        bool Creator;
    };
    // Each refusal differs from the first case in one thing: editing in place of adding, or a
    // company that keeps revenue records.
    for (const TCase& c : {TCase{{upView, upAdd}, ckBusiness, true}, TCase{{upView, upEdit}, ckBusiness, false},
                           TCase{{upView, upAdd}, ckRevenueRecords, false}}) {
        Host.User = UserWith(c.Assets);
        // The purchase rights are the same in every case, so a missing card maker can only come
        // from the asset rights or the kind of company.
        Host.User.Permissions.SetPermissions(U("PURCHASES"), {upView, upAdd, upEdit});
        Host.Company.Kind = c.Kind;
        TMainCommandContext context{Host, *purchases, true};
        // The window is created directly and not through Run, so the test owns it and frees it at
        // the end of each pass.
        std::unique_ptr<QWidget> window(purchases->CreateWindow(context));
        auto* list = qobject_cast<TfrmPurchases*>(window.get());
        ASSERT_NE(list, nullptr);
        // The list loads in the background; waiting here keeps the window from being destroyed
        // while a worker is still busy with it.
        FinishWorkers([list] { return list->Loading(); });
        EXPECT_EQ(bool(list->FEditorHooks.AssetCardCreator), c.Creator) << int(c.Kind);
    }
}

// The command gets into the registry in two steps: the area is registered first, and
// RegisterMainWindowParts then passes its parts on.
TEST_F(FixedAssetsCommandTest, TheAssetsAreaRegistersTheCommand)
{
    TAppAreas areas;
    RegisterFixedAssetsArea(areas);
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    EXPECT_TRUE(registry.Commands.Contains(U("FixedAssets")));
}

} // namespace vendaro::test
