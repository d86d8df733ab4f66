// The settlement of bank operations on a real SQLite file with the real
// invoice, purchase, contractor and statement repositories: candidate
// documents, settling with one invoice, with a KSeF collective group and with
// every strong suggestion, undoing, and the transaction that keeps payments and
// the operation's mark together.
#include "finance/statements/BankSettlementFixture.h"

namespace vendaro::test {
namespace {


// ---- construction and properties --------------------------------------------------------------

TEST_F(BankSettlementTest, ConstructionNeedsTheThreeRepositoriesOnOneConnection)
{
    // The same message is expected whichever of the three required repositories is null, so the
    // test shares one string. The contractor repository is left out of these calls because it is
    // not one of the three.
    const QString missing = S("Rozliczanie wyciągu wymaga repozytoriów wyciągów, faktur i zakupów.");
    EXPECT_EQ(Raised<EArgumentError>([&] { TBankStatementSettlement(nullptr, Invoices.get(), Purchases.get()); }),
              missing);
    EXPECT_EQ(Raised<EArgumentError>([&] { TBankStatementSettlement(Store.get(), nullptr, Purchases.get()); }),
              missing);
    EXPECT_EQ(Raised<EArgumentError>([&] { TBankStatementSettlement(Store.get(), Invoices.get(), nullptr); }),
              missing);
    // Three repositories are enough: without the contractor repository the object is still built,
    // and its documents then come back with no bank accounts.
    EXPECT_NO_THROW(TBankStatementSettlement(Store.get(), Invoices.get(), Purchases.get()));

    // The company is the same and only the connection differs, so this refusal is about the
    // connection alone. A SQLite transaction belongs to one connection, and a payment written
    // through another one could not be rolled back together with the operation's mark.
    const auto other = Db.OpenAnother();
    TInvoiceRepository otherInvoices(other.get(), CompanyId);
    EXPECT_EQ(Raised<EArgumentError>(
                  [&] { TBankStatementSettlement(Store.get(), &otherInvoices, Purchases.get(), Contractors.get()); }),
              S("Rozliczanie wyciągu wymaga repozytoriów na tym samym połączeniu z bazą danych."));
}

TEST_F(BankSettlementTest, PartyHelpers)
{
    // Tax ids are compared by their digits, so the prefix and dashes of the first case do not
    // matter. Names count only when neither side has a tax id: the third case has equal names but
    // one id, and is not a match. Names are compared without outer spaces and letter case, two
    // blank names do not match, and "brak" holds no digits and so acts as no tax id.
    struct TCase {
        const char* TaxA;
        const char* NameA;
        const char* TaxB;
        const char* NameB;
        bool Same;
    } cases[] = {
        {"PL 526-025-09-95", "A", "5260250995", "B", true},
        {"5260250995", "", "7740001454", "", false},
        {"", "Hurtownia ", "5260250995", "Hurtownia", false},
        {"", " Hurtownia Elektronika", "", "hurtownia elektronika ", true},
        {"", "", "", "", false},
        {"brak", "Alfa", "", "Beta", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TBankStatementSettlement::IsSameParty(S(c.TaxA), S(c.NameA), S(c.TaxB), S(c.NameB)), c.Same)
            << c.TaxA << " / " << c.NameA;
    EXPECT_EQ(TBankStatementSettlement::TaxIdDigits(S("PL 526-025-09-95")), S("5260250995"));

    // The party is looked up by document kind and id together, and the result carries the number,
    // name and tax id as stored with the document.
    const int sale = Sale(QDate(2025, 3, 1), "100");
    const TBankDocumentParty party = Settlement->DocumentParty(bdkSale, sale);
    EXPECT_TRUE(party.Found);
    EXPECT_EQ(party.Number, Number(sale));
    EXPECT_EQ(party.Name, S("Hurtownia Elektronika Sp. z o.o."));
    EXPECT_EQ(party.TaxId, S("5260250995"));
    const TBankDocumentParty bought = Settlement->DocumentParty(bdkPurchase, Purchase("FZ/1"));
    EXPECT_TRUE(bought.Found);
    EXPECT_EQ(bought.Number, S("FZ/1"));
    EXPECT_EQ(bought.Name, S("Dostawca Sp. z o.o."));
    // An unknown id, a kind that is not an invoice and a zero id all answer with Found false
    // instead of raising, so callers have to test Found before using the other fields.
    EXPECT_FALSE(Settlement->DocumentParty(bdkSale, 999).Found);
    EXPECT_FALSE(Settlement->DocumentParty(bdkLedger, sale).Found);
    EXPECT_FALSE(Settlement->DocumentParty(bdkSale, 0).Found);
}

// ---- candidate documents and suggestions --------------------------------------------------------

TEST_F(BankSettlementTest, DocumentsAreOpenInvoicesWithTheirPartiesAccounts)
{
    // This is the tax id that the fixture's sales carry for their buyer, so the account saved
    // below is expected on the open sale.
    TContractor buyer = NipContractor("Hurtownia", "5260250995");
    Contractors->Save(buyer, {});
    TContractorBankAccount account = Account("61109010140000071219812874");
    Contractors->SaveBankAccount(buyer.Id, account, {});
    TContractor supplier = NipContractor("Dostawca", "7740001454");
    Contractors->Save(supplier, {});
    TContractorBankAccount supplierAccount = Account("34109010140000071219812875");
    Contractors->SaveBankAccount(supplier.Id, supplierAccount, {});

    const int open = Sale(QDate(2025, 3, 1), "600");
    Sale(QDate(2025, 3, 2), "0"); // paid: no candidate
    // The draft has a buyer and a line worth money, so being unissued is the only thing that keeps
    // it off the list.
    TInvoice draft = NewInvoice(CompanyId, ikVat, QDate(2025, 3, 3));
    draft.SaleDate = draft.IssueDate;
    draft.SetParty(ipkBuyer, Buyer());
    draft.Lines.append(SaleLine(1, "Usługa", 1, 100));
    Invoices->Save(draft, S("anna")); // a draft: no candidate
    // Two ways from a purchase to its supplier's accounts: the first has the contractor's id and a
    // blank tax id, the second has no contractor id and a tax id written with dashes. Both must
    // give the same accounts.
    const int byId = Purchase("FZ/1", supplier.Id, "");
    const int byTaxId = Purchase("FZ/2", 0, "774-000-14-54");

    const TBankDocuments documents = Settlement->Documents();
    ASSERT_EQ(documents.size(), 3);
    EXPECT_EQ(documents[0].Kind, bdkSale);
    EXPECT_EQ(documents[0].Id, open);
    EXPECT_EQ(documents[0].Outstanding, M("600"));
    // Accounts are held in normalized form, so the expected number goes through the same function
    // instead of being compared as it was typed.
    EXPECT_EQ(documents[0].Accounts, QStringList{NormalizeBankAccountNumber(account.AccountNumber)});
    const QStringList supplierAccounts{NormalizeBankAccountNumber(supplierAccount.AccountNumber)};
    // Purchases are found by kind and id, so the test does not depend on the order in which the
    // two are listed. Kind is part of the key because a sale and a purchase may share an id.
    EXPECT_EQ(documents[IndexOfBankDocument(documents, bdkPurchase, byId)].Accounts, supplierAccounts);
    EXPECT_EQ(documents[IndexOfBankDocument(documents, bdkPurchase, byTaxId)].Accounts, supplierAccounts);
    EXPECT_EQ(documents[IndexOfBankDocument(documents, bdkPurchase, byId)].Outstanding, M("1230"));

    // Without a contractor repository the documents are still listed, only with empty account
    // lists. Matching by account then has nothing to work with, but nothing fails.
    TBankStatementSettlement plain(Store.get(), Invoices.get(), Purchases.get());
    for (const TBankDocument& d : plain.Documents())
        EXPECT_TRUE(d.Accounts.isEmpty()) << d.Number.toStdString();
}

TEST_F(BankSettlementTest, SuggestGivesSettledAndSkippedOperationsNothing)
{
    // Three operations with the same amount and title, so only their state can explain a
    // difference in the matches.
    const int sale = Sale(QDate(2025, 3, 1), "600");
    const QString title = S("Zapłata za fakturę ") + Number(sale);
    const TStoredBankOperation open = Operation("600", title.toUtf8().constData());
    const TStoredBankOperation settled = Operation("600", title.toUtf8().constData());
    const TStoredBankOperation skipped = Operation("600", title.toUtf8().constData());
    // The mark is written straight to the store with no payment, which leaves the sale unpaid. It
    // therefore remains a candidate and is still document 0 for the open operation.
    Store->MarkSettled(settled.Id, bdkSale, sale, 0, S("x"), S("jan"), true);
    Store->MarkSkipped(skipped.Id, S("jan"), S("prywatna"));
    // The records are read again because the ones returned by Operation date from before the
    // marks. The answer runs parallel to this list: the match at position i belongs to the
    // operation at position i, and a closed operation keeps its place with level bmlNone.
    const TStoredBankOperations operations{Reload(open.Id), Reload(settled.Id), Reload(skipped.Id)};
    const QList<TBankMatch> matches = Settlement->Suggest(operations, Settlement->Documents());
    ASSERT_EQ(matches.size(), 3);
    EXPECT_NE(matches[0].Level, bmlNone);
    EXPECT_EQ(matches[0].DocumentIndex, 0);
    EXPECT_EQ(matches[1].Level, bmlNone);
    EXPECT_EQ(matches[2].Level, bmlNone);
    // No provider of collective ids has been set, so there was nobody to ask. That counts as no
    // error, and the matching goes on without it.
    EXPECT_TRUE(Settlement->CollectiveError().isEmpty());
    EXPECT_EQ(Settlement->CollectiveIds(), nullptr);
}

// ---- settling with one document -----------------------------------------------------------------

TEST_F(BankSettlementTest, SettleRegistersTheWholeAmountAndMarksTheOperation)
{
    const int sale = Sale(QDate(2025, 3, 1), "600");
    // The operation is larger than the 600 due. Settling with a single invoice registers the full
    // 950 and returns no note, while a collective settlement stops at what is due and reports the
    // surplus.
    const TStoredBankOperation op = Operation("950");
    const TBankDocument doc = Doc(bdkSale, sale);
    EXPECT_EQ(Settlement->Settle(op, doc, S("jan")), QString());
    EXPECT_EQ(BankPayments(sale), QStringList{S("950,00")});
    const TStoredBankOperation after = Reload(op.Id);
    EXPECT_EQ(after.State, bosSettled);
    EXPECT_EQ(after.DocumentKind, bdkSale);
    EXPECT_EQ(after.DocumentId, sale);
    EXPECT_EQ(after.DocumentText, doc.Describe());
    // A payment id together with Linked false means that the settlement created the payment
    // itself. Undo relies on this pair: it deletes such a payment, but leaves one that was only
    // linked.
    EXPECT_NE(after.PaymentId, 0);
    EXPECT_FALSE(after.Linked);
    // The payment takes its date from the operation, and its description is a fixed prefix
    // followed by the other party and the title.
    const TInvoiceReceivedPayment p = Invoices->GetPayments(sale).constLast();
    EXPECT_EQ(p.Id, after.PaymentId);
    EXPECT_EQ(p.Description, S("Wyciąg bankowy: Hurtownia Elektronika - Zapłata za fakturę"));
    EXPECT_EQ(p.PaymentDate, QDate(2025, 3, 15));
    EXPECT_EQ(p.Form, pfTransfer);

    // The window's record is stale: the operation is settled already.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Settle(after, doc, S("jan")); }),
              S("Operacja jest już rozliczona."));
    // The flag is set only on the record in memory, so the refusal is decided from the record
    // passed in. Money returned by a reversal must not be counted as a payment.
    TStoredBankOperation reversal = Operation("100");
    reversal.Operation.Reversal = true;
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Settle(reversal, doc, S("jan")); }),
              S("Storno nie jest zapłatą - pomiń operację."));
}

