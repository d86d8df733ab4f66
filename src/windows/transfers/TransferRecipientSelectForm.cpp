/*
 * Lets the user pick one transfer recipient from a list the caller hands in. Execute copies the
 * list into the form, runs it modally and passes the choice back. Typing in the search field goes
 * through SetFilter, which rebuilds FVisible and fills the grid from it, so a record index of the
 * grid is also an index into FVisible. Button, double click and the grid's events meet in Choose,
 * which closes the window once SelectFocused has stored a recipient.
 */
#include "windows/transfers/TransferRecipientSelectForm.h"

#include "base/PolishText.h"
#include "base/Format.h"
#include "masterdata/whitelist/WhiteList.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "windows/transfers/CompanyAccountForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace vendaro {

namespace {


const QString kTitle = QStringLiteral("Wybór odbiorcy przelewu");

QString AddressText(const TTransferRecipient& recipient)
{
    // Joining leaves a stray comma when one part is empty: "" and "Warszawa" give ", Warszawa",
    // and the loops below cut it to "Warszawa". With both parts empty start reaches end and the
    // result is empty.
    QString text = (recipient.Address1 + QStringLiteral(", ") + recipient.Address2).trimmed();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u',' || text[start] == u' '))
        ++start;
    while (end > start && (text[end - 1] == u',' || text[end - 1] == u' '))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString TransferRecipientSearchKey(const QString& text)
{
    // "Łódź-Bud 2" becomes "LODZBUD2". The same step takes the separators out of a typed NIP or
    // account number, so an account pasted in groups of digits still matches.
    QString key = RemovePolishDiacritics(text).toUpper();
    key.remove(u' ');
    key.remove(u'-');
    return key;
}

TfrmTransferRecipientSelect::TfrmTransferRecipientSelect(QWidget* owner)
    : TAppCodeForm(owner, kTitle, QStringLiteral("Kontrahenci z polskim rachunkiem bankowym"))
{
    setObjectName(QStringLiteral("frmTransferRecipientSelect"));
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(860, 480);

    TAppGroup* group = AddGroup("grpRecipients", Body(), QStringLiteral("Kontrahenci"));
    edSearch = AddText("edSearch", group, QStringLiteral("Szukaj:"), 100, 280);
    edSearch->setToolTip(QStringLiteral("Nazwa, NIP lub numer rachunku kontrahenta"));
    connect(edSearch, &QLineEdit::textChanged, this, [this](const QString& text) { SetFilter(text); });
    FView = AddGrid("grdRecipients", group, 300);
    GridPrepareView(FView);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    TAppGridTable::Find(FView)->SetEmptyText(QStringLiteral("Brak kontrahentów z polskim rachunkiem bankowym."));
    using TItem = TTransferRecipient;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Nazwa"), &TItem::Name, 240);
    columns.Add(QStringLiteral("NIP"), &TItem::Nip, 100);
    // The search compares the same WhiteListAccount form, without the spacing that is shown here.
    columns.Add(QStringLiteral("Rachunek"), gvtString, 250,
                [](const TItem& r) { return FormatNrb(WhiteListAccount(r.AccountNumber)); });
    columns.Add(QStringLiteral("Adres"), gvtString, 220, [](const TItem& r) { return AddressText(r); });
    columns.CreateColumns(FView);
    ApplyPlainTransferList(FView);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { Choose(); });
    FView->installEventFilter(this);

    btnSelect = AddFooterButton("btnSelect", QStringLiteral("Wybierz"), aiOk, [this] { Choose(); });
    btnSelect->setDefault(true);
    btnCancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    btnCancel->setAutoDefault(false);
    SetStatus(QString());
}

// Defined here because the header only declares TGridBinding, and the unique_ptr needs the
// complete type to delete it.
TfrmTransferRecipientSelect::~TfrmTransferRecipientSelect() = default;

bool TfrmTransferRecipientSelect::Execute(const TTransferRecipients& recipients, TTransferRecipient& recipient,
                                          QWidget* owner)
{
    recipient = {};
    InitializeAppTheme();
    auto form = std::make_unique<TfrmTransferRecipientSelect>(owner);
    form->Initialize(recipients);
    if (RunModal(*form) != mrOk)
        return false;
    recipient = form->Selected();
    return true;
}

void TfrmTransferRecipientSelect::Initialize(const TTransferRecipients& recipients)
{
    FRecipients = recipients;
    SetFilter(QString());
}

void TfrmTransferRecipientSelect::SetFilter(const QString& text)
{
    // A call from code also has to show its text in the field. The blocker stops textChanged from
    // calling this method a second time; when the call comes from typing the texts are equal and
    // the field is left alone.
    if (edSearch->text() != text) {
        const QSignalBlocker blocker(edSearch);
        edSearch->setText(text);
    }
    const QString key = TransferRecipientSearchKey(text.trimmed());
    FVisible.clear();
    // An empty key keeps the whole list. Only the name is turned into a key as well; the NIP is
    // searched as stored.
    for (const TTransferRecipient& recipient : FRecipients)
        if (key.isEmpty() || TransferRecipientSearchKey(recipient.Name).contains(key) || recipient.Nip.contains(key)
            || WhiteListAccount(recipient.AccountNumber).contains(key))
            FVisible << recipient;
    FColumns->FillList(FView, FVisible);
    TAppGridTable* table = TAppGridTable::Find(FView);
    // With the first match focused, the choice can be made without touching the list first.
    if (!FVisible.isEmpty())
        table->FocusRecord(0);
    SetStatus(Format("Kontrahentów z rachunkami: %d z %d.", int(FVisible.size()), int(FRecipients.size())));
    SetTextColor(StatusLabel(), ThemeTextColor());
}

bool TfrmTransferRecipientSelect::SelectFocused()
{
    // The record index, not the row: a sorted grid keeps each row's recipient.
    const int index = GridFocusedRow(FView);
    if (index >= 0 && index < FVisible.size()) {
        FSelected = FVisible[index];
        return true;
    }
    FSelected = {};
    SetStatus(QStringLiteral("Zaznacz kontrahenta na liście."));
    SetTextColor(StatusLabel(), ThemeTextColor());
    return false;
}

void TfrmTransferRecipientSelect::Choose()
{
    // Without a focused recipient the window stays open and shows the hint from SelectFocused.
    if (SelectFocused())
        done(mrOk);
}

void TfrmTransferRecipientSelect::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetTextColor(StatusLabel(), ThemeTextColor());
}

QWidget* TfrmTransferRecipientSelect::InitialFocusControl() const { return edSearch; }

bool TfrmTransferRecipientSelect::eventFilter(QObject* watched, QEvent* event)
{
    // The last two places are for adding and deleting, which this list does not offer.
    if (HandleTransferListEvent(FView, watched, event, [this] { Choose(); }, nullptr, nullptr))
        return true;
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
