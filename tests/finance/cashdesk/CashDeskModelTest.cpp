/*
 * Checks the rules of the cash desk model on objects in memory: validation of desks and documents,
 * categories and codes, amounts, invoice settlements, report periods and access rights. Validate
 * returns the message to show the user, or an empty text when the object is accepted. The
 * validation tables start from a valid object, change it through a lambda and compare the message
 * literally. A case should therefore break one rule only, or another message may come first.
 */
#include "finance/cashdesk/CashDesk.h"
#include "finance/cashdesk/CashNumberPattern.h"

#include <gtest/gtest.h>
#include <functional>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// A valid desk in PLN that opens on 2025-01-01. The id is set by hand so that documents made for
// it can be told apart from those of another desk.
TCashDesk Desk()
{
    TCashDesk desk = TCashDesk::New(1, QDate(2025, 1, 1));
    desk.Id = 5;
    return desk;
}

// Gives a document that passes validation when kind and category fit together. It is built from
// its own Desk() and later checked against another one, which works because both carry id 5.
TCashDocument Document(TCashDocumentKind kind, TCashCategory category, const char* amount = "100")
{
    TCashDocument d = TCashDocument::New(Desk(), kind, QDate(2025, 3, 5));
    d.Category = category;
    d.Amount = M(amount);
    d.ContractorName = S("Jan Kowalski");
    return d;
}

} // namespace

TEST(CashDeskModel, EmptyCurrencyCountsAsPln)
{
    TCashDesk desk = Desk();
    // Blanks count as no currency. The desk still validates, and new documents receive PLN and not
    // the blank text.
    desk.CurrencyCode = S("  ");
    EXPECT_EQ(desk.Currency(), S("PLN"));
    EXPECT_FALSE(desk.IsForeignCurrency());
    EXPECT_EQ(desk.Describe(), S("KG - Kasa główna"));
    EXPECT_EQ(TCashDocument::New(desk, cdkReceipt, QDate(2025, 1, 2)).CurrencyCode, S("PLN"));
    EXPECT_EQ(desk.Validate(), QString());

    desk.Symbol = S("KE");
    desk.Name = S("Kasa walutowa");
    // The code is entered in lower case and shown in upper case. A foreign currency is added to
    // the description, while PLN is left out.
    desk.CurrencyCode = S("eur");
    EXPECT_EQ(desk.Describe(), S("KE - Kasa walutowa (EUR)"));
    // Without a symbol the dash that would follow it is dropped too.
    desk.Symbol.clear();
    EXPECT_EQ(desk.Describe(), S("Kasa walutowa (EUR)"));
}

