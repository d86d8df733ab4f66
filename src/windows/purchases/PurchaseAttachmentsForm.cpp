/*
 * Shows the files attached to one purchase invoice in a modal window and lets the user add, open,
 * save and delete them. The repository holds the data: a successful add or delete there is
 * followed by LoadItems, which rereads the list, refills the grid and sets the buttons. Opening
 * writes a private copy into a temporary folder and hands its path to the desktop, while saving
 * writes to a path the user picks. Stored names pass through SafeAttachmentFileName before they
 * become a temporary or suggested name. Repository errors of type EPurchaseError end up in the
 * status line, and the action then returns false.
 */
#include "windows/purchases/PurchaseAttachmentsForm.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/OutsideInput.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Załączniki faktury zakupu");

// Writes the bytes to a new file of the folder, readable by the user alone;
// a link or anything else already standing at that name is removed, never followed.
bool WritePrivateFile(const QString& path, const QByteArray& data, QString& error)
{
    // The system calls below need the name in the file system's own encoding.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at the name itself, so a link is seen as a link and unlink removes it, not its
    // target. When nothing stands there lstat fails and unlink is skipped; a directory makes
    // unlink fail and ends the attempt.
    if (::lstat(native.constData(), &st) == 0 && ::unlink(native.constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // O_EXCL makes the call fail if the name has been taken again since the removal above.
    // O_CLOEXEC keeps the descriptor out of programs started from here.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // One write may take fewer bytes than asked, so the loop goes on from the count reached. A
    // call interrupted by a signal is repeated. Empty data skips the loop and leaves an empty
    // file.
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        written += n;
    }
    ::fchmod(fd, 0600);
    // Some write errors are reported only on closing, so a failed close counts as a failed write.
    if (::close(fd) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

// Kilobytes are 1024 bytes, with one decimal and halves rounded away from zero: 1280 bytes are
// 1.25 and come out as 1.3.
QString PurchaseAttachmentKbText(qint64 bytes)
{
    return FormatAmountPl(RoundTo(Money::FromInt(bytes) / 1024, 1, TRoundingMode::HalfAwayFromZero), 1);
}

QString SafeAttachmentFileName(const QString& storedName)
{
    // A line break or other control character never reaches a name on disk.
    QString name = ControlCharsToSpaces(storedName);
    // With backslashes turned into slashes, one cut after the last slash handles both path styles:
    // "C:\docs\.umowa.pdf" gives ".umowa.pdf", and the loop below then makes it "umowa.pdf".
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    name = name.trimmed();
    // Dots and spaces go in one loop because they can alternate, as in ". .x". A name such as ".."
    // or one ending in a slash is left empty and becomes "plik".
    while (!name.isEmpty() && (name.front() == u'.' || name.front().isSpace()))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("plik") : name;
}

bool IsExecutableAttachmentName(const QString& fileName)
{
    static const QStringList kinds = {
        QStringLiteral("desktop"), QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("ksh"), QStringLiteral("py"),   QStringLiteral("pyw"),
        QStringLiteral("pl"),      QStringLiteral("rb"),  QStringLiteral("php"),  QStringLiteral("js"),
        QStringLiteral("jar"),     QStringLiteral("exe"), QStringLiteral("com"),  QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("msi"), QStringLiteral("ps1"),  QStringLiteral("vbs"),
        QStringLiteral("wsf"),     QStringLiteral("run"), QStringLiteral("bin"),  QStringLiteral("appimage"),
        QStringLiteral("command"), QStringLiteral("scr"), QStringLiteral("lnk"),  QStringLiteral("url"),
        QStringLiteral("deb"),     QStringLiteral("rpm"), QStringLiteral("so"),   QStringLiteral("elf"),
    };
    // Only the part after the last dot counts, in lower case: "faktura.pdf.EXE" gives "exe" and
    // matches. A name without a dot has an empty suffix and does not match.
    return kinds.contains(QFileInfo(fileName).suffix().toLower());
}

QString PurchaseAttachmentsTempFolder()
{
    // One private folder per program run; the copies stay in it while the program runs.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/Halvo-Zalaczniki-XXXXXX"));
    // An empty result tells the caller that the folder could not be created; OpenSelected checks
    // for it before writing.
    if (!folder.isValid())
        return QString();
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    return folder.path();
}

// A null repository raises EArgumentNilError before any control is built. The columns are created
// before LoadItems fills the grid through them.
TfrmPurchaseAttachments::TfrmPurchaseAttachments(QWidget* owner, TPurchaseRepository* repository, int invoiceId,
                                                 const QString& invoiceNumber, const QString& login, bool canEdit)
    : TAppCodeForm(owner, kTitle, invoiceNumber),
      FRepository(repository ? repository
                             : throw EArgumentNilError(QStringLiteral("Załączniki wymagają repozytorium faktur zakupu."))),
      FInvoiceId(invoiceId), FLogin(login), FCanEdit(canEdit)
{
    resize(760, 420);
    TAppGroup* row = AddPanel("pnlActions", Body(), ldHorizontal);
    // The button field has the same name as the inherited method and hides it, so the method is
    // called with its class name.
    AddButton = TAppCodeForm::AddButton("btnAdd", row, QStringLiteral("Dodaj plik..."), aiAdd, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Dodaj plik"));
        if (!path.isEmpty())
            AddFile(path);
    });
    DescriptionEdit = AddText("edDescription", row, QStringLiteral("Opis:"), 256, 260);
    OpenButton = TAppCodeForm::AddButton("btnOpen", row, QStringLiteral("Otwórz"), aiFolder, [this] { OpenSelected(); });
    SaveAsButton = TAppCodeForm::AddButton("btnSaveAs", row, QStringLiteral("Zapisz jako..."), aiSave, [this] {
        TPurchaseAttachment item;
        if (!SelectedItem(item))
            return;
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz jako"),
                                                          SafeAttachmentFileName(item.FileName));
        if (!path.isEmpty())
            SaveSelectedAs(path);
    });
    // The question is asked here only; DeleteSelected itself deletes without asking.
    DeleteButton = TAppCodeForm::AddButton("btnDelete", row, QStringLiteral("Usuń"), aiDelete, [this] {
        TPurchaseAttachment item;
        if (SelectedItem(item)
            && AskConfirmation(Format(QStringLiteral("Usunąć plik %s z faktury?"), item.FileName), kTitle, false,
                               QStringLiteral("Usuń")))
            DeleteSelected();
    });
    TAppGroup* files = AddGroup("grpFiles", Body(), QStringLiteral("Pliki"));
    View = AddGrid("grdFiles", files, 220);
    GridPrepareView(View);
    using TItem = TPurchaseAttachment;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // The hidden id must stay the first column: SelectedItem and AddFile look rows up by the value
    // in column 0.
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Plik"), &TItem::FileName, 240);
    columns.Add(QStringLiteral("Opis"), &TItem::Description, 200);
    // The cell keeps four decimals, and the format reduces them to one for display.
    columns.Add(QStringLiteral("Rozmiar (KB)"), gvtCurrency, 90, [](const TItem& a) {
        return QVariant::fromValue(RoundTo(Money::FromInt(a.Size) / 1024, 4, TRoundingMode::HalfEven));
    }).Format = QStringLiteral(",0.0");
    columns.Add(QStringLiteral("Dodano"), gvtDateTime, 120, [](const TItem& a) { return QVariant(a.CreatedAt); });
    columns.Add(QStringLiteral("Dodał"), &TItem::CreatedBy, 90);
    columns.CreateColumns(View);
    connect(View, &QAbstractItemView::doubleClicked, this, [this] { OpenSelected(); });
    // Moving to another row changes what can be opened, saved or deleted, so the buttons follow
    // the current row.
    if (QItemSelectionModel* selection = View->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    LoadItems();
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian faktur zakupu."));
}

TfrmPurchaseAttachments::~TfrmPurchaseAttachments() = default;

void TfrmPurchaseAttachments::Execute(TPurchaseRepository* repository, int invoiceId, const QString& invoiceNumber,
                                      const QString& login, bool canEdit)
{
    TfrmPurchaseAttachments form(nullptr, repository, invoiceId, invoiceNumber, login, canEdit);
    RunModal(form);
}

void TfrmPurchaseAttachments::LoadItems()
{
    try {
        FItems = FRepository->GetAttachments(FInvoiceId);
    } catch (const EPurchaseError& e) {
        // After a failed read the list is emptied, so the grid shows no rows from an earlier load.
        FItems.clear();
        SetStatus(ExceptionText(e), true);
    }
    FColumns->FillList(View, FItems);
    // The first row gets the focus only when no row has it after filling.
    if (GridFocusedRow(View) < 0 && !FItems.isEmpty())
        GridFocusRecord(View, 0);
    UpdateButtons();
}

// Finds the focused row's record by id in FItems and copies it out. Id 0 never matches, so it
// stands for no selection.
bool TfrmPurchaseAttachments::SelectedItem(TPurchaseAttachment& item) const
{
    const int id = GridFocusedInteger(View, 0);
    for (const TPurchaseAttachment& a : FItems)
        if (a.Id == id && id != 0) {
            item = a;
            return true;
        }
    // On false the caller gets a default record, not leftovers from an earlier call.
    item = {};
    return false;
}

// Opening and saving need only a selected row; adding and deleting also need the right to edit.
void TfrmPurchaseAttachments::UpdateButtons()
{
    TPurchaseAttachment item;
    const bool selected = SelectedItem(item);
    SetControlEnabled(AddButton, FCanEdit);
    SetControlEnabled(DescriptionEdit, FCanEdit);
    SetControlEnabled(OpenButton, selected);
    SetControlEnabled(SaveAsButton, selected);
    SetControlEnabled(DeleteButton, FCanEdit && selected);
}

bool TfrmPurchaseAttachments::AddFile(const QString& path)
{
    if (!FCanEdit || path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetStatus(Format(QStringLiteral("Nie można odczytać pliku %s: %s"), QFileInfo(path).fileName(), file.errorString()),
                  true);
        return false;
    }
    const QByteArray data = file.readAll();
    // readAll returns whatever it got before an error, so without this check a cut-off file could
    // be stored.
    if (file.error() != QFileDevice::NoError) {
        SetStatus(Format(QStringLiteral("Nie można odczytać pliku %s: %s"), QFileInfo(path).fileName(), file.errorString()),
                  true);
        return false;
    }
    try {
        const TPurchaseAttachment added =
            FRepository->AddAttachment(FInvoiceId, path, DescriptionEdit->text(), data, FLogin);
        // The description is cleared only once the file has been added, so after a failure the
        // user's text is still there for another try.
        DescriptionEdit->clear();
        LoadItems();
        // The reload refills the grid, so the new row is found again by its id and the buttons are
        // set for it.
        GridLocateInteger(View, added.Id, 0);
        UpdateButtons();
        SetStatus(Format(QStringLiteral("Dodano plik %s (%s KB)."), added.FileName, PurchaseAttachmentKbText(added.Size)));
        return true;
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
    }
    return false;
}

bool TfrmPurchaseAttachments::OpenSelected()
{
    TPurchaseAttachment item;
    if (!SelectedItem(item))
        return false;
    const QString name = SafeAttachmentFileName(item.FileName);
    // The test uses the cleaned name, the one that goes to disk. A stored "a.exe " with a trailing
    // space would have the suffix "exe " and slip past; trimmed, it matches. Refused files are not
    // fetched from the repository.
    if (IsExecutableAttachmentName(name)) {
        SetStatus(Format(QStringLiteral("Plik %s może uruchomić program - nie otwieram go; zapisz go przyciskiem "
                                        "„Zapisz jako...” i sprawdź."),
                         name),
                  true);
        return false;
    }
    try {
        const QByteArray data = FRepository->AttachmentData(item.Id);
        const QString folder = PurchaseAttachmentsTempFolder();
        // This text is for a missing folder: the condition below then stops before
        // WritePrivateFile, which would otherwise set its own error.
        QString error = QStringLiteral("brak prywatnego folderu tymczasowego");
        // The id keeps files of the same name apart: 7 and 9 become "7_faktura.pdf" and
        // "9_faktura.pdf". Opening the same one again replaces its copy.
        const QString path = folder + u'/' + Format(QStringLiteral("%d_%s"), item.Id, name);
        if (folder.isEmpty() || !WritePrivateFile(path, data, error)) {
            SetStatus(QStringLiteral("Nie można zapisać pliku tymczasowego: ") + error, true);
            return false;
        }
        FLastCopyPath = path;
        const QFileInfo info(path);
        // isFile follows links, so a link to a regular file would pass it; isSymLink is asked
        // separately.
        if (!info.isFile() || info.isSymLink()) {
            SetStatus(QStringLiteral("Nie można zapisać pliku tymczasowego: ") + path, true);
            return false;
        }
        // FOpener, when set, takes the place of the desktop's own opening.
        const bool opened = FOpener ? FOpener(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        Q_UNUSED(opened);
        SetStatus(Format(QStringLiteral("Otwarto plik %s."), item.FileName));
        return true;
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
    }
    return false;
}

bool TfrmPurchaseAttachments::SaveSelectedAs(const QString& path)
{
    TPurchaseAttachment item;
    if (path.isEmpty() || !SelectedItem(item))
        return false;
    try {
        const QByteArray data = FRepository->AttachmentData(item.Id);
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed open or
        // write leaves a file already at that path as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            SetStatus(QStringLiteral("Nie można zapisać pliku: ") + file.errorString(), true);
            return false;
        }
        SetStatus(Format(QStringLiteral("Zapisano plik %s."), path));
        return true;
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
    }
    return false;
}

bool TfrmPurchaseAttachments::DeleteSelected()
{
    TPurchaseAttachment item;
    // The edit right is checked here as well as on the button, so a direct call cannot get round
    // it.
    if (!FCanEdit || !SelectedItem(item))
        return false;
    try {
        FRepository->DeleteAttachment(item.Id);
        LoadItems();
        // The item is a copy, so its name is still available after LoadItems has replaced the
        // list.
        SetStatus(Format(QStringLiteral("Usunięto plik %s."), item.FileName));
        return true;
    } catch (const EPurchaseError& e) {
        SetStatus(ExceptionText(e), true);
    }
    return false;
}

} // namespace vendaro
