// The transfer editor driven through its controls on a real database: amount
// texts, read-only states, the account list, the live bank title and
// white-list line, the documents line, the kind groups, the recipient choice
// and saving with the focus on the failing field.
#include "windows/transfers/TransferForm.h"

#include "base/Format.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "finance/transfers/TransferService.h"
#include "masterdata/whitelist/WhiteList.h"
#include "finance/transfers/TransferTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {

namespace {

// A fixed day for the white-list check, so the date in the expected line does not depend on when
// the test runs.
const QDate kToday(2026, 10, 15);

// The editor works through a transfer service over the fixture's repository. Tests prepare a
// transfer with Filled, open it with Open, change the controls and then read back either the texts
// or GetTransfer. A company account has to be saved first, because Filled takes the paying account
// from the company's default.
class TransferFormTest : public TransferDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        TransferDbTest::SetUp();
        // Created last, since it needs the repository that the base fixture sets up.
        FService = std::make_unique<TTransferService>(&Repo(), nullptr);
    }

    // Without a recipient function the window has no source to choose from and hides the button
    // for it.
    std::unique_ptr<TfrmTransfer> Open(const TTransfer& transfer, bool readOnly = false,
                                       TTransferSelectRecipientFunc select = {})
    {
        auto form = std::make_unique<TfrmTransfer>();
        form->Initialize(FService.get(), transfer, readOnly, std::move(select));
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // A valid new transfer over the company's default account.
    TTransfer Filled(const char* amount = "100")
    {
        TTransfer t = FService->NewTransfer(FCompanyId);
        t.RecipientName = S("Hurtownia Elektronika");
        t.RecipientAccount = kRecipientNrb;
        t.RecipientNip = S(kNipA);
        t.Amount = M(amount);
        t.Title = S("Faktura FV 1/2026");
        return t;
    }

    // WindowText is the role a label paints its text with, so this is the colour the user sees.
    static QColor Color(QLabel* label) { return label->palette().color(QPalette::WindowText); }

    std::unique_ptr<TTransferService> FService;
};

// No fixture is needed, because parsing and formatting are static and touch no window or database.
TEST(TransferAmountTest, ParsesExactlyThenHalvesToEven)
{
    // A half goes to the even grosz: 12,345 gives 12.34 but 12,355 gives 12.36. Anything beyond
    // the half goes up, so 12,3450001 gives 12.35; cutting it to three decimals first would make
    // it a tie and give 12.34. The range is checked after rounding: 9999999999999,994 fits, while
    // ,995 rounds up to 10000000000000 and is refused. A minus sign parses, so rejecting negative
    // amounts is not the parser's task.
    const struct {
        const char* Text;
        bool Valid;
        const char* Value;
    } cases[] = {
        {"1 234,56", true, "1234.56"}, {"1234.56", true, "1234.56"}, {"12,345", true, "12.34"},
        {"12,355", true, "12.36"},     {"1,015", true, "1.02"},      {"\u00a01\u00a0000 ", true, "1000"},
        {"abc", false, "0"},           {"", false, "0"},             {"10000000000000", false, "0"},
        {"-5", true, "-5"},
        // The typed decimal reaches grosze in one step, on all its digits.
        {"12,3450001", true, "12.35"}, {"0,0050001", true, "0.01"}, {"0,005", true, "0"},
        {"0,015", true, "0.02"},       {"-12,3450001", true, "-12.35"}, {"1,2e3", true, "1200"},
        {"9999999999999,994", true, "9999999999999.99"}, {"9999999999999,995", false, "0"},
    };
    for (const auto& c : cases) {
        // Starts at 7, so the zero expected for refused texts shows that the function resets the
        // value.
        Money value = M("7");
        EXPECT_EQ(TfrmTransfer::TryParseAmount(QString::fromUtf8(c.Text), value), c.Valid) << c.Text;
        EXPECT_EQ(value, M(c.Value)) << c.Text;
    }
    EXPECT_EQ(TfrmTransfer::AmountText(M("1234.5")), S("1234,50"));
    EXPECT_TRUE(TfrmTransfer::AmountText(Money()).isEmpty());
}