TEST(CashDeskModel, DeskRules)
{
    struct TCase {
        const char* Name;
        std::function<void(TCashDesk&)> Change;
        const char* Message;
    };
    // The lengths sit just past the limits: 61 characters against 60, 11 against 10, 513 against
    // 512. The opening day and the balance are tested on both sides, for example 999999999999.00
    // passes and one grosz more does not. The KP and KW patterns are compared after trimming and
    // without regard to letter case.
    const std::vector<TCase> cases{
        {"valid", [](TCashDesk&) {}, ""},
        {"no name", [](TCashDesk& d) { d.Name = S("  "); }, "Podaj nazwę kasy."},
        {"long name", [](TCashDesk& d) { d.Name = QString(61, u'a'); }, "Nazwa kasy może mieć najwyżej 60 znaków."},
        {"no symbol", [](TCashDesk& d) { d.Symbol.clear(); },
         "Podaj symbol kasy (np. KG) - symbol trafia do numerów dowodów KP i KW."},
        {"long symbol", [](TCashDesk& d) { d.Symbol = S("ABCDEFGHIJK"); },
         "Symbol kasy może mieć najwyżej 10 znaków."},
        {"polish symbol", [](TCashDesk& d) { d.Symbol = S("KŁ"); },
         "Symbol kasy może zawierać tylko litery bez polskich znaków, cyfry, „-” i „_”."},
        {"currency", [](TCashDesk& d) { d.CurrencyCode = S("EURO"); }, "Kod waluty kasy ma trzy litery (np. PLN, EUR)."},
        {"KP pattern", [](TCashDesk& d) { d.ReceiptPattern = S("KP/{NR}"); },
         "Wzorzec numeru KP: brak roku {RRRR} albo {RR} - numeracja zaczyna się od nowa w każdym roku."},
        {"KW pattern", [](TCashDesk& d) { d.PaymentPattern.clear(); },
         "Wzorzec numeru KW: podaj wzorzec numeru (np. KP/{SYMBOL}/{NR}/{RRRR})."},
        {"report pattern yearly even on a monthly desk",
         [](TCashDesk& d) {
             // The KP and KW patterns are changed together with the period so that they raise no
             // complaint of their own, and the message left is the one for {DD} in the report
             // pattern.
             d.NumberingPeriod = cnpMonth;
             d.ReceiptPattern = S("KP/{NR}/{MM}/{RRRR}");
             d.PaymentPattern = S("KW/{NR}/{MM}/{RRRR}");
             d.ReportPattern = S("RK/{NR}/{DD}/{RRRR}");
         },
         "Wzorzec numeru raportu kasowego: nieznany znacznik w nawiasach klamrowych (dozwolone: {NR}, {MM}, {RRRR}, "
         "{RR}, {SYMBOL})."},
        {"patterns equal but for case", [](TCashDesk& d) { d.PaymentPattern = S(" kp/{SYMBOL}/{NR}/{RRRR}"); },
         "Wzorce numerów KP i KW muszą się różnić (np. KP/... i KW/...)."},
        {"no opening day", [](TCashDesk& d) { d.OpeningDate = QDate(); }, "Podaj dzień rozpoczęcia ewidencji kasy."},
        {"opening 2099-12-31", [](TCashDesk& d) { d.OpeningDate = QDate(2099, 12, 31); }, ""},
        {"opening 2100-01-01", [](TCashDesk& d) { d.OpeningDate = QDate(2100, 1, 1); },
         "Dzień rozpoczęcia ewidencji kasy jest za późny."},
        {"negative balance", [](TCashDesk& d) { d.OpeningBalance = M("-0.01"); },
         "Stan początkowy kasy nie może być ujemny."},
        {"largest balance", [](TCashDesk& d) { d.OpeningBalance = M("999999999999.00"); }, ""},
        {"one grosz more", [](TCashDesk& d) { d.OpeningBalance = M("999999999999.01"); },
         "Stan początkowy kasy jest za duży."},
        {"long notes", [](TCashDesk& d) { d.Notes = QString(513, u'x'); }, "Uwagi do kasy mogą mieć najwyżej 512 znaków."},
    };
    for (const TCase& c : cases) {
        // A fresh desk for each case keeps one change from leaking into the next.
        TCashDesk desk = Desk();
        c.Change(desk);
        EXPECT_EQ(desk.Validate(), S(c.Message)) << c.Name;
    }
}