TEST_F(BankSettlementTest, SettleWithAPurchasePaysTheNegatedAmountByTitleForm)
{
    // The payment form is read from the title. Both "KARTĄ" and "karta" give a card payment, so
    // letter case and the inflected ending do not matter, and a title without the word gives a
    // transfer.
    struct TCase {
        const char* Title;
        TPaymentForm Form;
    } cases[] = {{"Płatność KARTĄ 1234", pfCard}, {"Przelew za FZ/1", pfTransfer}, {"karta", pfCard}};
    int number = 0;
    for (const TCase& c : cases) {
        // A new purchase for each case keeps the payment count at one and lets payments[0] be the
        // payment just written.
        const int purchase = Purchase(QStringLiteral("FZ/%1").arg(++number).toUtf8().constData());
        const TStoredBankOperation op = Operation("-250", c.Title);
        EXPECT_EQ(Settlement->Settle(op, Doc(bdkPurchase, purchase), S("jan")), QString());
        const TPurchasePayments payments = Purchases->GetPayments(purchase);
        ASSERT_EQ(payments.size(), 1) << c.Title;
        // An expense is stored with a negative amount while purchase payments are positive, so
        // -250 on the statement becomes a payment of 250.
        EXPECT_EQ(payments[0].Amount, M("250")) << c.Title;
        EXPECT_EQ(payments[0].PaymentForm, c.Form) << c.Title;
        EXPECT_EQ(Reload(op.Id).PaymentId, payments[0].Id);
        EXPECT_EQ(Reload(op.Id).DocumentKind, bdkPurchase);
    }
}

