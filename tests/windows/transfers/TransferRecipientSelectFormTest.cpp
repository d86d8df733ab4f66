// The recipient picker: the search key over Polish letters, hyphens and
// spaces, account digits, the empty list, the address column and the choice
// by record rather than by row.
#include "windows/transfers/TransferRecipientSelectForm.h"

#include "finance/transfers/TransferTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

// Street and NIP are the same in all recipients made here, so the tests tell them apart by name,
// account or second address line.
TTransferRecipient Recipient(const char* name, const QString& account, const char* address2 = "00-001 Warszawa")
{
    TTransferRecipient r;
    r.Name = S(name);
    r.Address1 = S("ul. Polna 1");
    r.Address2 = S(address2);
    r.Nip = S(kNipA);
    r.AccountNumber = account;
    return r;
}

// No database is needed, because the picker works on the list handed to Initialize().
class TransferRecipientSelectFormTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareWindowTests(); }

    std::unique_ptr<TfrmTransferRecipientSelect> Open(const TTransferRecipients& recipients)
    {
        auto form = std::make_unique<TfrmTransferRecipientSelect>();
        form->Initialize(recipients);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // Lists the recipients left by the current filter, in the order the form returns them.
    static QStringList Names(const TfrmTransferRecipientSelect& form)
    {
        QStringList names;
        for (const TTransferRecipient& r : form.VisibleRecipients())
            names << r.Name;
        return names;
    }
};

TEST_F(TransferRecipientSelectFormTest, SearchIgnoresPolishLettersSpacesAndHyphens)
{
    // The key is upper case, with Polish letters replaced by plain ones and spaces removed. Dots
    // stay: "Żółw S.A." ends up as "ZOLWS.A.".
    EXPECT_EQ(TransferRecipientSearchKey(S("Hurtownia Żółw S.A.")), S("HURTOWNIAZOLWS.A."));
    auto form = Open({Recipient("Hurtownia Żółw S.A.", kRecipientNrb),
                      Recipient("Inna firma", kPayerNrb, "")});
    EXPECT_EQ(form->StatusText(), S("Kontrahentów z rachunkami: 2 z 2."));
    SaveSnapshot(form.get(), S("transfer-recipients"));
    // Each text becomes part of the first recipient's key. "HURTOWNIA-ŻÓŁW", for example, loses
    // its hyphen and gives "HURTOWNIAZOLW", the start of "HURTOWNIAZOLWS.A.".
    for (const char* text : {"zolw", "HURTOWNIA-ŻÓŁW", "  żółw "}) {
        form->SearchEdit()->setText(S(text));
        EXPECT_EQ(Names(*form), QStringList{S("Hurtownia Żółw S.A.")}) << text;
    }
    EXPECT_EQ(form->StatusText(), S("Kontrahentów z rachunkami: 1 z 2."));
    // Account digits typed with spaces.
    form->SetFilter(kPayerNrb.mid(4, 2) + u' ' + kPayerNrb.mid(6, 4));
    // The search box keeps the text as given, space included. Characters 4-5 and 6-9 of the
    // account are neighbours, so without the space they match as one run of six.
    EXPECT_EQ(form->SearchEdit()->text(), kPayerNrb.mid(4, 2) + u' ' + kPayerNrb.mid(6, 4));
    EXPECT_EQ(Names(*form), QStringList{S("Inna firma")});
    // An empty second address line leaves no separator.
    EXPECT_EQ(TAppGridTable::Find(form->View())->DisplayText(0, 3), S("ul. Polna 1"));
    // The filter left one row and the test selects none itself, so the form must have focused that
    // row on its own.
    EXPECT_TRUE(form->SelectFocused());
    EXPECT_EQ(form->Selected().Name, S("Inna firma"));
}

TEST_F(TransferRecipientSelectFormTest, EmptyListKeepsTheWindowOpen)
{
    auto form = Open({});
    EXPECT_EQ(TAppGridTable::Find(form->View())->EmptyText(), S("Brak kontrahentów z polskim rachunkiem bankowym."));
    EXPECT_EQ(form->StatusText(), S("Kontrahentów z rachunkami: 0 z 0."));
    // With nothing to choose, the click must not close the window. It changes the status to a
    // hint, which is not an error.
    form->SelectButton()->click();
    EXPECT_EQ(form->StatusText(), S("Zaznacz kontrahenta na liście."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(TransferRecipientSelectFormTest, SortingKeepsEachRowsRecipient)
{
    auto form = Open({Recipient("Zeta", kRecipientNrb), Recipient("Alfa", kPayerNrb)});
    TAppGridTable* table = TAppGridTable::Find(form->View());
    // Zeta is record 0 and Alfa is record 1. Sorting by name moves Alfa to row 0, but
    // FocusRecord() still counts in the original order, so record 1 must give Alfa; reading it as
    // a row would give Zeta.
    table->SortBy(table->Columns().first(), Qt::AscendingOrder);
    ASSERT_TRUE(table->FocusRecord(1));
    ASSERT_TRUE(form->SelectFocused());
    EXPECT_EQ(form->Selected().Name, S("Alfa"));
}

} // namespace

} // namespace vendaro::test