TEST(CashDeskModel, DocumentRules)
{
    struct TCase {
        const char* Name;
        std::function<void(TCashDocument&)> Change;
        const char* Message;
    };
    // The earliest date allowed is the opening day of the desk, so 2024-12-31 misses it by one
    // day. A blank payer counts as missing.
    const std::vector<TCase> cases{
        {"valid KP", [](TCashDocument&) {}, ""},
        {"other desk", [](TCashDocument& d) { d.DeskId = 6; }, "Dowód należy do innej kasy."},
        {"no date", [](TCashDocument& d) { d.Date = QDate(); }, "Podaj datę dowodu."},
        {"too late", [](TCashDocument& d) { d.Date = QDate(2100, 1, 1); }, "Data dowodu jest za późna."},
        {"before opening", [](TCashDocument& d) { d.Date = QDate(2024, 12, 31); },
         "Data dowodu jest wcześniejsza niż dzień rozpoczęcia ewidencji kasy."},
        {"zero amount", [](TCashDocument& d) { d.Amount = Money(); },
         "Podaj kwotę dowodu większą od zera (zwrot - dowód przeciwnego rodzaju: KW dla odbiorcy, KP od dostawcy)."},
        {"huge amount", [](TCashDocument& d) { d.Amount = M("999999999999.01"); }, "Kwota dowodu jest za duża."},
        {"currency", [](TCashDocument& d) { d.CurrencyCode = S("EUR"); },
         "Waluta dowodu (EUR) musi być walutą kasy (PLN)."},
        {"negative rate", [](TCashDocument& d) { d.ExchangeRate = -1; }, "Kurs waluty nie może być ujemny."},
        {"KP of other costs", [](TCashDocument& d) { d.Category = ccOtherCosts; },
         "Kategoria „Wydatek bez faktury” nie dotyczy dowodu KP."},
        {"KP without payer", [](TCashDocument& d) { d.ContractorName = S(" "); },
         "Podaj wpłacającego (kontrahenta albo osobę)."},
        {"KW own transfer without receiver",
         [](TCashDocument& d) {
             // Money moved between the firm's own places needs no named receiver, so an empty name
             // passes.
             d.Kind = cdkPayment;
             d.Category = ccOwnTransfer;
             d.ContractorName.clear();
         },
         ""},
        {"KW employee without receiver",
         [](TCashDocument& d) {
             // The same empty name is refused here: the category decides whether a receiver is
             // needed.
             d.Kind = cdkPayment;
             d.Category = ccEmployee;
             d.ContractorName.clear();
         },
         "Podaj odbierającego (kontrahenta albo osobę)."},
        {"long party", [](TCashDocument& d) { d.ContractorName = QString(257, u'a'); },
         "Nazwa wpłacającego / odbierającego może mieć najwyżej 256 znaków."},
        {"long title", [](TCashDocument& d) { d.Title = QString(257, u'a'); }, "Tytuł może mieć najwyżej 256 znaków."},
        {"long notes", [](TCashDocument& d) { d.Notes = QString(513, u'a'); }, "Uwagi mogą mieć najwyżej 512 znaków."},
        {"settlement on own transfer",
         [](TCashDocument& d) {
             d.Category = ccOwnTransfer;
             // The invoice entry is valid in itself; it is the category that does not allow
             // settlements.
             d.Settlements.append(TCashSettlement::New(cskSale, 1, S("FV 1"), M("10")));
         },
         "Kategoria „Bank lub inna kasa” nie rozlicza faktur - usuń rozliczenia albo wybierz kategorię należności lub "
         "zobowiązania."},
        {"receivable with a purchase",
         [](TCashDocument& d) { d.Settlements.append(TCashSettlement::New(cskPurchase, 1, S("FZ 1"), M("10"))); },
         "Kategoria „Należność od odbiorcy” rozlicza tylko: faktura sprzedaży."},
        {"no invoice", [](TCashDocument& d) { d.Settlements.append(TCashSettlement::New(cskSale, 0, S("FV 1"), M("10"))); },
         "Rozliczenie bez wskazanej faktury."},
        {"zero settlement",
         [](TCashDocument& d) { d.Settlements.append(TCashSettlement::New(cskSale, 1, S("FV 1"), Money())); },
         "Kwota rozliczenia faktury FV 1 musi być większa od zera."},
        {"twice",
         [](TCashDocument& d) {
             // Together the two entries make 20 of 100, well within the amount, so the repeated
             // invoice is the sole reason for refusal.
             d.Settlements.append(TCashSettlement::New(cskSale, 1, S("FV 1"), M("10")));
             d.Settlements.append(TCashSettlement::New(cskSale, 1, S("FV 1"), M("10")));
         },
         "Faktura FV 1 jest rozliczona w dowodzie dwa razy."},
        {"settlements equal to the amount",
         [](TCashDocument& d) {
             // 60 + 40 = 100 uses up the whole amount, which is still allowed.
             d.Settlements.append(TCashSettlement::New(cskSale, 1, S("FV 1"), M("60")));
             d.Settlements.append(TCashSettlement::New(cskSale, 2, S("FV 2"), M("40")));
         },
         ""},
        {"one grosz more",
         [](TCashDocument& d) {
             // 60 + 40.01 = 100.01 exceeds the amount of 100 by one grosz.
             d.Settlements.append(TCashSettlement::New(cskSale, 1, S("FV 1"), M("60")));
             d.Settlements.append(TCashSettlement::New(cskSale, 2, S("FV 2"), M("40.01")));
         },
         "Rozliczenia faktur (100,01 PLN) przekraczają kwotę dowodu (100,00 PLN)."},
    };
    for (const TCase& c : cases) {
        // A receipt for 100 from a customer, valid as it stands. The lambdas may still change its
        // kind and category.
        TCashDocument document = Document(cdkReceipt, ccReceivable);
        c.Change(document);
        EXPECT_EQ(document.Validate(Desk()), S(c.Message)) << c.Name;
    }
}

