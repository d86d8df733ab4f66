/*
 * Lets the user choose a company from the list read from the repository, and add or edit one when
 * a company editor is available. LoadCompanies is the one place that fills FCompanies and the
 * grid; it ends in SelectById, which ends in UpdateInfo, so the buttons and the info text follow
 * the list. The grid is only a view: a choice is the id in the focused row, looked up again in
 * FCompanies. Execute runs the dialog modally and hands the company back only after it was
 * accepted. The filter has to be set before Initialize, because the list is read there.
 */
#include "windows/login/CompanySelectForm.h"
#include "ui/framework/AppControlName.h"

#include "base/Format.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace vendaro {

namespace {

// Model column numbers. colId is hidden in the grid but filled for each row, as FocusedId reads
// the company's id from it.
enum TColumn { colId = 0, colName = 1, colIdentity = 2, colKind = 3 };

const QString PickFromList = QStringLiteral("Wybierz firmę z listy.");

// The value is stored as a QVariant and not as text, so an id stays a number in the model.
QStandardItem* ReadOnlyItem(const QVariant& value)
{
    auto* item = new QStandardItem;
    item->setData(value, Qt::DisplayRole);
    item->setEditable(false);
    return item;
}

QPushButton* SideButton(QWidget* parent, const QString& caption, TAppIcon icon, const char* name)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Keeps Enter for the default button "Wybierz" when the focus is on a side button.
    button->setAutoDefault(false);
    SetDesignFixedSize(button, 170, 32);
    AssignAppIcon(button, icon, 16);
    return button;
}

} // namespace

// BuildLayout has to come before SetEditCompany and SetStatus, which use the buttons, the labels
// and the grid. No companies are read here; that waits for Initialize.
TfrmCompanySelect::TfrmCompanySelect(QWidget* parent) : QDialog(parent)
{
    // FormCreate
    InitializeAppTheme();
    AddThemeListener(this, &TfrmCompanySelect::ThemeChanged);
    BuildLayout();
    lblSubtitle->setText(AppTitle());
    // The company data window saves the company itself; this window only
    // reloads its list afterwards. Without that window there is no editor.
    if (Provider<CompanyWindowProvider>())
        SetEditCompany([this](TCompany& company) {
            // The provider is looked up at each use and not captured. FRepository and
            // FRegistryLookup are also read only when the editor opens, since both are set after
            // construction.
            const TCompanyWindowFunc window = Provider<CompanyWindowProvider>();
            return window && window(company, FRepository, FRegistryLookup);
        });
    else
        SetEditCompany(nullptr);
    SetStatus(QString(), false);
    ApplyWindowScale(this);
}

// The listener was registered with this object's pointer, so it has to be removed before the
// window is gone.
TfrmCompanySelect::~TfrmCompanySelect() { RemoveThemeListener(this, &TfrmCompanySelect::ThemeChanged); }