TEST_F(BankSettlementTest, SettleComparesCurrenciesWithBlankAsPln)
{
    const int sale = Sale(QDate(2025, 3, 1), "600");
    const TBankDocument doc = Doc(bdkSale, sale);
    // The amount would fit the invoice, so the currency is the only reason for the refusal. No
    // conversion is tried, and the empty payment list below shows that nothing was written first.
    const TStoredBankOperation euro = Operation("100", "Zapłata", "EUR");
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Settle(euro, doc, S("jan")); }),
              S("Waluta wyciągu (EUR) inna niż waluta faktury (PLN) - zarejestruj zapłatę w oknie faktury."));
    EXPECT_TRUE(BankPayments(sale).isEmpty());
    // A statement without a currency is treated as PLN, which equals the invoice's currency, so
    // the operation settles normally.
    const TStoredBankOperation blank = Operation("100", "Zapłata", "");
    EXPECT_NO_THROW(Settlement->Settle(blank, doc, S("jan")));
    EXPECT_EQ(BankPayments(sale), QStringList{S("100,00")});
}

// ---- settling a collective payment -------------------------------------------------------------

TEST_F(BankSettlementTest, CollectivePaysOldestFirst)
{
    struct TInvoiceCase {
        QDate Issued;
        const char* Due;
    };
    struct TCase {
        const char* Name;
        QList<TInvoiceCase> Invoices;
        QList<int> Indexes; // into the invoices above
        const char* Amount;
        QStringList Paid; // per invoice, "" for none
        int PartlyPaid;   // index of the invoice named as partly paid, -1 none
        const char* Answer;
        const char* TextStart;
        const char* TextSurplus;
    };
    const QDate march(2025, 3, 1), february(2025, 2, 1);
    // In the first case the February invoice takes 300 of 950, leaving 650, then the first March
    // invoice takes 600, and the last 50 goes to the third, which is named as partly paid. In the
    // second, 900 against 700 leaves 200 unsettled. In the third, the repeated index counts once:
    // 300 and 400 use up 700 exactly, while counting it twice would leave an invoice short.
    const QList<TCase> cases = {
        {"less than due", {{march, "600"}, {february, "300"}, {march, "400"}}, {0, 1, 2}, "950",
         {S("600,00"), S("300,00"), S("50,00")}, 2, nullptr, "3 faktury sprzedaży (identyfikator zbiorczy KSeF ", ""},
        {"surplus", {{march, "300"}, {march, "400"}}, {0, 1}, "900", {S("300,00"), S("400,00")}, -1,
         "Kwota większa niż suma należności (700,00 PLN) - faktury zapłacone w całości, nadwyżka 200,00 PLN została "
         "nierozliczona (zwrot, zaliczka na kolejną fakturę albo odsetki - do rozliczenia ręcznie).",
         "2 faktury sprzedaży (identyfikator zbiorczy KSeF ", ", nadwyżka 200,00 PLN nierozliczona: "},
        {"one invoice twice", {{march, "300"}, {march, "400"}}, {0, 0, 1}, "700", {S("300,00"), S("400,00")}, -1, "",
         "2 faktury sprzedaży", ""},
    };
    for (const TCase& c : cases) {
        QList<int> ids;
        for (const TInvoiceCase& i : c.Invoices)
            ids << Sale(i.Issued, i.Due);
        // The list holds only this case's invoices, in the order of creation, because the indexes
        // of the collective match are positions in this list and not invoice ids.
        TBankDocuments documents;
        for (const int id : ids)
            documents << Doc(bdkSale, id);
        QList<int> indexes;
        for (const int i : c.Indexes)
            indexes << i;
        const TStoredBankOperation op = Operation(c.Amount);
        const QString answer = Settlement->SettleCollective(op, documents, Collective(indexes), S("jan"));
        for (int i = 0; i < ids.size(); ++i)
            EXPECT_EQ(BankPayments(ids[i]), QStringList{c.Paid[i]}) << c.Name << " " << i;
        // The partly paid invoice's number is known only after it has been issued, so that message
        // is built here. The conditional also keeps the null Answer of the first case from being
        // passed to S.
        const QString expected = c.PartlyPaid >= 0
            ? Format(S("Kwota mniejsza niż suma należności - zapłacono kolejno od najstarszej faktury, %s częściowo."),
                     Number(ids[c.PartlyPaid]))
            : S(c.Answer);
        EXPECT_EQ(answer, expected) << c.Name << "\n" << answer.toStdString() << "\n" << expected.toStdString();
        const TStoredBankOperation after = Reload(op.Id);
        EXPECT_EQ(after.State, bosSettled) << c.Name;
        EXPECT_TRUE(after.DocumentText.startsWith(S(c.TextStart))) << after.DocumentText.toStdString();
        EXPECT_TRUE(after.DocumentText.contains(S(c.TextSurplus))) << after.DocumentText.toStdString();
        EXPECT_EQ(after.CollectiveId, S(kCollective));
        // There is one link per distinct invoice, so the expected count comes from a set of the
        // ids. Each link keeps the id of its own payment, which is what a later undo needs in
        // order to delete every one of them.
        const TBankOperationLinks links = Store->Links(op.Id);
        EXPECT_EQ(links.size(), QSet<int>(ids.begin(), ids.end()).size()) << c.Name;
        for (const TBankOperationLink& link : links)
            EXPECT_NE(link.PaymentId, 0) << c.Name;
    }
}

