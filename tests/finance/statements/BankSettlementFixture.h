/*
 * Gives settlement tests a temporary database in which documents and bank operations can be made
 * in one call each. SetUp stops the clock, adds the company, creates the schema of each repository
 * and then hands all four repositories to the settlement object. Sale and Purchase save documents
 * and return their ids, while Operation and ImportOne send an operation through the real import
 * and read back the stored row. After a settlement, Doc, Reload, BankPayments and the row counters
 * read the database again, so a test sees what was written and not what it holds in memory.
 */
#pragma once
// The settlement of bank operations over a real SQLite file with the real
// invoice, purchase, contractor and statement repositories: the company, its
// invoices and purchases, and operations imported one statement each.
#include "base/Clock.h"
#include "base/Format.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSettlement.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "base/PolishText.h"
#include "platform/db/DbConnection.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace vendaro {
// Texts in failures as text, not as arrays of characters.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
} // namespace vendaro

namespace vendaro::test {
inline const char* const kCollective = "5260250995-20250301-ABCDEF1234-5A";

// The contractor is built in memory and has no row until the test saves it through Contractors.
// The short name is the bare name, and the full name adds the company form.
inline TContractor NipContractor(const char* name, const char* nip)
{
    TContractor c;
    c.InitNew();
    c.ShortName = S(name);
    c.Name = S(name) + S(" sp. z o.o.");
    c.TaxId = S(nip);
    c.Address.Line1 = S("ul. Polna 1");
    c.Address.Line2 = S("00-001 Warszawa");
    return c;
}

inline TContractorBankAccount Account(const char* number)
{
    TContractorBankAccount a;
    a.AccountNumber = S(number);
    a.Currency = S("PLN");
    return a;
}

class BankSettlementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed day lies after the purchase date of 4 March and the booking date of 15 March
        // used below, so these documents and operations are in the past whenever the tests run.
        Clock::SetFixed(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
        // The company comes first because each repository is constructed with its id.
        CompanyId = AddCompany(Conn(), "Firma testowa", "5261040828");
        Store = std::make_unique<TBankStatementRepository>(&Conn(), CompanyId);
        Store->CreateSchema();
        Invoices = std::make_unique<TInvoiceRepository>(&Conn(), CompanyId);
        Invoices->CreateSchema();
        // Sale issues invoices without adding a number series of its own, so the default ones must
        // exist by then.
        Invoices->EnsureDefaultSeries();
        Purchases = std::make_unique<TPurchaseRepository>(&Conn(), CompanyId);
        Purchases->CreateSchema();
        Contractors = std::make_unique<TContractorRepository>(Conn(), CompanyId);
        Contractors->CreateSchema();
        // Settlement receives bare pointers and the fixture keeps ownership, so all four
        // repositories must be created before this line and outlive the object.
        Settlement = std::make_unique<TBankStatementSettlement>(Store.get(), Invoices.get(), Purchases.get(),
                                                                Contractors.get());
    }
    // The fixed time is global to the process and would carry over into later tests without this
    // reset.
    void TearDown() override { Clock::Reset(); }

    TDbConnection& Conn() { return Db.Connection(); }

