// The attachments window: the size in KB, the private copy opened (its folder
// 0700, the file 0600, named "<id>_<file>"), types that run code refused, and
// stored names reduced to plain file names.
#include "windows/purchases/PurchaseAttachmentsForm.h"

#include "purchases/invoices/PurchaseRepositoryTestSupport.h"
#include "support/windows/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace vendaro::test {

namespace {

// Drives the attachments window against an invoice stored in a real database and checks both what
// the window reports and what lands on disk. SetUp prepares the window environment, then the
// database, then saves the invoice that the form is opened for. Source files are written into a
// temporary directory and added through the form; replacing FOpener captures the path of the
// opened copy so that its mode, size and name can be inspected. The naming and size helpers are
// called directly, without a form.
class PurchaseAttachmentsFormTest : public PurchaseDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        PurchaseDbTest::SetUp();
        FInvoice = Saved(Approved("FZ/7/2026"));
    }
    QString WriteFile(const char* name, qint64 size)
    {
        const QString path = FFiles.filePath(S(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }
    static int Mode(const QString& path)
    {
        // The struct starts zeroed, so a path that lstat cannot read gives mode 0 and fails the
        // comparison with 0600 or 0700. lstat describes a link itself rather than the file it
        // points to.
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
        // sticky bits, so a stray special bit also fails the check.
        return int(st.st_mode & 07777);
    }

    TPurchaseInvoice FInvoice;
    QTemporaryDir FFiles;
};

TEST_F(PurchaseAttachmentsFormTest, AFileIsAddedWithItsSizeAndOpenedFromAPrivateCopy)
{
    TfrmPurchaseAttachments form(nullptr, &Repo(), FInvoice.Id, FInvoice.Number, S("jkowalski"), true);
    EXPECT_FALSE(form.OpenButton->isEnabled());
    ASSERT_TRUE(form.AddFile(WriteFile("polisa.pdf", 1536)));
    // 1536 / 1024 = 1.5, written with the Polish decimal comma.
    EXPECT_EQ(form.StatusText(), S("Dodano plik polisa.pdf (1,5 KB)."));
    ASSERT_EQ(form.Items().size(), 1);
    EXPECT_TRUE(form.OpenButton->isEnabled());

    QString opened;
    form.FOpener = [&opened](const QString& path) {
        opened = path;
        return true;
    };
    ASSERT_TRUE(form.OpenSelected());
    const QString expected = QString::number(form.Items()[0].Id) + S("_polisa.pdf");
    EXPECT_EQ(QFileInfo(opened).fileName(), expected);
    EXPECT_EQ(Mode(opened), 0600);
    EXPECT_EQ(Mode(QFileInfo(opened).absolutePath()), 0700);
    EXPECT_FALSE(QFileInfo(opened).absolutePath() == QDir::tempPath());
    EXPECT_EQ(QFileInfo(opened).size(), 1536);

    // A link planted at the copy's name is replaced, never followed.
    const QString target = FFiles.filePath(S("cel.txt"));
    // QFile::link fails when the name is taken, so the first copy has to go before the link can be
    // created in its place. The target cel.txt does not exist at this point; writing through the
    // link would create it, which is what its absence after the second opening rules out.
    QFile::remove(opened);
    ASSERT_TRUE(QFile::link(target, opened));
    ASSERT_TRUE(form.OpenSelected());
    EXPECT_FALSE(QFileInfo(opened).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(form.StatusText(), S("Otwarto plik polisa.pdf."));
}

TEST_F(PurchaseAttachmentsFormTest, FilesThatRunCodeAreNotOpened)
{
    TfrmPurchaseAttachments form(nullptr, &Repo(), FInvoice.Id, FInvoice.Number, S("jkowalski"), true);
    ASSERT_TRUE(form.AddFile(WriteFile("faktura.desktop", 10)));
    bool opened = false;
    // The lambda sets the flag and would report success, so a flag still false shows that the
    // refusal came before the opener was reached.
    form.FOpener = [&opened](const QString&) { return opened = true; };
    EXPECT_FALSE(form.OpenSelected());
    EXPECT_FALSE(opened);
    EXPECT_TRUE(form.StatusIsError());
}

TEST_F(PurchaseAttachmentsFormTest, NamesAndKindsOfStoredFiles)
{
    EXPECT_EQ(SafeAttachmentFileName(S("../../etc/passwd")), S("passwd"));
    EXPECT_EQ(SafeAttachmentFileName(S("C:\\dokumenty\\polisa.pdf")), S("polisa.pdf"));
    EXPECT_EQ(SafeAttachmentFileName(S(".bashrc")), S("bashrc"));
    EXPECT_EQ(SafeAttachmentFileName(S("/")), S("plik"));
    // No line break or other control character reaches a name on disk.
    struct TCase {
        QString Stored;
        const char* OnDisk;
    };
    // Every control character turns into one space, so CR LF gives two, and leading spaces and
    // dots are dropped. In the fourth row that leaves "[31m.pdf"; a name with nothing left falls
    // back to "plik".
    const std::vector<TCase> cases = {
        {S("faktura\r\n.pdf"), "faktura  .pdf"},
        {S("a\nb\tc.pdf"), "a b c.pdf"},
        {S("raport") + QChar(0) + S(".pdf"), "raport .pdf"},
        {S("\r\n.\x1b[31m.pdf"), "[31m.pdf"},
        {S("x\u2028y\u0085z.pdf"), "x y z.pdf"},
        {S("\r\n"), "plik"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SafeAttachmentFileName(c.Stored), S(c.OnDisk)) << c.OnDisk;
    // The mixed-case entries show that the extension is compared without regard to case.
    for (const char* name : {"a.desktop", "a.SH", "a.py", "a.jar", "a.exe", "a.AppImage"})
        EXPECT_TRUE(IsExecutableAttachmentName(S(name))) << name;
    for (const char* name : {"a.pdf", "a.jpg", "a.xml", "bez_rozszerzenia"})
        EXPECT_FALSE(IsExecutableAttachmentName(S(name))) << name;
    EXPECT_EQ(PurchaseAttachmentKbText(1536), S("1,5"));
}

TEST_F(PurchaseAttachmentsFormTest, AReadOnlyWindowOnlyShowsAndSaves)
{
    // The file goes in through the repository because a window without the right to change cannot
    // add it. Being refused deletion, the window still has the file to save below.
    Repo().AddAttachment(FInvoice.Id, S("umowa.pdf"), S("umowa"), QByteArray(100, 'a'), S("jkowalski"));
    TfrmPurchaseAttachments form(nullptr, &Repo(), FInvoice.Id, FInvoice.Number, S("jkowalski"), false);
    EXPECT_EQ(form.StatusText(), S("Tylko podgląd - brak prawa zmian faktur zakupu."));
    EXPECT_FALSE(form.AddButton->isEnabled());
    EXPECT_FALSE(form.DeleteButton->isEnabled());
    EXPECT_TRUE(form.SaveAsButton->isEnabled());
    EXPECT_FALSE(form.DeleteSelected());
    const QString path = FFiles.filePath(S("kopia.pdf"));
    EXPECT_TRUE(form.SaveSelectedAs(path));
    EXPECT_EQ(QFileInfo(path).size(), 100);
}

} // namespace

} // namespace vendaro::test
