#pragma once
// The "Deklaracja VAT" window opened while a JPK_VAT file with a declaration
// part is created: the computed declaration of the month or quarter, and what
// the register cannot give — the cash-register relief, the refund with its
// term, the part offset against future liabilities, the marks P_63 .. P_67 and
// the reason of a correction. It writes nothing: the completed request goes
// back to the file creation.
#include "core/print/PrintDocument.h"
#include "tax/jpkvat/JpkVat.h"
#include "ui/framework/AppCodeForm.h"

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vendaro {

// Receives the preview instead of the print preview window (tests, callers
// that print on their own).
using TJpkVatPrinter = std::function<void(const TPrintDocument& document)>;

class TfrmJpkVatDeclaration : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmJpkVatDeclaration(QWidget* owner = nullptr);

    // Shows the window modally; true with the completed request in `request`.
    static bool Execute(TJpkVatRequest& request, QWidget* owner = nullptr);

    void Initialize(const TJpkVatRequest& request);
    bool ReadRequest(TJpkVatRequest& request);
    void UpdateSummary();
    bool Preview();
    bool Accept();
    // Whole złoty: blanks between digit groups allowed, not negative.
    static bool TryParseWhole(const QString& text, qint64& value);

    const TJpkVatRequest& Request() const { return FRequest; }
    TJpkVatPrinter Printer;

    QLabel* SummaryLabel() const { return lblSummary; }
    QLineEdit* ReliefEdit() const { return edRelief; }
    QLineEdit* RefundEdit() const { return edRefund; }
    QComboBox* RefundTermCombo() const { return cbRefundTerm; }
    QLineEdit* OffsetEdit() const { return edOffset; }
    QLineEdit* OffsetObligationEdit() const { return edOffsetObligation; }
    QLineEdit* ReasonEdit() const { return edReason; }
    TAppGroup* CorrectionGroup() const { return grpCorrection; }
    QCheckBox* FlagBox(TJpkVatDeclarationFlag flag) const { return FFlagBoxes[std::size_t(flag)]; }

protected:
    void ThemeChanged() override;

private:
    void BuildSettlement(TAppGroup* column);
    void BuildMarks(TAppGroup* column);
    void BuildFooter();
    void FieldChanged();
    bool ReadWhole(QLineEdit* edit, const QString& name, qint64& value);

    TJpkVatRequest FRequest;
    bool FLoading = false;
    QLabel* lblSummary = nullptr;
    QLineEdit* edRelief = nullptr;
    QLineEdit* edRefund = nullptr;
    QComboBox* cbRefundTerm = nullptr;
    QLineEdit* edOffset = nullptr;
    QLineEdit* edOffsetObligation = nullptr;
    QLineEdit* edReason = nullptr;
    TAppGroup* grpCorrection = nullptr;
    std::array<QCheckBox*, JpkVatDeclarationFlagCount> FFlagBoxes{};
};

} // namespace vendaro
