#pragma once
// "Niezakończone dokumenty": the working copies of the current user in the
// current company, of every document type, left unfinished when the program
// closed or the connection was lost. The window knows no document type: the
// caller says how to open a draft, how to discard it and how to name its type.
#include "core/drafts/DocumentDefinition.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>
#include <vector>

class QPushButton;

namespace vendaro {

class TDbConnection;
template <class TRecord>
class TGridBinding;

// Opens the draft (typically its document's editor); false when drafts of that type cannot be opened.
using TPendingDraftOpenFunc = std::function<bool(const TDocumentDraftInfo& draft)>;
// Discards the working copy.
using TPendingDraftDiscardProc = std::function<void(const TDocumentDraftInfo& draft)>;
// The text shown for a document type code.
using TPendingDraftTypeNameFunc = std::function<QString(const QString& documentType)>;

class TfrmPendingDrafts : public TAppCodeForm {
    Q_OBJECT
public:
    static bool HasPending(TDbConnection* connection, const TDocumentDraftOwner& owner);
    static void Execute(TDbConnection* connection, const TDocumentDraftOwner& owner, TPendingDraftOpenFunc onOpen,
                        TPendingDraftDiscardProc onDiscard, TPendingDraftTypeNameFunc onTypeName);

    TfrmPendingDrafts(QWidget* owner, TDbConnection* connection, const TDocumentDraftOwner& draftOwner);
    ~TfrmPendingDrafts() override;

    void LoadDrafts(int selectId);
    bool OpenDraft(int index);
    bool DiscardDraft(int index);
    // Asks, then discards the focused draft.
    bool DiscardClick();
    int SelectedIndex() const;

    const std::vector<TDocumentDraftInfo>& Drafts() const { return FDrafts; }
    TAppGridView* View() const { return FView; }
    QPushButton* OpenButton() const { return FOpenButton; }
    QPushButton* DiscardButton() const { return FDiscardButton; }
    void SetOnOpen(TPendingDraftOpenFunc f) { FOnOpen = std::move(f); UpdateButtons(); }
    void SetOnDiscard(TPendingDraftDiscardProc f) { FOnDiscard = std::move(f); UpdateButtons(); }
    void SetOnTypeName(TPendingDraftTypeNameFunc f) { FOnTypeName = std::move(f); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString TypeName(const QString& code) const;
    void UpdateButtons();

    TDbConnection* FConnection;
    TDocumentDraftOwner FDraftOwner;
    std::vector<TDocumentDraftInfo> FDrafts;
    std::unique_ptr<TGridBinding<TDocumentDraftInfo>> FColumns;
    TAppGridView* FView = nullptr;
    QPushButton* FOpenButton = nullptr;
    QPushButton* FDiscardButton = nullptr;
    TPendingDraftOpenFunc FOnOpen;
    TPendingDraftDiscardProc FOnDiscard;
    TPendingDraftTypeNameFunc FOnTypeName;
};

} // namespace vendaro