TEST_F(BankSettlementTest, CollectiveWithNothingDueWritesNothing)
{
    const int paid = Sale(QDate(2025, 3, 1), "0");
    // A paid sale is not among the candidates, so the record is filled in by hand and Outstanding
    // is left at its default.
    TBankDocument doc;
    doc.Kind = bdkSale;
    doc.Id = paid;
    doc.Number = Number(paid);
    doc.IssueDate = QDate(2025, 3, 1);
    const TStoredBankOperation op = Operation("100");
    // The count is taken before the attempt and compared afterwards, so rows that already exist
    // for the paid invoice do not disturb the check.
    const int before = PaymentRows();
    // The list names the same paid invoice twice. Once nothing is left to pay the settlement is
    // refused, instead of the operation being closed with no payment behind it.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleCollective(op, {doc, doc}, Collective({0, 1}), S("jan")); }),
              S("Faktury identyfikatora zbiorczego nie mają należności do zapłaty."));
    EXPECT_EQ(PaymentRows(), before);
    EXPECT_EQ(Reload(op.Id).State, bosOpen);

    // The refusals before anything is written.
    const TBankDocument purchase = Doc(bdkPurchase, Purchase("FZ/9"));
    // The operation is income and the document a purchase, so the directions disagree: income pays
    // sales and an expense pays purchases.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleCollective(op, {purchase}, Collective({0}), S("jan")); }),
              purchase.Describe()
                  + S(" nie pasuje do operacji - rozliczenie zbiorcze: wpływ - faktury sprzedaży, wydatek - faktury "
                      "zakupu."));
    // Index 3 in a list of one document is answered with a message asking for a refresh instead of
    // being read. This happens when the matches were made for a different list.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleCollective(op, {purchase}, Collective({3}), S("jan")); }),
              S("Faktura dopasowania zbiorczego spoza listy faktur - odśwież listę operacji."));
    // A default match carries no collective id, so it cannot be settled on this path even though a
    // document is at hand.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleCollective(op, {purchase}, TBankMatch{}, S("jan")); }),
              S("Operacja nie ma dopasowania po identyfikatorze zbiorczym KSeF."));
    // The amount is negative so that the direction suits the purchase and only the currency is
    // wrong. This message names the invoice, which the single settlement does not, because a group
    // has several.
    const TStoredBankOperation euro = Operation("-100", "Zapłata", "EUR");
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleCollective(euro, {purchase}, Collective({0}), S("jan")); }),
              S("Waluta wyciągu (EUR) inna niż waluta faktury FZ/9 (PLN) - zarejestruj zapłatę w oknie faktury."));
    EXPECT_EQ(PurchasePaymentRows(), 0);
}

