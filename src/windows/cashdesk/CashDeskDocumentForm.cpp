/*
 * Edits one cash document on a copy: the constructor fills the fields from FDocument,
 * EditedDocument() reads them back, and Save() replaces FDocument only after the repository has
 * accepted the result. Settlements live in FSettlements, apart from the fields, and the grid is
 * refilled from that list after each change. Adding an invoice can also change the amount,
 * contractor, party and title, so FLoading keeps the change handlers quiet meanwhile. Controls are
 * enabled by FCanEdit, the chosen category and the desk's currency.
 */
#include "windows/cashdesk/CashDeskDocumentForm.h"

#include "base/Format.h"
#include "finance/cashdesk/CashDeskPrint.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "ui/print/PrintReport.h"
#include "windows/cashdesk/CashDeskUi.h"
#include "windows/cashdesk/CashSettlementForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

namespace {

// Limits both typing in the title field and the title that ApplySettledInvoice extends with
// invoice numbers.
constexpr int kTitleMax = 256;

QString NewDocumentTitle(TCashDocumentKind kind)
{
    return Format("Nowy dowód %s - %s", CashDocumentKindSymbol(kind), CashDocumentKindCaption(kind).toLower());
}

} // namespace

TfrmCashDocument::TfrmCashDocument(QWidget* owner, TCashDeskRepository* repository, TContractorRepository* contractors,
                                   const TCompany& company, const TCashDesk& desk, const TCashDocument& document,
                                   const TCashDeskAccess& access, bool canEdit)
    : TAppCodeForm(owner, QString())
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno dowodu kasowego wymaga repozytorium kasy gotówkowej."));
    setObjectName(QStringLiteral("frmCashDocument"));
    const QString title = document.Id != 0 ? document.Caption() : NewDocumentTitle(document.Kind);
    SetTitle(title, desk.Describe() + QStringLiteral(" - ") + CashCompanyCaption(company));
    setWindowTitle(title);
    FRepository = repository;
    FCompany = company;
    FDesk = desk;
    FDocument = document;
    FAccess = access;
    // A closed document stays read-only whatever the caller passes in canEdit; Save and both
    // settlement methods test this field again.
    FCanEdit = canEdit && !document.Closed;
    FSettlements = document.Settlements;
    FCategories = CashCategoriesFor(document.Kind);
    // A stored category outside the usual list for this kind is added, so the combo can show it
    // and saving does not change it unnoticed.
    if (!FCategories.contains(document.Category))
        FCategories.append(document.Category);
    if (contractors)
        FContractors = contractors->GetContractors(false);
    // Without a registered source the list stays empty; the employee combo is then hidden and
    // EditedDocument keeps the stored employee.
    if (HasCashDeskPeople())
        FEmployees = CreateCashDeskPeople(repository->Connection())->Employees(company.Id);
    FPicker = [this](const TCashOpenInvoices& invoices, Money limit, TCashOpenInvoice& invoice, Money& amount) {
        return TfrmCashSettlement::Execute(invoices, limit, FDesk.Currency(), invoice, amount, this);
    };
    FPrintProc = [this](const TPrintDocument& print) { TPrintReport::ShowDocument(print, this); };

    resize(860, 0);
    // The order matters: the rows need the lists loaded above, LoadValues needs the controls, and
    // the handlers are attached only after loading, so that filling the combos does not count as a
    // user's change.
    BuildRows();
    BuildSettlementGroup();
    BuildFooter();
    LoadValues();
    AttachHandlers();
    EnableControls();
    FillSettlements();
    UpdateControls();
    if (document.Closed)
        SetStatus(QStringLiteral("Dowód jest w zamkniętym raporcie kasowym - tylko podgląd."));
    else if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - zmiany dowodów wymagają prawa „Kasa gotówkowa”."));
}

// Defined here because destroying FColumns needs the complete TGridBinding type, which the header
// only declares.
TfrmCashDocument::~TfrmCashDocument() = default;

