#include "windows/ksef/KsefReconciliationForm.h"

#include "base/Format.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"

#include <QLabel>
#include <QTableView>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Uzgodnienie z KSeF");

QString GroupedNip(const QString& nip)
{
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
    GridAddColumn(FView, QStringLiteral("Waga"), gvtString, 80, false);
    GridAddColumn(FView, QStringLiteral("Rodzaj"), gvtString, 170, false);
    GridAddColumn(FView, QStringLiteral("Dokument"), gvtString, 120, false);
    GridAddColumn(FView, QStringLiteral("Kontrahent"), gvtString, 170, false);
    GridAddColumn(FView, QStringLiteral("Numer KSeF"), gvtString, 240, false);
    GridSetColumnFormat(GridAddColumn(FView, QStringLiteral("W programie"), gvtCurrency, 90, false), QStringLiteral(",0.00"));
    GridSetColumnFormat(GridAddColumn(FView, QStringLiteral("W KSeF"), gvtCurrency, 90, false), QStringLiteral(",0.00"));
    GridAddColumn(FView, QStringLiteral("Opis"), gvtString, 420, false);
    AddFooterButton("btnRun", QStringLiteral("Sprawdź ponownie"), aiRefresh, [this] { Run(); });
    AddFooterButton("btnPrint", QStringLiteral("Drukuj"), aiPrint, [this] { Print(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, [this] { close(); });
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
    setWindowTitle(Format(QStringLiteral("Uzgodnienie z KSeF - %.2d.%d"), month, year));
    SetTitle(windowTitle(), Format(QStringLiteral("%s (NIP %s)"), company.ShortName, GroupedNip(company.Nip)));
    Run();
}

void TfrmKsefReconciliation::Run()
{
    TKsefReconciliation reconciliation(FConnection, FCompany.Id);
    FResult = reconciliation.Check(FYear, FMonth, FCashMethod);
    TAppGridTable* table = TAppGridTable::Find(FView);
    table->BeginUpdate();
    table->SetRecordCount(int(FResult.Issues.size()));
    for (int row = 0; row < FResult.Issues.size(); ++row) {
        const TKsefReconciliationIssue& i = FResult.Issues[row];
        table->SetValue(row, 0, KsefIssueSeverityCaption(KsefIssueSeverity(i.Kind)));
        table->SetValue(row, 1, KsefIssueKindCaption(i.Kind));
        table->SetValue(row, 2, i.Document);
        table->SetValue(row, 3, i.Counterparty);
        table->SetValue(row, 4, i.KsefNumber);
        table->SetValue(row, 5, i.HasAmounts ? QVariant::fromValue(i.ProgramAmount) : QVariant());
        table->SetValue(row, 6, i.HasAmounts ? QVariant::fromValue(i.KsefAmount) : QVariant());
        table->SetValue(row, 7, i.Message);
    }
    table->EndUpdate();
    QString text = FResult.Summary();
    if (FResult.SyncedTo.isValid())
        text += Format(QStringLiteral(" Faktury z KSeF pobrano do %s."),
                       FResult.SyncedTo.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    FSummary->setText(text);
    SetStatus(FResult.Summary(), FResult.HasErrors());
}

void TfrmKsefReconciliation::Print()
{
    try {
        if (Printer)
            Printer(FResult.ToPrintDocument(FCompany.ShortName));
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
    }
}

} // namespace vendaro