// Creates the controls and their connections, from top to bottom: header, company list with side
// buttons, footer. It reads no data and must run once, before any method that touches a control.
void TfrmCompanySelect::BuildLayout()
{
    setObjectName(QStringLiteral("frmCompanySelect"));
    setWindowTitle(QStringLiteral("Wybór firmy"));
    // The flags are listed one by one, so the window gets a title, a system menu and a close
    // button, without minimize and maximize.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(840, 480);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(10);

    auto* header = Named("grpHeader", new QWidget(this));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    imgLogo = Named("imgLogo", new QLabel(header));
    SetDesignFixedSize(imgLogo, 52, 52);
    imgLogo->setScaledContents(true);
    imgLogo->setPixmap(QPixmap::fromImage(LoadAppLogo()));
    headerLayout->addWidget(imgLogo, 0, Qt::AlignTop);
    // Title and subtitle in one block, as the window framework arranges headers.
    auto* titleBlock = Named("grpHeaderText", new QWidget(header));
    auto* titles = new QVBoxLayout(titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    lblTitle = Named("lblTitle", new QLabel(QStringLiteral("Wybór firmy"), titleBlock));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    SetDesignFontSize(lblTitle, 18);
    lblSubtitle = Named("lblSubtitle", new QLabel(titleBlock));
    titles->addWidget(lblTitle);
    titles->addWidget(lblSubtitle);
    headerLayout->addWidget(titleBlock, 1, Qt::AlignVCenter);
    root->addWidget(header);

    auto* group = Named("grpCompanies", new QGroupBox(QStringLiteral("Firmy"), this));
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setSpacing(10);
    grdCompanies = Named("grdCompanies", new QTableView(group));
    // The grid is the model's parent and deletes it with itself.
    tvCompanies = Named("tvCompanies", new QStandardItemModel(0, 4, grdCompanies));
    tvCompanies->setHorizontalHeaderLabels(
        {QStringLiteral("Id"), QStringLiteral("Firma"), QStringLiteral("NIP / e-mail"), QStringLiteral("Rodzaj")});
    grdCompanies->setModel(tvCompanies);
    grdCompanies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCompanies->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCompanies->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab moves on to the next control instead of walking through the cells.
    grdCompanies->setTabKeyNavigation(false);
    grdCompanies->verticalHeader()->hide();
    grdCompanies->setColumnHidden(colId, true);
    grdCompanies->setColumnWidth(colName, 160);
    grdCompanies->setColumnWidth(colIdentity, 140);
    grdCompanies->setColumnWidth(colKind, 130);
    grdCompanies->horizontalHeader()->setStretchLastSection(true);
    grdCompanies->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Must stay after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(grdCompanies->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateInfo(); });
    // A double click goes through the same check as "Wybierz", so the dialog closes with mrOk only
    // while a company is selected.
    connect(grdCompanies, &QTableView::doubleClicked, this, [this] {
        if (ConfirmSelection())
            done(mrOk);
    });
    groupLayout->addWidget(grdCompanies, 1);

    auto* buttons = Named("grpButtons", new QWidget(group));
    auto* buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    btnNew = SideButton(buttons, QStringLiteral("Nowa firma"), aiAdd, "btnNew");
    connect(btnNew, &QPushButton::clicked, this, [this] { AddCompany(); });
    btnEdit = SideButton(buttons, QStringLiteral("Dane firmy"), aiSettings, "btnEdit");
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditSelected(); });
    lblInfo = Named("lblInfo", new QLabel(buttons));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetDesignFixedWidth(lblInfo, 170);
    buttonsLayout->addWidget(btnNew);
    buttonsLayout->addWidget(btnEdit);
    buttonsLayout->addSpacing(6);
    buttonsLayout->addWidget(lblInfo);
    buttonsLayout->addStretch(1);
    groupLayout->addWidget(buttons);
    root->addWidget(group, 1);

    auto* footer = Named("grpFooter", new QWidget(this));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(8);
    lblStatus = Named("lblStatus", new QLabel(footer));
    lblStatus->setWordWrap(true);
    lblStatus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    btnSelect = Named("btnSelect", new QPushButton(QStringLiteral("Wybierz"), footer));
    btnSelect->setDefault(true);
    SetDesignFixedSize(btnSelect, 110, 32);
    AssignAppIcon(btnSelect, aiOk, 16);
    connect(btnSelect, &QPushButton::clicked, this, [this] {
        if (ConfirmSelection())
            done(mrOk);
    });
    btnCancel = Named("btnCancel", new QPushButton(QStringLiteral("Anuluj"), footer));
    btnCancel->setAutoDefault(false);
    SetDesignFixedSize(btnCancel, 110, 32);
    AssignAppIcon(btnCancel, aiCancel, 16);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    footerLayout->addWidget(lblStatus, 1);
    footerLayout->addWidget(btnSelect);
    footerLayout->addWidget(btnCancel);
    root->addWidget(footer);
}

// On entry company.Id names the row to preselect. On cancel, or when no company can be read back,
// false is returned and the caller's company is left as it was.
bool TfrmCompanySelect::Execute(TCompanyRepository* repository, TCompany& company,
                                const TCompanyRegistryLookupFunc& lookup, const TCompanyFilterFunc& filter)
{
    InitializeAppTheme();
    TfrmCompanySelect form(AppMainWindow());
    form.SetRegistryLookup(lookup);
    // Before Initialize, which loads the list through this filter; set later, it would not apply
    // until the next reload.
    form.SetFilter(filter);
    form.Initialize(repository, company.Id);
    if (RunModal(form) != mrOk)
        return false;
    // SelectedCompany resets its argument on failure, so it gets a local here and not the caller's
    // object.
    TCompany chosen;
    if (!form.SelectedCompany(chosen))
        return false;
    company = chosen;
    return true;
}