TEST(CashDeskModel, CategoriesAndCodes)
{
    struct TCase {
        const char* Text;
        bool Known;
        TCashCategory Category;
    };
    for (const TCase& c : std::vector<TCase>{{" naleznosc ", true, ccReceivable},
                                             {"pozostale_koszty", true, ccOtherCosts},
                                             {"WPLYW", false, ccReceivable},
                                             {"", false, ccReceivable}}) {
        // Starts from a category that no case expects, so the test shows that an unknown code sets
        // ccReceivable and does not leave the variable alone. Known codes are matched after
        // trimming and in either letter case.
        TCashCategory category = ccPartner;
        EXPECT_EQ(CashCategoryOfCode(S(c.Text), category), c.Known) << c.Text;
        EXPECT_EQ(category, c.Category) << c.Text;
    }
    EXPECT_FALSE(CashCategoriesFor(cdkReceipt).contains(ccOtherCosts));
    // The order counts as well as the content: the first and last entries of the lists are pinned.
    EXPECT_EQ(CashCategoriesFor(cdkPayment).first(), ccPayable);
    EXPECT_EQ(CashCategoriesFor(cdkPayment).last(), ccOtherCosts);
    EXPECT_EQ(CashCategoriesFor(cdkReceipt).last(), ccOtherRevenue);
    EXPECT_EQ(CashCategoriesFor(cdkReceipt).size(), 9);
    // Starts from the purchase kind to show that a category without settlements still writes the
    // result, falling back to cskSale.
    TCashSettlementKind kind = cskPurchase;
    EXPECT_FALSE(CashCategorySettles(ccSalaries, kind));
    EXPECT_EQ(kind, cskSale);
    EXPECT_TRUE(CashCategorySettles(ccPayable, kind));
    EXPECT_EQ(kind, cskPurchase);

    // Stored codes read tolerantly.
    EXPECT_EQ(CashDocumentKindOfCode(7), cdkReceipt);
    // Values outside the known range do not raise an error but fall back to a default: kind 7
    // reads as a receipt and period 0 as a month.
    EXPECT_EQ(CashReportPeriodOfCode(0), crpMonth);
    EXPECT_EQ(CashReportPeriodOfCode(2), crpWeek);
    EXPECT_EQ(CashReportStateOfCode(2), crsClosed);
    EXPECT_EQ(CashSettlementKindCode(cskPurchase), 2);
    EXPECT_EQ(CashNumberingPeriodCaption(cnpMonth), S("miesięczna"));
}

TEST(CashDeskModel, MoneyHelpers)
{
    // Halves are rounded away from zero, for negative amounts too. 1.005 is the telling case: as a
    // double it lies slightly below that value, so simply rounding the stored number would give
    // 1.00 and not 1.01.
    EXPECT_EQ(RoundCashAmount(2.345), M("2.35"));
    EXPECT_EQ(RoundCashAmount(-2.345), M("-2.35"));
    EXPECT_EQ(RoundCashAmount(1.005), M("1.01"));
    EXPECT_EQ(CashAmountText(M("1234.5"), S("PLN")), S("1 234,50 PLN"));
    // Without a currency code the text ends after the digits.
    EXPECT_EQ(CashAmountText(M("-0.5"), QString()), S("-0,50"));

    TCashDesk desk = Desk();
    desk.CurrencyCode = S("EUR");
    TCashDocument d = TCashDocument::New(desk, cdkReceipt, QDate(2025, 3, 5));
    d.Amount = M("100");
    EXPECT_EQ(d.AmountPln(), Money()); // no rate
    d.ExchangeRate = 4.2875;
    EXPECT_EQ(d.AmountPln(), M("428.75"));
    d.Amount = M("0.01");
    d.ExchangeRate = 0.5; // 0.005 exactly: half away from zero
    EXPECT_EQ(d.AmountPln(), M("0.01"));
    d.Amount = M("33.33");
    d.ExchangeRate = 4.31235; // 143.7306255
    EXPECT_EQ(d.AmountPln(), M("143.73"));
    // The sign comes from the kind and the amount stays in the currency of the desk, whatever the
    // exchange rate: 33.33 for a receipt, -33.33 for a payment.
    EXPECT_EQ(d.SignedAmount(), M("33.33"));
    d.Kind = cdkPayment;
    EXPECT_EQ(d.SignedAmount(), M("-33.33"));
    // With no number yet, the caption is the short name of the kind alone.
    EXPECT_EQ(d.Caption(), S("KW"));
    d.Number = S(" KW/KG/7/2025 ");
    EXPECT_EQ(d.Caption(), S("KW KW/KG/7/2025"));
}