void TfrmCashDocument::BuildRows()
{
    const bool receipt = FDocument.Kind == cdkReceipt;
    TAppGroup* rows = AddPanel("pnlRows", Body(), ldVertical);
    TAppGroup* row1 = AddPanel("pnlRow1", rows, ldHorizontal);
    FNumber = AddText("edNumber", row1, QStringLiteral("Numer:"), 40, 170);
    FDate = AddDate("edDate", row1, QStringLiteral("Data:"));
    FAmount = AddNumber("edAmount", row1, QStringLiteral("Kwota (") + FDesk.Currency() + QStringLiteral("):"), 2, 130);
    EndCashRow(row1);

    TAppGroup* row2 = AddPanel("pnlRow2", rows, ldHorizontal);
    FCategory = AddCombo("cbCategory", row2, QStringLiteral("Kategoria:"), CashCategoryItems(FCategories), 230);
    // Entry 0 means no contractor, so contractor i of FContractors sits at combo index i + 1.
    // SelectContractor and SelectedContractorId rely on this shift.
    QStringList contractors{QStringLiteral("(osoba spoza kartoteki)")};
    for (const TContractor& contractor : FContractors)
        contractors << contractor.Caption();
    FContractor = AddSearchCombo("cbContractor", row2, QStringLiteral("Kontrahent:"), contractors);

    FPartyRow = AddPanel("pnlRow3", rows, ldHorizontal);
    FParty = AddText("edParty", FPartyRow, receipt ? QStringLiteral("Wpłacający:") : QStringLiteral("Odbierający:"),
                     256);
    // The same shift by one applies here: entry 0 stands for no employee.
    QStringList people{QStringLiteral("(bez pracownika)")};
    for (const TCashPerson& person : FEmployees)
        people << person.Name;
    FEmployee = AddCombo("cbEmployee", FPartyRow, QStringLiteral("Pracownik:"), people, 220);

    FRateRow = AddPanel("pnlRate", rows, ldHorizontal);
    FRate = AddNumber("edRate", FRateRow, QStringLiteral("Kurs:"), 4, 110);
    FRateDate = AddDate("edRateDate", FRateRow, QStringLiteral("Data kursu:"));
    FRateTable = AddText("edRateTable", FRateRow, QStringLiteral("Tabela NBP:"), 30, 150);
    EndCashRow(FRateRow);

    TAppGroup* row5 = AddPanel("pnlRow5", rows, ldHorizontal);
    FTitle = AddText("edTitle", row5, QStringLiteral("Tytułem:"), kTitleMax);
    FNotes = AddText("edNotes", row5, QStringLiteral("Uwagi:"), 512);
}

void TfrmCashDocument::BuildSettlementGroup()
{
    FSettlementGroup = AddGroup("grpSettlements", Body(), QStringLiteral("Rozliczenie faktur"), ldVertical);
    TAppGroup* bar = AddPanel("pnlSettlementBar", FSettlementGroup, ldHorizontal);
    FAddSettlementButton =
        AddButton("btnAddSettlement", bar, QStringLiteral("Dodaj fakturę"), aiAdd, [this] { AddSettlement(); });
    FDeleteSettlementButton =
        AddButton("btnDeleteSettlement", bar, QStringLiteral("Usuń"), aiDelete, [this] { DeleteSettlement(); });
    FSettlementInfo = AddLabel("lblSettlementInfo", bar, QString(), true);
    // In a dialog, Enter may press an auto-default button; with this off, Enter in a field does
    // not add or delete a settlement.
    for (QPushButton* button : {FAddSettlementButton, FDeleteSettlementButton})
        button->setAutoDefault(false);

    TAppGridView* view = AddGrid("grdSettlements", FSettlementGroup, 130);
    FSettlementView = view;
    GridPrepareView(view);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    using TItem = TCashSettlement;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // The row's position in FSettlements: sorting the grid never breaks the mapping.
    columns.Add(QStringLiteral("Indeks"), gvtInteger, 0, [this](const TItem& item) {
        return QVariant(int(&item - FSettlements.constData()) + 1);
    }).Hidden = true;
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 140,
                [](const TItem& item) { return QVariant(CashSettlementKindCaption(item.Kind)); });
    columns.Add(QStringLiteral("Faktura"), &TItem::InvoiceNumber, 220);
    columns.Add(QStringLiteral("Kwota"), &TItem::Amount, 120).Format = QStringLiteral(",0.00");
    columns.CreateColumns(view);
}

void TfrmCashDocument::BuildFooter()
{
    FPrintButton = AddFooterButton("btnPrint", QStringLiteral("Drukuj"), aiPrint, [this] { PrintDocument(); });
    FPrintButton->setAutoDefault(false);
    // The footer receives Save() as its callback, so its false result is how a refused save is
    // reported.
    AddCashEditorFooter(*this, FCanEdit, [this] { return Save(); });
}

