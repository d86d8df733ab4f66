/*
 * Shows the outcome of a monthly check in a grid with a summary line, and can repeat or print it.
 * The constructor sets up the columns and buttons without touching any data; Initialize then
 * stores the connection, company and period and starts the first Run. Run keeps its outcome in
 * FResult, which feeds the grid, the summary, the status line and the printout, so these describe
 * the same check.
 */
#include "windows/ksef/KsefReconciliationForm.h"

#include "base/Format.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "ui/grid/GridBinding.h"

#include <QLabel>
#include <QTableView>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Uzgodnienie z KSeF");

QString GroupedNip(const QString& nip)
{
    // Collects the digits, so separators in the stored value do not matter: "111 222 33 44" and
    // "1112223344" both give "111-222-33-44". Anything without exactly ten digits comes back
    // unchanged.
    QString d;
    for (const QChar c : nip)
        if (c.isDigit())
            d += c;
    if (d.size() != 10)
        return nip;
    return d.mid(0, 3) + u'-' + d.mid(3, 3) + u'-' + d.mid(6, 2) + u'-' + d.mid(8, 2);
}

} // namespace

TfrmKsefReconciliation::TfrmKsefReconciliation(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setWindowTitle(kTitle);
    FSummary = AddLabel("lblSummary", Body(), QString());
    FSummary->setWordWrap(true);
    FView = AddGrid("grdIssues", Body(), 400);
    GridPrepareView(FView);
    TAppGridTable::Find(FView)->SetGroupByBoxVisible(false);
    using TItem = TKsefReconciliationIssue;
    // Kept as a member because Run fills the grid through the same binding later.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Waga"), gvtString, 80,
                [](const TItem& i) { return KsefIssueSeverityCaption(KsefIssueSeverity(i.Kind)); });
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 170, [](const TItem& i) { return KsefIssueKindCaption(i.Kind); });
    columns.Add(QStringLiteral("Dokument"), &TItem::Document, 120);
    columns.Add(QStringLiteral("Kontrahent"), &TItem::Counterparty, 170);
    columns.Add(QStringLiteral("Numer KSeF"), &TItem::KsefNumber, 240);
    // Amounts only where the issue compares them.
    columns.Add(QStringLiteral("W programie"), gvtCurrency, 90, [](const TItem& i) {
        return i.HasAmounts ? QVariant::fromValue(i.ProgramAmount) : QVariant();
    }).Format = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("W KSeF"), gvtCurrency, 90, [](const TItem& i) {
        return i.HasAmounts ? QVariant::fromValue(i.KsefAmount) : QVariant();
    }).Format = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Opis"), &TItem::Message, 420);
    columns.CreateColumns(FView);
    AddFooterButton("btnRun", QStringLiteral("Sprawdź ponownie"), aiRefresh, [this] { Run(); });
    AddFooterButton("btnPrint", QStringLiteral("Drukuj"), aiPrint, [this] { Print(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, [this] { close(); });
    // Set here so that a caller can replace it after construction; an empty Printer makes Print do
    // nothing.
    Printer = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    resize(1200, 560);
}

void TfrmKsefReconciliation::Execute(TDbConnection* connection, const TCompany& company, int year, int month,
                                     bool cashMethod)
{
    TfrmKsefReconciliation form;
    form.Initialize(connection, company, year, month, cashMethod);
    RunModal(form);
}

void TfrmKsefReconciliation::Initialize(TDbConnection* connection, const TCompany& company, int year, int month,
                                        bool cashMethod)
{
    FConnection = connection;
    FCompany = company;
    FYear = year;
    FMonth = month;
    FCashMethod = cashMethod;
    // The month is padded to two digits: month 3 of 2026 gives "03.2026".
    setWindowTitle(Format(QStringLiteral("Uzgodnienie z KSeF - %.2d.%d"), month, year));
    SetTitle(windowTitle(), Format(QStringLiteral("%s (NIP %s)"), company.ShortName, GroupedNip(company.Nip)));
    // Last, because Run reads the fields assigned above.
    Run();
}

void TfrmKsefReconciliation::Run()
{
    // A new object for each run, so a repeated check starts afresh with the same company and
    // period.
    TKsefReconciliation reconciliation(FConnection, FCompany.Id);
    FResult = reconciliation.Check(FYear, FMonth, FCashMethod);
    FColumns->FillList(FView, FResult.Issues);
    QString text = FResult.Summary();
    // The download time goes to the label only; the status line gets the bare summary.
    if (FResult.SyncedTo.isValid())
        text += Format(QStringLiteral(" Faktury z KSeF pobrano do %s."),
                       FResult.SyncedTo.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    FSummary->setText(text);
    SetStatus(FResult.Summary(), FResult.HasErrors());
}

void TfrmKsefReconciliation::Print()
{
    try {
        // Prints the outcome of the last Run without checking again.
        if (Printer)
            Printer(FResult.ToPrintDocument(FCompany.ShortName));
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
    }
}

// Defined here, where TGridBinding is a complete type, as the unique_ptr needs it to delete
// FColumns.
TfrmKsefReconciliation::~TfrmKsefReconciliation() = default;

} // namespace vendaro
