// The bank-account dialog: titles, the currency list, the white-list label
// after a change of number, the tidying of what was typed, and the save callback.
#include "windows/contractors/ContractorWindowsTestSupport.h"
#include "windows/contractors/BankAccountForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The tests load accounts into TfrmBankAccount, change its fields and read back the texts and the
// account it would save. Saving goes through a function the test supplies, so no database is
// needed, and the form keeps what that function wrote into the account. The last test runs the
// dialog through Execute with a runner that cancels it.
class BankAccountFormTest : public TWindowTest {};

// A Polish account number has 26 digits, and the 24 given here lack the two check digits in front,
// hence the helper.
const QString kNrb = ValidNrb(QStringLiteral("102010260000042270201111"));

TEST_F(BankAccountFormTest, NewAndStoredAccountsStartApart)
{
    TfrmBankAccount form;
    form.LoadAccount(TContractorBankAccount(), S("Alfa"));
    EXPECT_EQ(form.TitleText(), S("Nowy rachunek bankowy"));
    EXPECT_EQ(form.SubtitleText(), S("Kontrahent: Alfa"));
    EXPECT_EQ(form.StatusText(), S("Wpisz numer rachunku i wybierz walutę."));
    EXPECT_EQ(form.CurrencyCombo()->currentText(), S("PLN"));

    // The currency is given in small letters and must still select SEK in the list.
    TContractorBankAccount stored = Account(kNrb, "sek");
    stored.Id = 4;
    form.LoadAccount(stored, QString());
    EXPECT_EQ(form.TitleText(), S("Rachunek bankowy"));
    EXPECT_EQ(form.CurrencyCombo()->currentText(), S("SEK"));
    EXPECT_NE(form.StatusText(), S("Wpisz numer rachunku i wybierz walutę.")) << "validated at once";

    // A stored currency outside the usual choices must stay visible, otherwise opening and saving
    // the account could change it.
    stored.Currency = S("XYZ");
    form.LoadAccount(stored, QString());
    EXPECT_EQ(form.CurrencyCombo()->currentText(), S("XYZ"));
    SaveSnapshot(&form, S("bank-account"));
}

TEST_F(BankAccountFormTest, AnotherNumberForgetsTheWhiteListAnswer)
{
    TfrmBankAccount form;
    TContractorBankAccount stored = Account(kNrb, "PLN", true);
    // The id marks the account as stored. The white-list answer, its date and its request id
    // belong to this one number.
    stored.Id = 3;
    stored.WhiteListStatus = wlListed;
    stored.WhiteListDate = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    stored.WhiteListRequestId = S("r-1");
    form.LoadAccount(stored, S("Alfa"));
    EXPECT_EQ(form.WhiteListText(), S("Na liście (01.03.2026)"));

    // Another Polish number makes the answer void, including the request id. The German IBAN below
    // goes further: the white list does not apply to it.
    form.NumberEdit()->setText(ValidNrb(S("102010260000042270202222")));
    EXPECT_EQ(form.WhiteListText(), S("Nie sprawdzono"));
    EXPECT_EQ(form.ReadAccount().WhiteListRequestId, QString());
    form.NumberEdit()->setText(S("DE89370400440532013000"));
    EXPECT_EQ(form.WhiteListText(), S("Nie dotyczy"));
}

TEST_F(BankAccountFormTest, LeavingAFieldTidiesIt)
{
    TfrmBankAccount form;
    // The focus event is sent straight to the box, so the tidying runs without a shown or active
    // window.
    const auto leave = [](QWidget* edit) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    };
    form.SwiftEdit()->setText(S("bpkopl pw"));
    leave(form.SwiftEdit());
    EXPECT_EQ(form.SwiftEdit()->text(), S("BPKOPLPW"));
    form.BankNameEdit()->setText(S("  PKO   BP  "));
    leave(form.BankNameEdit());
    EXPECT_EQ(form.BankNameEdit()->text(), S("PKO BP"));
    // The 26 digits are trimmed and grouped as two, then six groups of four: 61 1090 1014 and so
    // on.
    form.NumberEdit()->setText(S(" 61109010140000071219812874 "));
    leave(form.NumberEdit());
    EXPECT_EQ(form.NumberEdit()->text(), S("61 1090 1014 0000 0712 1981 2874"));
}

TEST_F(BankAccountFormTest, SaveGoesThroughTheCallback)
{
    TfrmBankAccount form;
    form.NumberEdit()->setText(S("12 34"));
    int calls = 0;
    // The callback stands for the repository: it counts the calls and gives the id 9, which the
    // form must then hold in Account().
    form.SetSaveFunc([&](TContractorBankAccount& account, QString&) {
        ++calls;
        account.Id = 9;
        return true;
    });
    // Validation comes before the callback, so the count stays at zero.
    EXPECT_FALSE(form.Save()) << "an invalid number";
    EXPECT_EQ(form.StatusKind(), skError);
    EXPECT_EQ(calls, 0);

    form.NumberEdit()->setText(kNrb);
    EXPECT_TRUE(form.Save());
    EXPECT_EQ(form.StatusText(), S("Zapisano rachunek."));
    EXPECT_EQ(form.Account().Id, 9);

    // The callback fails without giving a message, and the form has to supply its own text.
    form.SetSaveFunc([](TContractorBankAccount&, QString&) { return false; });
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), S("Nie udało się zapisać rachunku."));
}

TEST_F(BankAccountFormTest, CancelLeavesTheAccountAlone)
{
    TContractorBankAccount account = Account(kNrb, "PLN");
    // Execute works on the caller's account by reference, so a copy is needed to compare with
    // after the cancel.
    const TContractorBankAccount before = account;
    TAppModalRunnerScope runner([](QDialog& dialog) {
        // A number is typed before the cancel, so the test would notice an edit that reached the
        // caller's account too early.
        if (auto* form = dynamic_cast<TfrmBankAccount*>(&dialog))
            form->NumberEdit()->setText(S("123"));
        return int(mrCancel);
    });
    EXPECT_FALSE(TfrmBankAccount::Execute(account, S("Alfa"), {}));
    EXPECT_EQ(account.AccountNumber, before.AccountNumber);
}

} // namespace
