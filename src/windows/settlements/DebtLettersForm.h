#pragma once
// "Rejestr wezwań i not": the company's register of payment demands and
// interest notes, newest first; reprinting a stored printout as it was
// registered, and cancelling an entry after a question.
#include "finance/debts/DebtLetterRepository.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

namespace vendaro {

template <class TRecord>
class TGridBinding;

using TDebtLettersPrinterProc = std::function<void(const TPrintDocument& document)>;

class TfrmDebtLetters : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmDebtLetters(QWidget* owner = nullptr);
    ~TfrmDebtLetters() override;

    // Modal.
    static void Execute(TDebtLetterRepository* repository, const QString& user);

    // Raises EArgumentNilError without a register.
    void Initialize(TDebtLetterRepository* repository, const QString& user);
    void LoadList();
    int FocusedIndex() const;
    bool Reprint(int index);
    bool CancelDocument(int index);

    const TDebtLetterRecords& Records() const { return FRecords; }
    TAppGridView* View() const { return FView; }

    TDebtLettersPrinterProc Printer;
    std::function<bool(const QString& question)> Confirm;

private:
    bool IsRecord(int index) const { return index >= 0 && index < FRecords.size(); }

    TDebtLetterRepository* FRepository = nullptr;
    QString FUser;
    TDebtLetterRecords FRecords;
    TAppGridView* FView = nullptr;
    std::unique_ptr<TGridBinding<TDebtLetterRecord>> FColumns;
};

} // namespace vendaro