TEST_F(BankSettlementTest, CollectiveExpensePaysPurchases)
{
    const TBankDocuments documents{Doc(bdkPurchase, Purchase("FZ/1")), Doc(bdkPurchase, Purchase("FZ/2"))};
    // Each purchase has 1230 due, so 1500 pays the first in full and leaves 270 for the second.
    // The card form read from the title applies to the payments of the whole group.
    const TStoredBankOperation op = Operation("-1500", "Płatność kartą");
    EXPECT_EQ(Settlement->SettleCollective(op, documents, Collective({0, 1}), S("jan")),
              S("Kwota mniejsza niż suma należności - zapłacono kolejno od najstarszej faktury, FZ/2 częściowo."));
    const TPurchasePayments second = Purchases->GetPayments(documents[1].Id);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].Amount, M("270"));
    EXPECT_EQ(second[0].PaymentForm, pfCard);
    EXPECT_TRUE(Reload(op.Id).DocumentText.startsWith(S("2 faktury zakupu (identyfikator zbiorczy KSeF ")));
}

// ---- every strong suggestion --------------------------------------------------------------------

TEST_F(BankSettlementTest, SettleStrongGoesOnAfterAFailure)
{
    const int first = Sale(QDate(2025, 3, 1), "100");
    const int third = Sale(QDate(2025, 3, 2), "300");
    TInvoice draft = NewInvoice(CompanyId, ikVat, QDate(2025, 3, 3));
    draft.SaleDate = draft.IssueDate;
    draft.SetParty(ipkBuyer, Buyer());
    draft.Lines.append(SaleLine(1, "Usługa", 1, 100));
    Invoices->Save(draft, S("anna"));
    // The draft is not offered as a candidate, so its record is written by hand. Its number is
    // chosen here because the error text is expected to begin with it.
    TBankDocument unissued;
    unissued.Kind = bdkSale;
    unissued.Id = draft.Id;
    unissued.Number = S("SZKIC/2");
    const TBankDocuments documents{Doc(bdkSale, first), unissued, Doc(bdkSale, third)};
    // Operations and matches are parallel lists: the match at position i settles the operation at
    // position i, and its DocumentIndex points into the documents.
    const TStoredBankOperations operations{Operation("100"), Operation("200"), Operation("300"), Operation("5")};
    QList<TBankMatch> matches;
    for (int i = 0; i < 3; ++i) {
        TBankMatch m;
        m.Level = bmlStrong;
        m.DocumentIndex = i;
        matches << m;
    }
    TBankMatch weak; // not strong: passed over
    weak.Level = bmlMedium;
    weak.DocumentIndex = 0;
    matches << weak;
    QString errors;
    // The return value counts only the operations that were settled. The refused second one adds
    // its document number and reason to errors, and the third is still processed.
    EXPECT_EQ(Settlement->SettleStrong(operations, documents, matches, S("jan"), errors), 2);
    EXPECT_TRUE(errors.startsWith(S("SZKIC/2: Zapłatę można zarejestrować tylko dla wystawionej faktury.")))
        << errors.toStdString();
    EXPECT_EQ(Reload(operations[0].Id).State, bosSettled);
    EXPECT_EQ(Reload(operations[1].Id).State, bosOpen);
    EXPECT_EQ(Reload(operations[2].Id).State, bosSettled);
    EXPECT_EQ(Reload(operations[3].Id).State, bosOpen);
    // Each operation has its own transaction. The failed one must have been closed, or the next
    // settlement would run inside it and could be lost with it.
    EXPECT_FALSE(Conn().InTransaction());
}