TEST_F(TransferFormTest, ExportedAndCancelledTransfersOnlyShow)
{
    SavedAccount(kPayerNrb, "PLN", true, "Główny");
    for (const TTransferStatus status : {tsExported, tsCancelled}) {
        TTransfer t = Filled();
        // The id is set by hand without storing the transfer; the subtitle prints it.
        t.Id = 12;
        t.Status = status;
        auto form = Open(t);
        EXPECT_TRUE(form->ReadOnly());
        EXPECT_EQ(form->StatusText(), Format("Przelew w stanie \"%s\" - tylko podgląd.", TransferStatusText(status)));
        EXPECT_EQ(form->SubtitleText(), Format("Przelew nr 12 - %s", TransferStatusText(status)));
        // The count guards the loop below, which would pass without checking anything if the list
        // were empty.
        EXPECT_EQ(form->EditControls().size(), 20);
        for (QWidget* control : form->EditControls())
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_FALSE(form->CheckWhiteListButton()->isEnabled());
        // Saving refuses by itself, even when it is called without the button.
        EXPECT_FALSE(form->Save());
    }
}

TEST_F(TransferFormTest, AccountListOffersActiveAccountsAndTheTransfersOwn)
{
    const TCompanyBankAccount first = SavedAccount(kPayerNrb, "PLN", true, "Główny");
    // The helper gets the 24 digits of bank and account; the two check digits in front complete
    // the 26 of a valid number.
    TCompanyBankAccount old = SavedAccount(ValidNrb("109010140000071219812875"), "PLN", false, "Stary");
    TCompanyBankAccount other = SavedAccount(ValidNrb("109010140000071219812876"), "PLN", false, "Inny");
    old.Active = false;
    Repo().SaveAccount(old);
    other.Active = false;
    Repo().SaveAccount(other);

    TTransfer fresh = Filled();
    // With no account chosen the editor takes the single active one, and GetTransfer already
    // returns its id.
    fresh.CompanyAccountId = 0;
    auto form = Open(fresh);
    ASSERT_EQ(form->Accounts().size(), 1);
    EXPECT_EQ(form->AccountCombo()->currentIndex(), 0);
    EXPECT_EQ(form->GetTransfer().CompanyAccountId, first.Id);
    EXPECT_EQ(form->SubtitleText(), S("Nowy przelew"));

    TTransfer stored = Filled();
    stored.Id = 3;
    // The transfer's own account is listed although it is inactive, so an old transfer still shows
    // what it was paid from. The other inactive account stays out, which makes two entries.
    stored.CompanyAccountId = old.Id;
    form = Open(stored);
    ASSERT_EQ(form->Accounts().size(), 2);
    EXPECT_EQ(form->AccountCombo()->currentText(), old.Describe() + S(" - nieaktywny"));
}

TEST_F(TransferFormTest, BankTitleTurnsRedAboveItsLimit)
{
    SavedAccount(kPayerNrb, "PLN", true);
    auto form = Open(Filled());
    // The field's own limit is raised first, because setText cuts longer text and the 141st
    // character might not get in.
    form->TitleEdit()->setMaxLength(200);
    // Exactly at the limit, which still counts as valid; one character more turns the line red.
    form->TitleEdit()->setText(QString(140, u'A'));
    EXPECT_TRUE(form->FullTitleText().startsWith(S("Tytuł dla banku (140/140): ")));
    EXPECT_EQ(Color(form->FullTitleLabel()), ThemeTextColor());
    form->TitleEdit()->setText(QString(141, u'A'));
    EXPECT_TRUE(form->FullTitleText().startsWith(S("Tytuł dla banku (141/140): ")));
    EXPECT_EQ(Color(form->FullTitleLabel()), ThemeErrorColor());
    form->TitleEdit()->clear();
    EXPECT_EQ(form->FullTitleText(), S("Tytuł dla banku (0/140): -"));
}