void TfrmCashDocument::LoadValues()
{
    FLoading = true;
    // The placeholder cannot end up in the document: the field is never enabled and EditedDocument
    // does not read it.
    FNumber->setText(FDocument.Number.isEmpty() ? QStringLiteral("(nadawany przy zapisie)") : FDocument.Number);
    SetCashEditDate(FDate, FDocument.Date);
    FAmount->SetValue(FDocument.Amount);
    FCategory->setCurrentIndex(int(FCategories.indexOf(FDocument.Category)));
    // The contractor is selected before the party text is set, so the name stored in the document
    // has the last word even where it differs from the contractor's record.
    SelectContractor(FDocument.ContractorId);
    FParty->setText(FDocument.ContractorName);
    FEmployee->setCurrentIndex(IndexOfCashPerson(FEmployees, FDocument.EmployeeId) + 1);
    FRate->SetValue(Money::FromDouble(FDocument.ExchangeRate));
    SetCashEditDate(FRateDate, FDocument.RateDate);
    FRateTable->setText(FDocument.RateTable);
    FTitle->setText(FDocument.Title);
    FNotes->setText(FDocument.Notes);
    FLoading = false;
}

void TfrmCashDocument::AttachHandlers()
{
    connect(FCategory, &QComboBox::currentIndexChanged, this, [this] { CategoryChanged(); });
    connect(FContractor, &QComboBox::currentIndexChanged, this, [this] { ContractorChanged(); });
    // Unlike the two handlers above, this one does not test FLoading, so the summary also follows
    // an amount raised by ApplySettledInvoice.
    connect(FAmount, &TAppNumberEdit::ValueChanged, this, [this] { UpdateSettlementInfo(); });
}

void TfrmCashDocument::EnableControls()
{
    SetControlEnabled(FNumber, false);
    for (QWidget* control : std::initializer_list<QWidget*>{FDate, FAmount, FCategory, FContractor, FParty, FEmployee,
                                                            FRate, FRateDate, FRateTable, FTitle, FNotes})
        SetControlEnabled(control, FCanEdit);
}

bool TfrmCashDocument::Execute(TCashDeskRepository* repository, TContractorRepository* contractors,
                               const TCompany& company, const TCashDesk& desk, TCashDocument& document,
                               const TCashDeskAccess& access, bool canEdit, QString* saveMessage, QWidget* owner)
{
    InitializeAppTheme();
    // The form works on its own copy, so the caller's document stays unchanged unless the dialog
    // ends with mrOk.
    TfrmCashDocument form(owner, repository, contractors, company, desk, document, access, canEdit);
    if (RunModal(form) != mrOk)
        return false;
    document = form.Document();
    if (saveMessage)
        *saveMessage = form.SaveMessage();
    return true;
}

QWidget* TfrmCashDocument::InitialFocusControl() const { return FCanEdit ? static_cast<QWidget*>(FDate) : nullptr; }

TCashCategory TfrmCashDocument::SelectedCategory() const
{
    const int index = FCategory->currentIndex();
    // With nothing selected (index -1) the document's own category is kept.
    return index >= 0 && index < FCategories.size() ? FCategories[index] : FDocument.Category;
}

int TfrmCashDocument::SelectedContractorId() const
{
    const int index = FContractor->currentIndex() - 1;
    // Combo index 3 gives FContractors[2]; entry 0 gives -1, which fails the range check and
    // returns 0 for no contractor.
    return index >= 0 && index < FContractors.size() ? FContractors[index].Id : 0;
}

int TfrmCashDocument::SelectedEmployeeId() const
{
    const int index = FEmployee->currentIndex() - 1;
    return index >= 0 && index < FEmployees.size() ? FEmployees[index].Id : 0;
}

void TfrmCashDocument::SelectContractor(int id)
{
    int item = 0;
    // An id of 0 skips the search, and an id not found in the list also leaves entry 0 selected.
    for (int i = 0; id != 0 && i < FContractors.size(); ++i)
        if (FContractors[i].Id == id) {
            item = i + 1;
            break;
        }
    FContractor->setCurrentIndex(item);
}

void TfrmCashDocument::FillSettlements()
{
    FColumns->FillList(FSettlementView, FSettlements);
    UpdateSettlementInfo();
}

void TfrmCashDocument::UpdateControls()
{
    const TCashCategory category = SelectedCategory();
    TCashSettlementKind kind;
    const bool settles = CashCategorySettles(category, kind);
    // Existing settlements keep the group visible even when the category settles no invoices, so
    // the user can still remove them. The delete button ignores the category for the same reason.
    SetControlVisible(FSettlementGroup, settles || !FSettlements.isEmpty());
    SetControlEnabled(FAddSettlementButton, settles && FCanEdit);
    SetControlEnabled(FDeleteSettlementButton, FCanEdit && !FSettlements.isEmpty());
    SetControlVisible(FEmployee, !FEmployees.isEmpty() && (category == ccEmployee || category == ccSalaries));
    SetControlVisible(FRateRow, FDesk.IsForeignCurrency());
    // Printing needs a stored document, so the button stays disabled for a new one.
    SetControlEnabled(FPrintButton, FDocument.Id != 0 && FAccess.CanPrint());
    FCategory->setToolTip(CashCategoryDescription(category));
}