TEST_F(BankSettlementTest, SettleStrongLowersWhatACollectivePaymentLeaves)
{
    const int sale = Sale(QDate(2025, 3, 1), "500");
    const TBankDocuments documents{Doc(bdkSale, sale)};
    // Both operations point at the same invoice with 500 due. The first pays 300 and leaves 200,
    // so the second can pay only 200 and reports 100 as surplus. Without lowering the amount due
    // between them, the invoice would receive 600.
    const TStoredBankOperations operations{Operation("300"), Operation("300")};
    const QList<TBankMatch> matches{Collective({0}), Collective({0})};
    QString errors;
    EXPECT_EQ(Settlement->SettleStrong(operations, documents, matches, S("jan"), errors), 2);
    EXPECT_EQ(BankPayments(sale), (QStringList{S("300,00"), S("200,00")}));
    // The running amounts are kept apart from the caller's list, which still shows the 500 from
    // before. The caller has to load the documents again to see the new balances.
    EXPECT_EQ(documents[0].Outstanding, M("500")); // the caller's array stays
    // Notes of successful settlements are collected in errors as well, so a text there does not
    // mean that an operation failed. The returned count tells that.
    EXPECT_TRUE(errors.contains(S("nadwyżka 100,00 PLN"))) << errors.toStdString();
}

// ---- undoing ------------------------------------------------------------------------------------

TEST_F(BankSettlementTest, UndoDeletesOnlyWhatTheSettlementWrote)
{
    const int sale = Sale(QDate(2025, 3, 1), "600");
    const TBankDocument doc = Doc(bdkSale, sale);

    // Linked to a payment recorded in the invoice window: only reopened.
    TInvoiceReceivedPayment recorded;
    recorded.InvoiceId = sale;
    recorded.PaymentDate = QDate(2025, 3, 15);
    recorded.Amount = M("100");
    recorded.Form = pfTransfer;
    // Registering fills in recorded.Id, which the mark below needs.
    Invoices->RegisterPayment(recorded, S("anna"));
    const TStoredBankOperation linked = Operation("100");
    // The last argument marks the payment as linked, not created by the settlement, so undoing
    // reopens the operation and the number of payment rows stays the same.
    Store->MarkSettled(linked.Id, bdkSale, sale, recorded.Id, doc.Describe(), S("jan"), true);
    const int before = PaymentRows();
    EXPECT_EQ(Settlement->Undo(Reload(linked.Id)), QString());
    EXPECT_EQ(Reload(linked.Id).State, bosOpen);
    EXPECT_EQ(PaymentRows(), before);

    // Settled here, then the payment deleted in the invoice window.
    const TStoredBankOperation settled = Operation("200");
    Settlement->Settle(settled, doc, S("jan"));
    // The mark now holds the id of a payment that no longer exists. Undo has to accept this, or
    // the operation could never be reopened.
    Invoices->DeletePayment(Reload(settled.Id).PaymentId);
    EXPECT_EQ(Settlement->Undo(Reload(settled.Id)), QString());
    EXPECT_EQ(Reload(settled.Id).State, bosOpen);

    // Settled here: the payment goes with the mark.
    Settlement->Settle(Reload(settled.Id), doc, S("jan"));
    // The 100 recorded by hand is still stored but does not appear in this list, so the empty list
    // after the next undo speaks only of payments made from the statement.
    EXPECT_EQ(BankPayments(sale), QStringList{S("200,00")});
    Settlement->Undo(Reload(settled.Id));
    EXPECT_TRUE(BankPayments(sale).isEmpty());
    EXPECT_EQ(Reload(settled.Id).State, bosOpen);

    // A purchase payment, and an open operation needing nothing.
    const int purchase = Purchase("FZ/1");
    const TStoredBankOperation paid = Operation("-50");
    Settlement->Settle(paid, Doc(bdkPurchase, purchase), S("jan"));
    EXPECT_EQ(Purchases->GetPayments(purchase).size(), 1);
    Settlement->Undo(Reload(paid.Id));
    EXPECT_TRUE(Purchases->GetPayments(purchase).isEmpty());
    // Undoing an operation that is already open does nothing and returns no note, so a repeated
    // undo does no harm.
    EXPECT_EQ(Settlement->Undo(Reload(paid.Id)), QString());

    // Skipped: reopened.
    Store->MarkSkipped(paid.Id, S("jan"), S("prywatna"));
    Settlement->Undo(Reload(paid.Id));
    EXPECT_EQ(Reload(paid.Id).State, bosOpen);
}