TEST_F(TransferFormTest, WhiteListLineFollowsAmountKindAndRecipient)
{
    SavedAccount(kPayerNrb, "PLN", true);
    // Exactly the limit: 15 000 needs no check, while 15 000,01 does. The check already stored in
    // the transfer shows up only once the amount is above it.
    TTransfer t = Filled("15000");
    t.Kind = tkSplitPayment;
    t.InvoiceNumber = S("FV 1/2026");
    t.VatAmount = M("100");
    t.WhiteListStatus = twsListed;
    t.WhiteListDate = QDateTime(kToday, QTime(8, 0));
    t.WhiteListEvidence = S("Plik płaski 2026-10-15 nr 1");
    auto form = Open(t);
    EXPECT_EQ(form->WhiteListText(), S("Nie dotyczy - przelew do 15 000 zł lub podatkowy."));
    SaveSnapshot(form.get(), S("transfer-split-payment"));
    form->AmountEdit()->setText(S("15 000,01"));
    EXPECT_EQ(form->WhiteListText(), S("Rachunek na wykazie (2026-10-15, Plik płaski 2026-10-15 nr 1)."));
    // Another account brings the warning back.
    form->RecipientAccountEdit()->setText(ValidNrb("249000050000400030900683"));
    EXPECT_EQ(form->WhiteListText(),
              S("Kwota powyżej 15 000 zł - sprawdź rachunek odbiorcy na białej liście w dniu zlecenia."));
    EXPECT_EQ(Color(form->WhiteListLabel()), ThemeWarningColor());
}

TEST_F(TransferFormTest, TaxKindHidesWhiteListAndDropsSplitPaymentFields)
{
    SavedAccount(kPayerNrb, "PLN", true);
    auto form = Open(Filled());
    EXPECT_TRUE(form->SplitPaymentGroup()->isHidden());
    EXPECT_TRUE(form->TaxGroup()->isHidden());
    EXPECT_FALSE(form->WhiteListGroup()->isHidden());
    // Stops the test before a missing caption is dereferenced.
    ASSERT_NE(form->TitleCaption(), nullptr);
    EXPECT_EQ(form->TitleCaption()->text(), S("Tytuł:"));

    // Index 1 is split payment and index 2 the tax transfer; each shows its own group.
    form->KindCombo()->setCurrentIndex(1);
    EXPECT_FALSE(form->SplitPaymentGroup()->isHidden());
    form->InvoiceEdit()->setText(S("FV 9/2026"));
    form->KindCombo()->setCurrentIndex(2);
    EXPECT_TRUE(form->WhiteListGroup()->isHidden());
    EXPECT_FALSE(form->TaxGroup()->isHidden());
    SaveSnapshot(form.get(), S("transfer-tax"));
    EXPECT_EQ(form->TitleCaption()->text(), S("Opis (TXT):"));
    EXPECT_EQ(form->InvoiceEdit()->text(), S("FV 9/2026")); // kept in the editor
    // The editor keeps the typed invoice number, and the fields that do not fit the kind are
    // dropped when the transfer is built from the controls.
    EXPECT_TRUE(form->GetTransfer().InvoiceNumber.isEmpty());
}

TEST_F(TransferFormTest, DocumentsLineOnlyForSeveralInvoices)
{
    SavedAccount(kPayerNrb, "PLN", true);
    TTransfer t = Filled();
    // One document gives no line. With the second, 60 and 40 add up to the amount of 100, and its
    // "ABC" appears in the tooltip as the KSeF number.
    t.Documents << MakeTransferDocument(1, S("FV 1/2026"), QString(), M("60"), Money());
    auto form = Open(t);
    EXPECT_TRUE(form->DocumentsText().isEmpty());
    t.Documents << MakeTransferDocument(2, S("FV 2/2026"), S("ABC"), M("40"), Money());
    form = Open(t);
    EXPECT_EQ(form->DocumentsText(), S("Faktury (2): FV 1/2026, FV 2/2026"));
    EXPECT_EQ(form->DocumentsLabel()->toolTip(), S("FV 1/2026: 60,00 PLN\r\nFV 2/2026: 40,00 PLN (KSeF ABC)"));
}