// Companies of the revenue-records kind are shown by e-mail, the others by their formatted NIP.
QString TfrmCompanySelect::IdentityText(const TCompany& company)
{
    if (company.Kind == ckRevenueRecords)
        return company.Email;
    return QStringLiteral("NIP ") + company.FormattedNip();
}

// An empty function hides both editing buttons. UpdateInfo runs again because the text and colour
// for an empty list depend on whether a company can be added.
void TfrmCompanySelect::SetEditCompany(TCompanyEditFunc func)
{
    FEditCompany = std::move(func);
    // Without the company data window nothing can be added or edited here.
    btnNew->setVisible(bool(FEditCompany));
    btnEdit->setVisible(bool(FEditCompany));
    UpdateInfo();
}

void TfrmCompanySelect::Initialize(TCompanyRepository* repository, int preselectedId)
{
    FRepository = repository;
    LoadCompanies(preselectedId);
}

// Rereads the repository and rebuilds the grid, then selects preselectedId or, when it is not
// listed, the first row. With ids 3, 7 and 9 listed, 7 selects the second row, while 0 or 5
// selects the first. Without a repository the list is simply empty.
void TfrmCompanySelect::LoadCompanies(int preselectedId)
{
    FCompanies.clear();
    FHiddenCount = 0;
    if (FRepository) {
        for (const TCompany& company : FRepository->GetCompanies()) {
            // Companies added in this window are listed even when the filter rejects them;
            // otherwise a new one would vanish right after saving. Of five companies with two
            // accepted and one of the rejected ones added here, three are listed and FHiddenCount
            // is 2.
            if (!FFilter || FAddedIds.contains(company.Id) || FFilter(company))
                FCompanies.append(company);
            else
                ++FHiddenCount;
        }
    }

    grdCompanies->setUpdatesEnabled(false);
    {
        // Holds back currentRowChanged while rows are replaced; UpdateInfo would otherwise run
        // against a grid that is only partly filled. SelectById brings the info up to date at the
        // end.
        const QSignalBlocker block(grdCompanies->selectionModel());
        tvCompanies->setRowCount(0);
        tvCompanies->setRowCount(int(FCompanies.size()));
        for (int row = 0; row < FCompanies.size(); ++row) {
            const TCompany& company = FCompanies[row];
            tvCompanies->setItem(row, colId, ReadOnlyItem(company.Id));
            tvCompanies->setItem(row, colName, ReadOnlyItem(company.ShortName));
            tvCompanies->setItem(row, colIdentity, ReadOnlyItem(IdentityText(company)));
            tvCompanies->setItem(row, colKind, ReadOnlyItem(CompanyKindCaption(company.Kind)));
        }
        grdCompanies->selectionModel()->clearCurrentIndex();
        grdCompanies->clearSelection();
        if (!FCompanies.isEmpty() && IndexOfCompany(FCompanies, preselectedId) < 0)
            grdCompanies->selectRow(0);
    }
    grdCompanies->setUpdatesEnabled(true);
    SelectById(preselectedId);
}

// Selects the row of a company. An id of 0 or less, or one not in the list, leaves the selection
// unchanged, which keeps the first row LoadCompanies may have chosen.
void TfrmCompanySelect::SelectById(int companyId)
{
    const int row = companyId > 0 ? IndexOfCompany(FCompanies, companyId) : -1;
    if (row >= 0) {
        const QSignalBlocker block(grdCompanies->selectionModel());
        grdCompanies->selectRow(row);
    }
    // Called directly because the blocker above kept the selection signal from doing it, and also
    // needed when no row was changed.
    UpdateInfo();
}

// The id in the hidden column of the current row, or 0 when there is no current row.
int TfrmCompanySelect::FocusedId() const
{
    const QModelIndex current = grdCompanies->selectionModel()->currentIndex();
    if (!current.isValid())
        return 0;
    return tvCompanies->index(current.row(), colId).data().toInt();
}

// Looks the focused id up in FCompanies and copies the whole record. On failure the argument is
// reset to an empty company, so callers must not pass an object they still need.
bool TfrmCompanySelect::SelectedCompany(TCompany& company) const
{
    const int id = FocusedId();
    const int index = id >= 1 ? IndexOfCompany(FCompanies, id) : -1;
    if (index < 0) {
        company = TCompany();
        return false;
    }
    company = FCompanies[index];
    return true;
}