TEST_F(BankSettlementTest, UndoOfACollectiveSettlementDeletesSurplusPaymentsToo)
{
    const int a = Sale(QDate(2025, 3, 1), "300");
    const int b = Sale(QDate(2025, 3, 2), "400");
    const int later = Sale(QDate(2025, 3, 10), "500");
    // The two invoices take 300 and 400 of the 900, which leaves the surplus of 200 that is
    // assigned below.
    const TStoredBankOperation op = Operation("900");
    Settlement->SettleCollective(op, {Doc(bdkSale, a), Doc(bdkSale, b)}, Collective({0, 1}), S("jan"));
    // The surplus counted towards a later invoice, as its own payment.
    TInvoiceReceivedPayment advance;
    advance.InvoiceId = later;
    advance.PaymentDate = QDate(2025, 3, 15);
    advance.Amount = M("200");
    advance.Form = pfTransfer;
    advance.Description = S("Wyciąg bankowy: nadwyżka");
    // The payment is registered before the link is built, because the link copies the id given to
    // it here.
    Invoices->RegisterPayment(advance, S("jan"));
    TBankOperationLink surplus;
    surplus.Kind = bdkSale;
    surplus.DocumentId = later;
    surplus.PaymentId = advance.Id;
    surplus.Amount = M("200");
    // This marks the link as a use of the surplus. It belongs to the same operation as the two
    // ordinary links, so undoing the operation removes its payment too.
    surplus.Surplus = bskInvoice;
    surplus.SurplusDate = QDate(2025, 3, 15);
    Store->AddSurplusLink(op.Id, surplus, S("rozliczone"), S("jan"));

    QList<int> notified;
    // The notice runs once for each sale whose payments changed, and its text becomes part of the
    // answer shown to the user.
    Settlement->SetOnSalePaymentsChanged([&](int id) {
        notified << id;
        return S("Ewidencja VAT (metoda kasowa) przeliczona.");
    });
    // The notice returned the same sentence three times, and the answer contains it once, so equal
    // notes are merged.
    EXPECT_EQ(Settlement->Undo(Reload(op.Id)), S("Ewidencja VAT (metoda kasowa) przeliczona."));
    // The later invoice is notified along with the two of the group, since its payment was deleted
    // as well. The order is that of the links, with the surplus last.
    EXPECT_EQ(notified, (QList<int>{a, b, later}));
    EXPECT_TRUE(BankPayments(a).isEmpty());
    EXPECT_TRUE(BankPayments(b).isEmpty());
    EXPECT_TRUE(BankPayments(later).isEmpty());
    EXPECT_EQ(Reload(op.Id).State, bosOpen);
    EXPECT_TRUE(Store->Links(op.Id).isEmpty());
}

TEST_F(BankSettlementTest, UndoOfLedgerAndZusNeedsTheirLinks)
{
    const TStoredBankOperation cost = Operation("-80");
    // Linked is false, so undoing would have to delete the ledger entry as well. This settlement
    // has been given no means to do that, so it refuses and leaves the mark, since reopening alone
    // would leave the entry without its operation.
    Store->MarkSettled(cost.Id, bdkLedger, 7, 7, S("KPiR"), S("jan"), false);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Undo(Reload(cost.Id)); }),
              S("Cofnięcie usuwa zapis KPiR - wymaga prawa zmian w KPiR."));
    EXPECT_EQ(Reload(cost.Id).State, bosSettled);
    const TStoredBankOperation zus = Operation("-1600");
    // The same rule holds for a ZUS payment, with its own message.
    Store->MarkSettled(zus.Id, bdkZus, 3, 9, S("ZUS"), S("jan"), false);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Undo(Reload(zus.Id)); }),
              S("Cofnięcie usuwa zapłatę ZUS - wymaga prawa zmian w deklaracjach ZUS."));
    EXPECT_EQ(Reload(zus.Id).State, bosSettled);
}

// ---- one transaction ----------------------------------------------------------------------------

TEST_F(BankSettlementTest, AFailedMarkLeavesNoPayment)
{
    const int sale = Sale(QDate(2025, 3, 1), "600");
    const int purchase = Purchase("FZ/1");
    const TBankDocument saleDoc = Doc(bdkSale, sale);
    const TBankDocument purchaseDoc = Doc(bdkPurchase, purchase);
    const TStoredBankOperation income = Operation("100");
    const TStoredBankOperation expense = Operation("-100");
    // The trigger rejects every update of the operations table, so storing the mark fails. The
    // mark holds the payment's id, so the payment has to be written first, and only a rollback can
    // remove it again.
    Conn().ExecDirect(S("CREATE TRIGGER blokada BEFORE UPDATE ON wyciag_operacja BEGIN "
                        "SELECT RAISE(ABORT, 'Zablokowane w teście'); END"));
    const int sales = PaymentRows();
    EXPECT_NE(Raised<Exception>([&] { Settlement->Settle(income, saleDoc, S("jan")); }), S("(nic)"));
    EXPECT_NE(Raised<Exception>([&] { Settlement->Settle(expense, purchaseDoc, S("jan")); }), S("(nic)"));
    // The collective path writes its payments and links in a transaction of its own, so it is
    // tried separately from the single one.
    EXPECT_NE(Raised<Exception>([&] { Settlement->SettleCollective(income, {saleDoc}, Collective({0}), S("jan")); }),
              S("(nic)"));
    EXPECT_EQ(PaymentRows(), sales);
    EXPECT_EQ(PurchasePaymentRows(), 0);
    // A transaction left open after a failure would hold the database and take in later writes, so
    // each failed call has to close its own.
    EXPECT_FALSE(Conn().InTransaction());

    // Undo likewise: the payment stays with the mark.
    Conn().ExecDirect(S("DROP TRIGGER blokada"));
    Settlement->Settle(income, saleDoc, S("jan"));
    Conn().ExecDirect(S("CREATE TRIGGER blokada BEFORE UPDATE ON wyciag_operacja BEGIN "
                        "SELECT RAISE(ABORT, 'Zablokowane w teście'); END"));
    EXPECT_NE(Raised<Exception>([&] { Settlement->Undo(Reload(income.Id)); }), S("(nic)"));
    EXPECT_EQ(BankPayments(sale), QStringList{S("100,00")});
    EXPECT_EQ(Reload(income.Id).State, bosSettled);
}