TEST_F(TransferFormTest, SavingFocusesTheFailingFieldAndStoresTheTransfer)
{
    SavedAccount(kPayerNrb, "PLN", true);
    TTransfer t = Filled();
    auto form = Open(t);
    // The application reports a focus widget only for its active window, so the form is activated
    // before the focus is checked.
    QApplication::setActiveWindow(form.get());
    form->AmountEdit()->setText(S("abc"));
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), S("Podaj kwotę przelewu, np. 1234,56."));
    // The amount is repaired before the name is emptied, so each save fails for a single reason.
    form->AmountEdit()->setText(S("100"));
    form->RecipientNameEdit()->clear();
    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(QApplication::focusWidget(), form->RecipientNameEdit());

    form->RecipientNameEdit()->setText(S("Hurtownia"));
    ASSERT_TRUE(form->Save());
    // The form takes over the id given by the save, and the transfer is then read back by it.
    EXPECT_NE(form->Transfer().Id, 0);
    EXPECT_TRUE(form->StatusText().startsWith(S("Zapisano przelew: ")));
    TTransfer stored;
    ASSERT_TRUE(Repo().FindTransfer(form->Transfer().Id, stored));
    EXPECT_EQ(stored.RecipientName, S("Hurtownia"));
}

TEST_F(TransferFormTest, RecipientChoiceFillsTheFields)
{
    SavedAccount(kPayerNrb, "PLN", true);
    auto plain = Open(Filled());
    EXPECT_TRUE(plain->SelectRecipientButton()->isHidden());
    EXPECT_FALSE(plain->SelectRecipient());

    TTransferRecipient chosen;
    chosen.ContractorId = 9;
    chosen.Name = S("Nowa Firma");
    chosen.Address1 = S("ul. Długa 2");
    chosen.Address2 = S("00-002 Warszawa");
    chosen.Nip = S("526-104-08-28");
    chosen.AccountNumber = kRecipientNrb;
    // The function fills the record it is given and returns true to accept the choice.
    auto form = Open(Filled(), false, [&](TTransferRecipient& recipient) {
        recipient = chosen;
        return true;
    });
    EXPECT_FALSE(form->SelectRecipientButton()->isHidden());
    ASSERT_TRUE(form->SelectRecipient());
    EXPECT_EQ(form->StatusText(), S("Wybrano odbiorcę: Nowa Firma."));
    EXPECT_EQ(form->RecipientNameEdit()->text(), S("Nowa Firma"));
    // The dashes of the tax number are removed while the account number is grouped for display.
    EXPECT_EQ(form->NipEdit()->text(), S("5261040828"));
    EXPECT_EQ(form->RecipientAccountEdit()->text(), FormatNrb(kRecipientNrb));
    // Read from the transfer itself, which must now point to the chosen contractor.
    EXPECT_EQ(form->Transfer().ContractorId, 9);
}

TEST_F(TransferFormTest, ARecipientSourceThatFailsIsReported)
{
    SavedAccount(kPayerNrb, "PLN", true);
    // The return type is written out because a body that only throws would be deduced as void.
    auto form = Open(Filled(), false, [](TTransferRecipient&) -> bool {
        throw EContractorError(S("Brak połączenia z bazą danych."));
    });
    EXPECT_FALSE(form->SelectRecipient());
    // The exception is caught inside the form and its message is shown unchanged. The recipient
    // fields keep what they held before.
    EXPECT_EQ(form->StatusText(), S("Brak połączenia z bazą danych."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->RecipientNameEdit()->text(), S("Hurtownia Elektronika"));
}

} // namespace

} // namespace vendaro::test