    // An issued invoice of 1 230,00 with everything above `due` paid at issue day.
    int Sale(const QDate& issued, const char* due, const char* buyerNip = "5260250995",
             const char* buyerName = "Hurtownia Elektronika Sp. z o.o.")
    {
        TInvoice inv = NewInvoice(CompanyId, ikVat, issued);
        inv.SaleDate = issued;
        TInvoiceParty buyer = Buyer(buyerName, buyerNip);
        // Passing an empty buyerNip makes a buyer without a tax id, whose id type has to say so
        // too.
        if (buyer.TaxId.isEmpty())
            buyer.TaxIdType = tiNone; // a private person
        inv.SetParty(ipkBuyer, buyer);
        inv.Lines.append(SaleLine(1, "Usługa serwisowa", 1, 1000));
        inv.PaymentForm = pfCash;
        // Save has to run before Issue, which finds the invoice by the id held in inv.
        Invoices->Save(inv, S("anna"));
        Invoices->Issue(inv.Id, S("anna"));
        // The invoice totals 1 230,00, so a due of "230" registers a payment of 1 000,00 and a due
        // of "1230" gives zero and registers none. The payment gets no description, which is how
        // BankPayments tells it from payments made by a settlement.
        const Money prepaid = M("1230") - M(due);
        if (prepaid > Money()) {
            TInvoiceReceivedPayment p;
            p.InvoiceId = inv.Id;
            p.PaymentDate = issued;
            p.Amount = prepaid;
            p.Form = pfTransfer;
            Invoices->RegisterPayment(p, S("anna"));
        }
        return inv.Id;
    }
    int Purchase(const char* number, int contractorId = 0, const char* nip = "7740001454")
    {
        TPurchaseInvoice inv = NewPurchaseInvoice(CompanyId, QDate(2025, 3, 4));
        inv.Number = S(number);
        inv.SupplierName = S("Dostawca Sp. z o.o.");
        inv.SupplierTaxId = S(nip);
        inv.ContractorId = contractorId;
        // Net 1 000 and VAT 230 give the same gross of 1 230 as a Sale, so one bank amount can fit
        // either kind of document.
        inv.Amounts = {NewPurchaseAmount(S("23"), M("1000"), M("230"), false)};
        Purchases->Save(inv, S("anna"));
        return inv.Id;
    }
    // An operation imported on its own statement, as the store gives it back.
    TStoredBankOperation Operation(const char* amount, const char* title = "Zapłata za fakturę",
                                   const char* currency = "PLN")
    {
        TBankOperation o;
        o.Amount = M(amount);
        o.BookingDate = QDate(2025, 3, 15);
        o.ValueDate = o.BookingDate;
        o.Title = S(title);
        o.CounterpartyName = S("Hurtownia Elektronika");
        return ImportOne(o, currency);
    }
    // The operation on a statement of its own; its key is made here.
    TStoredBankOperation ImportOne(TBankOperation o, const char* currency = "PLN")
    {
        ++FStatements;
        // The key is the SHA-256 of the statement counter, so two operations with equal amounts,
        // dates and titles still differ and the import does not drop the second as a duplicate.
        o.Key = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(FStatements), QCryptographicHash::Sha256).toHex());
        TBankStatement s;
        s.Number = QString::number(FStatements) + S("/2025");
        s.Reference = S("REF-") + s.Number;
        s.Account = S("61109010140000071219812874");
        s.CurrencyCode = S(currency);
        s.Operations = {o};
        Store->Import({s}, S("/tmp/wyciag.sta"), S("jan"));
        // Each call imports a single new operation, so the highest id is the row just written.
        return Reload(Text(Conn(), S("SELECT MAX(id) FROM wyciag_operacja")).toInt());
    }
    TStoredBankOperation Reload(int id)
    {
        TStoredBankOperation op;
        EXPECT_TRUE(Store->FindById(id, op));
        return op;
    }
    TBankDocument Doc(TBankDocumentKind kind, int id)
    {
        const TBankDocuments all = Settlement->Documents();
        // The document list is read anew on each call and so reflects settlements made since the
        // last one. A missing document fails the expectation and gives an empty record instead of
        // an index of -1 into the list.
        const int index = IndexOfBankDocument(all, kind, id);
        EXPECT_GE(index, 0);
        return index >= 0 ? all.at(index) : TBankDocument{};
    }
    QString Number(int invoiceId)
    {
        TInvoice inv;
        EXPECT_TRUE(Invoices->FindById(invoiceId, inv));
        return inv.Number;
    }
    // The received payments of the invoice not recorded at issue, "amount" each.
    QStringList BankPayments(int invoiceId)
    {
        QStringList out;
        for (const TInvoiceReceivedPayment& p : Invoices->GetPayments(invoiceId)) {
            // Matching is by the start of the description, the same words with which
            // TStoredBankOperation::Description begins.
            if (p.Description.startsWith(S("Wyciąg bankowy")))
                out << FormatAmountPl(p.Amount);
        }
        return out;
    }
    int PaymentRows() { return Text(Conn(), S("SELECT COUNT(*) FROM faktura_wplata")).toInt(); }
    int PurchasePaymentRows() { return Text(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_zaplata")).toInt(); }
    TBankMatch Collective(const QList<int>& indexes)
    {
        TBankMatch m;
        m.Level = bmlStrong;
        m.CollectiveId = S(kCollective);
        m.DocumentIndexes = indexes;
        // The first document also stands as the single match, and -1 marks a match without
        // documents.
        m.DocumentIndex = indexes.isEmpty() ? -1 : indexes.first();
        return m;
    }

    TTempDatabase Db;
    int CompanyId = 0;
    int FStatements = 0;
    // Members are destroyed in reverse order: Settlement goes first, then the repositories it
    // points to, and Db with the connection last. Keep that order when adding members.
    std::unique_ptr<TBankStatementRepository> Store;
    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> Purchases;
    std::unique_ptr<TContractorRepository> Contractors;
    std::unique_ptr<TBankStatementSettlement> Settlement;
};

} // namespace vendaro::test