TEST_F(BankSettlementTest, ASecondConnectionCannotSettleASettledOperationAgain)
{
    const int sale = Sale(QDate(2025, 3, 1), "600");
    const TBankDocument doc = Doc(bdkSale, sale);
    const TStoredBankOperation op = Operation("100");

    const auto other = Db.OpenAnother();
    // All the repositories for the second settlement are built on the second connection, because
    // the constructor refuses a mixture.
    TBankStatementRepository otherStore(other.get(), CompanyId);
    TInvoiceRepository otherInvoices(other.get(), CompanyId);
    TPurchaseRepository otherPurchases(other.get(), CompanyId);
    TBankStatementSettlement otherSettlement(&otherStore, &otherInvoices, &otherPurchases);
    otherSettlement.Settle(op, doc, S("ewa"));

    // This window still shows the operation open.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Settle(op, doc, S("jan")); }),
              S("Operacja jest już rozliczona."));
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleCollective(op, {doc}, Collective({0}), S("jan")); }),
              S("Operacja jest już rozliczona."));
    EXPECT_EQ(BankPayments(sale), QStringList{S("100,00")});
}

TEST_F(BankSettlementTest, SalePaymentCheckAndNotice)
{
    const int sale = Sale(QDate(2025, 3, 1), "600");
    const TBankDocument doc = Doc(bdkSale, sale);
    const TStoredBankOperation op = Operation("100");
    QList<Money> checked;
    // The check receives the payment about to be written, and a text returned from it refuses the
    // settlement and becomes the error message.
    Settlement->SetSalePaymentCheck([&](const TInvoiceReceivedPayment& p) {
        checked << p.Amount;
        return S("Faktura z metodą kasową VAT - zapłaty z tego okresu nie można dodać ani usunąć. Okres zamknięty.");
    });
    const QString refusal =
        S("Faktura z metodą kasową VAT - zapłaty z tego okresu nie można dodać ani usunąć. Okres zamknięty.");
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Settle(op, doc, S("jan")); }), refusal);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleCollective(op, {doc}, Collective({0}), S("jan")); }),
              refusal);
    // Each path asked once, with the amount it meant to register: the collective one takes 100,
    // the smaller of the operation and the 600 due.
    EXPECT_EQ(checked, (QList<Money>{M("100"), M("100")}));
    EXPECT_TRUE(BankPayments(sale).isEmpty());
    EXPECT_EQ(Reload(op.Id).State, bosOpen);

    // A raising notice becomes the note; the settlement stays.
    Settlement->SetSalePaymentCheck({});
    // The return type is written out because a body that only throws would be deduced as void,
    // which does not fit a callback returning a text.
    Settlement->SetOnSalePaymentsChanged([](int) -> QString { throw EBankStatementRepositoryError(S("Rejestr VAT niedostępny.")); });
    // The notice comes after the payment and the mark are stored, so its exception cannot take
    // them back. Its message is returned as the note instead of being raised.
    EXPECT_EQ(Settlement->Settle(op, doc, S("jan")), S("Rejestr VAT niedostępny."));
    EXPECT_EQ(Reload(op.Id).State, bosSettled);
    EXPECT_EQ(BankPayments(sale), QStringList{S("100,00")});

    // Undo is refused by the check before anything is deleted.
    Settlement->SetSalePaymentCheck([](const TInvoiceReceivedPayment&) { return S("Okres zamknięty."); });
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Undo(Reload(op.Id)); }), S("Okres zamknięty."));
    EXPECT_EQ(BankPayments(sale), QStringList{S("100,00")});
    EXPECT_EQ(Reload(op.Id).State, bosSettled);
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

// A KSeF that cannot be asked: every question fails.
class TFailingCollectiveIds : public IKsefCollectiveIdProvider {
public:
    QString Generate(const QList<TKsefCollectiveInvoice>&) override { return {}; }
    // Failure is reported by an exception, which keeps it apart from an empty list of invoices.
    QStringList InvoicesOf(const QString&) override { throw EKsefCollectiveIdError(S("KSeF nie odpowiada.")); }
};

TEST_F(BankSettlementTest, CollectiveIdsStartANewLookupAndClearTheError)
{
    const auto failing = std::make_shared<TFailingCollectiveIds>();
    // Setting a provider only stores it and asks it nothing: this one raises on every lookup, yet
    // no exception and no error text follow.
    Settlement->SetCollectiveIds(failing);
    EXPECT_EQ(Settlement->CollectiveIds(), failing);
    // A second, separate object is used so that the pointer comparison proves the provider was
    // replaced and not kept.
    const auto another = std::make_shared<TFailingCollectiveIds>();
    Settlement->SetCollectiveIds(another);
    EXPECT_EQ(Settlement->CollectiveIds(), another);
    EXPECT_TRUE(Settlement->CollectiveError().isEmpty());
    // Null is accepted and removes the provider, which returns the settlement to its starting
    // state, with no collective lookup and no error.
    Settlement->SetCollectiveIds(nullptr);
    EXPECT_EQ(Settlement->CollectiveIds(), nullptr);
    EXPECT_TRUE(Settlement->CollectiveError().isEmpty());
}

} // namespace
} // namespace vendaro::test