void TfrmCashDocument::UpdateSettlementInfo()
{
    const Money amount = FAmount->Value();
    const Money total = CashSettlementsTotal(FSettlements);
    const QString currency = FDesk.Currency();
    QString text;
    // Three cases: no settlements, the whole amount settled, or a difference. With an amount of
    // 500.00 and 300.00 settled, the last text reports 300.00 of 500.00 and 200.00 left.
    if (FSettlements.isEmpty())
        text = QStringLiteral("Bez rozliczeń faktur.");
    else if (total == amount)
        text = QStringLiteral("Rozliczono całą kwotę dowodu: ") + CashAmountWithCurrency(total, currency) + u'.';
    else
        text = Format("Rozliczono %s z %s (bez rozliczenia: %s).", CashAmountWithCurrency(total, currency),
                      CashAmountWithCurrency(amount, currency), CashAmountWithCurrency(amount - total, currency));
    FSettlementInfo->setText(text);
    FSettlementInfo->setToolTip(text);
}

void TfrmCashDocument::CategoryChanged()
{
    if (FLoading)
        return;
    // The controls follow the new category at once, but existing settlements are not removed; the
    // message leaves that to the user.
    UpdateControls();
    const TCashCategory category = SelectedCategory();
    TCashSettlementKind kind;
    if (!FSettlements.isEmpty() && !CashCategorySettles(category, kind))
        SetStatus(QStringLiteral("Kategoria „") + CashCategoryCaption(category) +
                      QStringLiteral("” nie rozlicza faktur - usuń rozliczenia przed zapisem."),
                  true);
}

void TfrmCashDocument::ContractorChanged()
{
    if (FLoading)
        return;
    // Choosing a contractor replaces the party text with its name. Entry 0 gives -1 and leaves the
    // text alone, so a person outside the list can be typed in.
    const int index = FContractor->currentIndex() - 1;
    if (index >= 0 && index < FContractors.size())
        FParty->setText(FContractors[index].Name);
}

TCashDocument TfrmCashDocument::EditedDocument() const
{
    // Starting from FDocument carries over what no field edits, such as the id, kind and number.
    TCashDocument document = FDocument;
    document.Date = CashEditDate(FDate);
    document.Amount = RoundCashAmount(FAmount->Value());
    document.Category = SelectedCategory();
    document.ContractorId = SelectedContractorId();
    document.ContractorName = FParty->text().trimmed();
    // An empty list would read as no employee and wipe the stored one.
    if (!FEmployees.isEmpty())
        document.EmployeeId = SelectedEmployeeId();
    // The rate row is hidden for a desk in the home currency, so the stored rate data is passed on
    // untouched.
    if (FDesk.IsForeignCurrency()) {
        document.ExchangeRate = FRate->Value().ToDouble();
        document.RateDate = CashEditDate(FRateDate);
        document.RateTable = FRateTable->text().trimmed();
    }
    document.Title = FTitle->text().trimmed();
    document.Notes = FNotes->text().trimmed();
    document.Settlements = FSettlements;
    return document;
}

bool TfrmCashDocument::Save()
{
    if (!FCanEdit)
        return false;
    // The repository works on this local copy; if it throws, FDocument and the fields remain as
    // they were.
    TCashDocument document = EditedDocument();
    try {
        FMessage = FRepository->SaveDocument(document, FAccess.UserName);
    } catch (const std::exception& e) {
        // A true result means the error has been dealt with and the editor can go on; any other
        // exception is rethrown unchanged.
        if (HandleCashDeskError(this, e))
            return false;
        throw;
    }
    // The copy is taken back after the save because the store may have completed it, for example
    // with the number shown below.
    FDocument = document;
    FSettlements = document.Settlements;
    FNumber->setText(document.Number);
    return true;
}