// Brings "Dane firmy", "Wybierz" and the info text into line with the focused row. The text has
// four cases: a company, a list without a focused row, an empty list, and a list emptied by the
// filter.
void TfrmCompanySelect::UpdateInfo()
{
    TCompany company;
    const bool focused = SelectedCompany(company);
    btnEdit->setEnabled(focused);
    btnSelect->setEnabled(focused);
    if (focused) {
        QStringList lines{CompanyKindCaption(company.Kind)};
        if (!company.Nip.isEmpty())
            lines << QStringLiteral("NIP: ") + company.FormattedNip();
        if (!company.Email.isEmpty())
            lines << QStringLiteral("E-mail: ") + company.Email;
        lblInfo->setText(lines.join(QStringLiteral("\r\n")));
        SetTextColor(lblInfo, ThemeTextColor());
    } else if (!FCompanies.isEmpty()) {
        lblInfo->setText(PickFromList);
        // Nothing was filtered out, so there are no companies at all; this is also the state
        // before Initialize. The hint to add a company appears only with an editor, otherwise the
        // text is shown in the warning colour.
        SetTextColor(lblInfo, ThemeTextColor());
    } else if (FHiddenCount == 0) {
        lblInfo->setText(FEditCompany
                             ? QStringLiteral("Brak firm w bazie danych - dodaj pierwszą firmę przyciskiem „Nowa firma”.")
                             : QStringLiteral("Brak firm w bazie danych."));
        SetTextColor(lblInfo, FEditCompany ? ThemeTextColor() : ThemeWarningColor());
    } else {
        lblInfo->setText(QStringLiteral("Nie masz dostępu do żadnej firmy z bazy danych - firmy przydziela administrator w oknie użytkownika (zakładka „Firmy”)."));
        SetTextColor(lblInfo, ThemeWarningColor());
    }
}

// Opens the editor for a new company and then shows it in the list. The editor has to leave the
// stored id in company, since the reload and the selection go by it. When it is cancelled, the
// list and the status stay unchanged.
bool TfrmCompanySelect::RunCompanyEditor(TCompany& company, const QString& pattern)
{
    if (!FEditCompany || !FEditCompany(company))
        return false;
    // Before LoadCompanies, which consults FAddedIds to let the new company past the filter.
    FAddedIds.append(company.Id);
    LoadCompanies(company.Id);
    SetStatus(Format(pattern, company.ShortName), false);
    return true;
}

bool TfrmCompanySelect::AddCompany()
{
    TCompany company;
    company.Clear(ckBusiness);
    return RunCompanyEditor(company, QStringLiteral("Dodano firmę %s."));
}

// Edits a copy of the selected company; the list gets the new data from the repository on reload,
// not from the copy. Unlike adding, this does not exempt the company from the filter.
bool TfrmCompanySelect::EditSelected()
{
    TCompany company;
    if (!SelectedCompany(company)) {
        SetStatus(PickFromList, true);
        return false;
    }
    if (!FEditCompany || !FEditCompany(company))
        return false;
    LoadCompanies(company.Id);
    SetStatus(Format("Zapisano firmę %s.", company.ShortName), false);
    return true;
}

// Shared check of the button and the double click. Without a selection it returns false, so the
// dialog stays open, and the status asks either to add a company or to pick one from the list.
bool TfrmCompanySelect::ConfirmSelection()
{
    TCompany company;
    if (SelectedCompany(company))
        return true;
    SetStatus(FCompanies.isEmpty() ? QStringLiteral("Dodaj firmę, aby rozpocząć pracę.") : PickFromList, true);
    return false;
}

void TfrmCompanySelect::SetStatus(const QString& text, bool isError)
{
    // Kept so that ThemeChanged can set the same text again in the right colour of the new theme.
    FStatusIsError = isError;
    lblStatus->setText(text);
    lblStatus->setToolTip(text);
    SetTextColor(lblStatus, isError ? ThemeErrorColor() : ThemeTextColor());
}

QString TfrmCompanySelect::StatusText() const { return lblStatus->text(); }

// The label colours are set explicitly from the theme and would keep the old values, so both texts
// are set again. The status is passed its own text and error flag, which changes only the colour.
void TfrmCompanySelect::ThemeChanged()
{
    UpdateInfo();
    SetStatus(lblStatus->text(), FStatusIsError);
}

} // namespace vendaro
