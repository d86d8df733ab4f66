#pragma once
// The editor of one bank file layout: its general settings and its three
// templates, with the mnemonic catalogue, the modifier help, a check that puts
// the caret at the error and a preview of the file over sample data or over
// the transfers chosen in the transfers list. A built-in layout only shows.
#include "finance/transfers/TransferFileFormat.h"
#include "ui/framework/AppCodeForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace vendaro {

class TTransferService;

class TfrmTransferFormat : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmTransferFormat(QWidget* owner = nullptr);
    ~TfrmTransferFormat() override;

    // Shows the editor modally; true when the format was saved, which then
    // comes back as stored (with its id).
    static bool Execute(TTransferService* service, TTransferFileFormat& format, bool readOnly, int companyId,
                        const QList<int>& ids, QWidget* owner = nullptr);

    void Initialize(TTransferService* service, const TTransferFileFormat& format, bool readOnly, int companyId,
                    const QList<int>& ids);
    // The format as edited, normalised; trailing line breaks of the templates dropped.
    TTransferFileFormat GetFormat() const;
    // Makes one of the three templates the target of "Wstaw"; other controls are ignored.
    void SetActiveTemplate(QWidget* control);
    bool SelectedMnemonic(TTransferMnemonic& mnemonic) const;
    bool InsertMnemonic(const QString& name);
    bool Check();
    bool Preview();
    bool Save();
    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    const TTransferFileFormat& FileFormat() const { return FFormat; }
    bool ReadOnly() const { return FReadOnly; }
    QPlainTextEdit* ActiveTemplate() const { return FActiveTemplate; }
    const TTransferMnemonics& Mnemonics() const { return FMnemonics; }

    QLineEdit* NameEdit() const { return edName; }
    QLineEdit* DescriptionEdit() const { return edDescription; }
    QComboBox* EncodingCombo() const { return cbEncoding; }
    QComboBox* LineBreakCombo() const { return cbLineBreak; }
    QLineEdit* ExtensionEdit() const { return edExtension; }
    QCheckBox* ActiveCheck() const { return chkActive; }
    QPlainTextEdit* HeaderMemo() const { return memHeader; }
    QPlainTextEdit* LineMemo() const { return memLine; }
    QPlainTextEdit* FooterMemo() const { return memFooter; }
    QPlainTextEdit* PreviewMemo() const { return memPreview; }
    QTableView* MnemonicView() const { return FMnemonicView; }
    QTableView* ModifierView() const { return FModifierView; }
    QPushButton* CheckButton() const { return btnCheck; }
    QPushButton* PreviewButton() const { return btnPreview; }
    QPushButton* InsertButton() const { return btnInsert; }
    QPushButton* SaveButton() const { return btnSave; }
    QPushButton* CancelButton() const { return btnCancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    // Shows the validation message and moves the caret to the place it names.
    void LocateError(const QString& message);
    void InsertFocusedMnemonic();

    TTransferService* FService = nullptr;
    TTransferFileFormat FFormat;
    bool FReadOnly = false;
    int FCompanyId = 0;
    QList<int> FIds;
    TTransferMnemonics FMnemonics;
    QPlainTextEdit* FActiveTemplate = nullptr;

    QLineEdit* edName = nullptr;
    QLineEdit* edDescription = nullptr;
    QComboBox* cbEncoding = nullptr;
    QComboBox* cbLineBreak = nullptr;
    QLineEdit* edExtension = nullptr;
    QCheckBox* chkActive = nullptr;
    QPlainTextEdit* memHeader = nullptr;
    QPlainTextEdit* memLine = nullptr;
    QPlainTextEdit* memFooter = nullptr;
    QPlainTextEdit* memPreview = nullptr;
    QTableView* FMnemonicView = nullptr;
    QTableView* FModifierView = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace vendaro