TEST(CashDeskModel, SettlementLists)
{
    // The second entry has no invoice number. It is skipped in the list of numbers but still
    // counts in the total: 10 + 5 + 1.5 = 16.5.
    TCashSettlements s{TCashSettlement::New(cskSale, 1, S(" FV 1 "), M("10")),
                       TCashSettlement::New(cskSale, 2, S(""), M("5")),
                       TCashSettlement::New(cskSale, 3, S("FV 3"), M("1.5"))};
    EXPECT_EQ(CashSettlementNumbers(s), S("FV 1, FV 3"));
    EXPECT_EQ(CashSettlementsTotal(s), M("16.5"));
    EXPECT_EQ(CashSettlementIndex(s, cskSale, 3), 2);
    // An entry is found by kind and invoice id together, since sales and purchases may use the
    // same id.
    EXPECT_EQ(CashSettlementIndex(s, cskPurchase, 3), -1);
    // Caught by hand because the message is checked too. Three entries have the indexes 0 to 2, so
    // 3 is the first one out of range, and the removal that follows still finds all three.
    try {
        RemoveCashSettlement(s, 3);
        ADD_FAILURE() << "index 3 removed";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), S("Indeks 3 poza zakresem tablicy (0..2)."));
    }
    RemoveCashSettlement(s, 0);
    EXPECT_EQ(s.size(), 2);
}

TEST(CashDeskModel, ReportPeriodEnd)
{
    struct TCase {
        TCashReportPeriod Period;
        QDate Day;
        QDate End;
    };
    // A week ends on Sunday. Wednesday 2025-03-12 gives the 16th, that Sunday gives itself, and
    // Monday the 17th gives the 23rd. February 2024 ends on the 29th because of the leap year.
    for (const TCase& c : std::vector<TCase>{{crpDay, QDate(2025, 3, 12), QDate(2025, 3, 12)},
                                             {crpWeek, QDate(2025, 3, 12), QDate(2025, 3, 16)},
                                             {crpWeek, QDate(2025, 3, 16), QDate(2025, 3, 16)},
                                             {crpWeek, QDate(2025, 3, 17), QDate(2025, 3, 23)},
                                             {crpMonth, QDate(2024, 2, 10), QDate(2024, 2, 29)},
                                             {crpMonth, QDate(2025, 12, 31), QDate(2025, 12, 31)}})
        EXPECT_EQ(CashReportPeriodEnd(c.Period, c.Day), c.End) << c.Day.toString(Qt::ISODate).toStdString();
}

TEST(CashDeskModel, Access)
{
    TUser user;
    user.Login = S("anna");
    user.FullName = S("Anna Nowak");
    // A user without granted rights may do nothing here; the rights are added step by step below.
    TCashDeskAccess access = TCashDeskAccess::ForUser(user);
    EXPECT_EQ(access.UserName, user.DisplayName());
    EXPECT_FALSE(access.CanAdd() || access.CanEdit() || access.CanDelete() || access.CanPrint() || access.CanReopen());
    access.Permissions = TUserPermissions{upView, upAdd, upPrint};
    EXPECT_TRUE(access.CanAdd() && access.CanPrint());
    EXPECT_FALSE(access.CanEdit() || access.CanReopen());
    // No separate right exists in this check for reopening: the right to delete brings it along.
    access.Permissions.Include(upDelete);
    EXPECT_TRUE(access.CanDelete() && access.CanReopen());
    // Being an administrator is enough to reopen, but deleting still needs its own right.
    access.Permissions = {};
    access.IsAdmin = true;
    EXPECT_TRUE(access.CanReopen());
    EXPECT_FALSE(access.CanDelete());
}

} // namespace vendaro::test
