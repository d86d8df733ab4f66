/*
 * Holds the state behind a window that checks one company's month: Initialize stores the inputs,
 * Run turns them into FResult, and Print and Outcome use that result until the next Run replaces
 * it.
 */
#pragma once
// The window "Uzgodnienie z KSeF": the month's issues between KSeF, the
// program and the VAT register, checked again and printed on demand.
#include "ksef/inbox/KsefReconciliation.h"
#include "masterdata/company/Company.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QLabel;
class QTableView;

namespace vendaro {

template <class TRecord>
class TGridBinding;

class TDbConnection;

class TfrmKsefReconciliation : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmKsefReconciliation(QWidget* owner = nullptr);
    ~TfrmKsefReconciliation() override;

    static void Execute(TDbConnection* connection, const TCompany& company, int year, int month, bool cashMethod);
    void Initialize(TDbConnection* connection, const TCompany& company, int year, int month, bool cashMethod);
    void Run();
    void Print();

    const TKsefReconciliationResult& Outcome() const { return FResult; }
    QTableView* View() const { return FView; }
    QLabel* SummaryLabel() const { return FSummary; }
    // Called by Print with the document made from the last result.
    std::function<void(const TPrintDocument&)> Printer;

private:
    // Not owned; each Run uses it again, so it must stay valid while the window can be used.
    TDbConnection* FConnection = nullptr;
    // A copy, so the caller's company record need not outlive the window.
    TCompany FCompany;
    int FYear = 0;
    int FMonth = 0;
    bool FCashMethod = false;
    TKsefReconciliationResult FResult;
    std::unique_ptr<TGridBinding<TKsefReconciliationIssue>> FColumns;
    QLabel* FSummary = nullptr;
    QTableView* FView = nullptr;
};

} // namespace vendaro
