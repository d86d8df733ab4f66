/*
 * Edits the two footer texts a company adds to its invoices and shows a third, fixed text as a
 * label. The constructor builds the controls, attaches the length limit and then loads the stored
 * settings, so the limit also applies to loaded text. Settings reads the memos back and Save
 * writes them through the repository. The window closes with mrOk only after a successful save.
 */
#include "windows/sales/InvoiceFooterForm.h"

#include "core/Logger.h"
#include "sales/invoices/InvoiceXml.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// Applies to each memo separately and counts QString units, so a character outside the basic
// Unicode plane takes two.
constexpr int MaxFooterLength = 3500;

// A memo that takes no more than `limit` characters as the user types or pastes.
void LimitMemo(QPlainTextEdit* memo, int limit)
{
    // The memo is also the context object, so the connection ends with it.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, limit] {
        const QString text = memo->toPlainText();
        if (text.size() <= limit)
            return;
        QTextCursor cursor = memo->textCursor();
        // setPlainText moves the cursor to the start, so its place is noted first and put back
        // afterwards. Pasting 600 characters at the end of 3000 gives 3600: the text is cut to
        // 3500 and the cursor goes from 3600 to 3500. After a paste in the middle it is the tail
        // of the text that is lost.
        const int position = std::min(cursor.position(), limit);
        // This fires textChanged again, but the nested call finds the text within the limit and
        // returns.
        memo->setPlainText(text.left(limit));
        cursor = memo->textCursor();
        cursor.setPosition(position);
        memo->setTextCursor(cursor);
    });
}

} // namespace

TfrmInvoiceFooter::TfrmInvoiceFooter(QWidget* owner, TInvoiceRepository* repository, const TCompany& company,
                                     bool canEdit)
    : TAppCodeForm(owner, QStringLiteral("Stopka faktury"), company.ShortName), FRepository(repository),
      FCompany(company), FCanEdit(canEdit)
{
    // Has to come before FooterSettings is called through the pointer further down.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Stopka faktur wymaga repozytorium faktur."));
    setObjectName(QStringLiteral("frmInvoiceFooter"));
    resize(640, 420);
    TAppGroup* texts = AddGroup("grpCompanyTexts", Body(), QStringLiteral("Teksty firmy"));
    FText1 = AddMemo("memText1", texts, QStringLiteral("Tekst 1:"), 70);
    FText2 = AddMemo("memText2", texts, QStringLiteral("Tekst 2:"), 70);
    LimitMemo(FText1, MaxFooterLength);
    LimitMemo(FText2, MaxFooterLength);
    AddLabel("lblTextsInfo", texts,
             QStringLiteral("Np. podziękowanie, kapitał zakładowy, zasady reklamacji. Teksty trafiają do faktur "
                            "wystawianych po zapisie (plik KSeF i wydruk) - faktury wystawione wcześniej się nie "
                            "zmieniają."),
             true);
    TAppGroup* program = AddGroup("grpProgramText", Body(),
                                  QStringLiteral("Tekst 3 - informacja o programie (dodawana do każdej faktury)"));
    FAttribution = AddLabel("lblProgramText", program, ProgramAttributionText(), true);

    FSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FClose = AddFooterButton("btnClose", canEdit ? QStringLiteral("Anuluj") : QStringLiteral("Zamknij"), aiCancel,
                             nullptr, mrCancel);

    const TInvoiceFooterSettings settings = FRepository->FooterSettings();
    FText1->setPlainText(settings.Text1);
    FText2->setPlainText(settings.Text2);
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget* control : {static_cast<QWidget*>(FText1), static_cast<QWidget*>(FText2),
                             static_cast<QWidget*>(FSave)})
        SetControlEnabled(control, canEdit);
}

bool TfrmInvoiceFooter::Execute(TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                                QWidget* owner)
{
    TfrmInvoiceFooter form(owner ? owner : AppMainWindow(), repository, company, canEdit);
    // True means saved, since mrOk is set only after Save has succeeded.
    return RunModal(form) == mrOk;
}

TInvoiceFooterSettings TfrmInvoiceFooter::Settings() const
{
    TInvoiceFooterSettings settings;
    // Outer white space is dropped, so a memo holding only blanks is saved as an empty text.
    settings.Text1 = FText1->toPlainText().trimmed();
    settings.Text2 = FText2->toPlainText().trimmed();
    return settings;
}

bool TfrmInvoiceFooter::Save()
{
    // Holds the read-only rule for direct callers too, not just through the disabled button.
    if (!FCanEdit)
        return false;
    try {
        FRepository->SaveFooterSettings(Settings());
        LogInfoFmt(QStringLiteral("Zapisano stopkę faktur firmy %s."), FCompany.ShortName);
        return true;
    } catch (const std::exception& e) {
        // The error goes to the status line and the false result keeps the window open, so the
        // typed texts are not lost and the user can try again.
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

} // namespace vendaro