bool TfrmCashDocument::AddSettlement()
{
    TCashSettlementKind kind;
    if (!FCanEdit || !CashCategorySettles(SelectedCategory(), kind))
        return false;
    // Open invoices are asked for with the current field values, so an unsaved choice of category
    // or contractor already counts.
    const TCashDocument document = EditedDocument();
    TCashOpenInvoices offered;
    // A negative index means the invoice is not yet in FSettlements; those already there are left
    // out so that none is settled twice in one document.
    for (const TCashOpenInvoice& invoice : FRepository->OpenInvoices(document))
        if (CashSettlementIndex(FSettlements, invoice.Kind, invoice.InvoiceId) < 0)
            offered.append(invoice);
    if (offered.isEmpty()) {
        SetStatus(Format("Brak faktur do rozliczenia (%s, waluta %s%s).", CashSettlementKindCaption(kind),
                         FDesk.Currency(), document.ContractorId != 0 ? QStringLiteral(", wybrany kontrahent") : QString()),
                  true);
        return false;
    }
    Money limit;
    // Without an amount the limit stays 0, which the picker takes as no limit, and the amount then
    // grows with the invoices. With 1000.00 entered and 700.00 settled the limit is 300.00. Once
    // nothing is left, the method must stop here, since passing 0 on would lift the limit.
    if (document.Amount > Money()) {
        limit = document.Amount - CashSettlementsTotal(FSettlements);
        if (limit <= Money()) {
            SetStatus(QStringLiteral("Cała kwota dowodu jest już rozliczona - zwiększ kwotę, aby rozliczyć kolejną "
                                     "fakturę."),
                      true);
            return false;
        }
    }
    TCashOpenInvoice invoice;
    Money amount;
    if (!FPicker || !FPicker(offered, limit, invoice, amount))
        return false;
    // The settlement has to be in the list first, because ApplySettledInvoice compares the new
    // total with the amount.
    FSettlements.append(TCashSettlement::New(invoice.Kind, invoice.InvoiceId, invoice.Number, amount));
    ApplySettledInvoice(invoice);
    FillSettlements();
    UpdateControls();
    SetStatus(Format("Dodano rozliczenie faktury %s: %s.", invoice.Number,
                     CashAmountWithCurrency(amount, FDesk.Currency())));
    return true;
}

void TfrmCashDocument::ApplySettledInvoice(const TCashOpenInvoice& invoice)
{
    // Selecting the contractor below would otherwise run ContractorChanged and overwrite a party
    // name the user typed.
    FLoading = true;
    const Money total = CashSettlementsTotal(FSettlements);
    // The amount is only ever raised: settling 246.00 turns 0.00 into 246.00, but leaves 500.00 as
    // it is, with the rest unsettled.
    if (total > FAmount->Value())
        FAmount->SetValue(total);
    if (SelectedContractorId() == 0 && invoice.ContractorId != 0)
        SelectContractor(invoice.ContractorId);
    if (FParty->text().trimmed().isEmpty())
        FParty->setText(invoice.PartyName);
    const QString title = FTitle->text().trimmed();
    if (title.isEmpty()) {
        // True when money flows the usual way: a receipt for a sales invoice, or a payout for an
        // invoice that is not a sale. A receipt for a purchase invoice gives false and is titled
        // as a refund.
        const bool paying = (FDocument.Kind == cdkReceipt) == (invoice.Kind == cskSale);
        FTitle->setText((paying ? QStringLiteral("Zapłata za ") : QStringLiteral("Zwrot - ")) + invoice.Number);
    } else if (!title.contains(invoice.Number)) {
        // Further numbers are appended after a comma, unless the title already contains them; the
        // result is cut to the field's limit.
        FTitle->setText((title + QStringLiteral(", ") + invoice.Number).left(kTitleMax));
    }
    FLoading = false;
}

bool TfrmCashDocument::DeleteSettlement()
{
    if (!FCanEdit)
        return false;
    // The hidden first column gives the 1-based position in FSettlements, whatever the grid's sort
    // order; a value of 0 becomes -1 and is refused below.
    const int index = GridFocusedInteger(FSettlementView, FColumns->Number(0)) - 1;
    if (index < 0 || index >= FSettlements.size()) {
        SetStatus(QStringLiteral("Zaznacz rozliczenie na liście."), true);
        return false;
    }
    // The number is copied before the removal, since the message below still needs it.
    const QString number = FSettlements[index].InvoiceNumber;
    // Only the list in memory changes here. The repository learns of it when Save passes the list
    // on, and the document's amount stays as entered.
    RemoveCashSettlement(FSettlements, index);
    FillSettlements();
    UpdateControls();
    SetStatus(QStringLiteral("Usunięto rozliczenie faktury ") + number +
              QStringLiteral(" (zapłata zostanie usunięta przy zapisie)."));
    return true;
}

bool TfrmCashDocument::PrintDocument()
{
    if (FDocument.Id == 0 || !FAccess.CanPrint() || !FPrintProc)
        return false;
    // Prints FDocument, the state last loaded or saved, so edits not yet saved do not appear on
    // the printout.
    FPrintProc(CashDocumentPrint(FCompany, FDesk, FDocument, CashPersonName(FEmployees, FDocument.EmployeeId)));
    return true;
}

} // namespace vendaro
