// The main window's "Zestawienie roku": the sections the user may see, and
// the window over a reader made afresh for every year loaded.
#include "base/Clock.h"
#include "ledger/yearsummary/YearSummaryReader.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/ledger/LedgerArea.h"
#include "windows/ledger/YearSummaryForm.h"

namespace vendaro {

// Works out the sections from the rights of the logged-in user; the result is empty when nobody is
// logged in or the user's Id is 0. Turnover needs both rights: with INVOICES but not PURCHASES the
// section is left out. The ledger section also needs the Ledger flag of the books mode.
TYearSummarySections YearSummaryAccess(TMainHost& host)
{
    TYearSummarySections sections;
    if (!host.IsLoggedIn())
        return sections;
    const TUser& user = host.CurrentUser();
    if (user.Id == 0)
        return sections;
    if (user.CanView(QStringLiteral("INVOICES")) && user.CanView(QStringLiteral("PURCHASES")))
        sections.Add(yssTurnover);
    if (user.CanView(QStringLiteral("LEDGER")) && host.BooksMode().Ledger)
        sections.Add(yssLedger);
    if (user.CanView(QStringLiteral("JPK_VAT")))
        sections.Add(yssVat);
    if (user.CanView(QStringLiteral("SETTLEMENTS")))
        sections.Add(yssSettlements);
    return sections;
}

TMainCommand MakeYearSummaryCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("YearSummary"));
    command.Title = QStringLiteral("Zestawienie roku");
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Obroty, KPiR, podatek VAT i rozrachunki w kolejnych miesiącach roku z "
                                  "podsumowaniami kwartałów i całego okresu");
    command.WindowKey = QStringLiteral("YEAR_SUMMARY");
    command.BringOpenWindowFirst = true;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - zestawienie dotyczy wybranej firmy.");
    // Uses the same test as Preconditions and CreateWindow, so a change in YearSummaryAccess
    // reaches all three.
    command.Condition = [](TMainHost& host) { return !YearSummaryAccess(host).IsEmpty(); };
    command.Preconditions = [](TMainCommandContext& context) {
        if (!YearSummaryAccess(context.Host).IsEmpty())
            return true;
        ShowInfo(QStringLiteral("Brak uprawnień do danych zestawienia (faktury sprzedaży i zakupu, KPiR, ewidencja VAT, "
                                "należności i zobowiązania)."),
                 QStringLiteral("Zestawienie roku"));
        return false;
    };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TDbConnection* connection = context.Host.Connection();
        if (!connection)
            return nullptr;
        // What the user may see is decided at the click.
        const TYearSummarySections sections = YearSummaryAccess(context.Host);
        // The load function outlives this call and runs again for each year chosen, so it captures
        // company and sections by value. The connection is captured as a bare pointer and must
        // stay valid as long as the window can load.
        const TCompany company = context.Host.CurrentCompany();
        auto form = std::make_unique<TfrmYearSummary>(nullptr, company, [connection, company, sections](int year) {
            TYearSummaryReader reader(connection, company);
            return reader.Summary(year, sections, Clock::Today());
        });
        // The constructor loads nothing, so the first year is read here, before the window is
        // handed over. After release() the caller owns the form.
        form->LoadYear(Clock::Today().year());
        return form.release();
    };
    return command;
}

} // namespace vendaro
