/*
 * Edits the SMTP settings of one mailbox, a company's or, under the id ProgramMailAccountId, the
 * program's own, and can try them with a test message. The constructor builds the controls and
 * LoadSettings fills them; SendTest and Save both read them back through Settings, so a test uses
 * what is typed, saved or not. The stored password is not put in its field but kept in
 * FStoredPassword, and it applies as long as the field is empty. The rights given to the
 * constructor disable controls, and SendTest and Save check them again.
 */
#include "windows/settings/MailSettingsForm.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSender.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"
#include "windows/settings/FormHelpers.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace vendaro {

namespace {

// Serves as the window title, as the short name set by ProgramAccount and as the account's name in
// the log.
const QString kProgramAccount = QStringLiteral("Konto e-mail programu");

// Server, port and encryption of two widely used public mailboxes: the one
// on port 465 takes TLS from the start, the one on port 587 switches to it
// with STARTTLS; both need the box ticked.
const QString kServerHelp = QStringLiteral(
    "Przykłady: Gmail - serwer smtp.gmail.com, port 465, połączenie szyfrowane, hasło aplikacji (utworzone na koncie "
    "Google, nie zwykłe hasło); Outlook.com - serwer smtp-mail.outlook.com, port 587, połączenie szyfrowane. "
    "Dane innych skrzynek (serwer SMTP, port, szyfrowanie) podaje ich dostawca w ustawieniach poczty.");

} // namespace

// The base class is constructed before FCompany is set, so the title arguments have to test the
// company parameter itself and cannot call IsProgramAccount.
TfrmMailSettings::TfrmMailSettings(QWidget* owner, TProgramParameters* parameters, const TCompany& company,
                                   bool canEdit, bool isAdmin)
    : TAppCodeForm(owner,
                   company.Id == ProgramMailAccountId ? kProgramAccount : QStringLiteral("Poczta e-mail firmy"),
                   company.Id == ProgramMailAccountId ? QStringLiteral("kody resetu hasła użytkowników")
                                                      : company.ShortName),
      FParameters(parameters), FCompany(company), FCanEdit(canEdit), FIsAdmin(isAdmin)
{
    setObjectName(QStringLiteral("frmMailSettings"));
    setWindowTitle(TitleText());

    // 2. The pages.
    FTabs = AddGroup("grpPages", Body(), QString(), ldTabbed);
    TAppGroup* server = AddGroup("tsServer", FTabs, QStringLiteral("Serwer poczty (SMTP)"));
    FHostEdit = AddText("edHost", server, QStringLiteral("Serwer:"), 200);
    TAppGroup* portRow = AddPanel("pnlPort", server, ldHorizontal);
    FPortEdit = new QSpinBox;
    FPortEdit->setObjectName(QStringLiteral("sePort"));
    // Covers every 16-bit port number. The spin box clamps a stored value outside the range, so
    // 70000 would show as 65535 and be saved that way.
    FPortEdit->setRange(0, 65535);
    SetDesignFixedWidth(FPortEdit, 90);
    AddItem(portRow, FPortEdit, QStringLiteral("Port:"));
    FSslCheck = AddCheck("chkSsl", portRow, QStringLiteral("Połączenie szyfrowane (SSL/TLS)"));
    portRow->BoxLayout()->addStretch(1);
    FUserEdit = AddText("edUser", server, QStringLiteral("Użytkownik (zwykle adres skrzynki):"), 200);
    FPasswordEdit = AddText("edPassword", server, QStringLiteral("Hasło:"), 200);
    FPasswordEdit->setEchoMode(QLineEdit::Password);
    // This replaces the whole set of hints, so each wanted one must be named. They ask input
    // methods and on-screen keyboards not to suggest or remember what is typed.
    FPasswordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // LoadSettings shows this label only when a password is stored; without one, an empty field
    // really means no password.
    FPasswordInfo = AddLabel("lblPasswordInfo", server,
                             QStringLiteral("Hasło zapisane - wpisz je tylko, gdy chcesz je zmienić."), true);
    AddLabel("lblServerHelp", server, kServerHelp, true);

    TAppGroup* sender = AddGroup("tsSender", FTabs, QStringLiteral("Nadawca"));
    FFromEdit = AddText("edFrom", sender, QStringLiteral("Adres e-mail nadawcy:"), 254);
    FFromNameEdit = AddText("edFromName", sender, QStringLiteral("Nazwa nadawcy:"), 100);
    FCopyCheck = AddCheck("chkCopy", sender,
                          QStringLiteral("Kopia ukryta każdej wiadomości na adres nadawcy (zostaje w skrzynce firmy)"));

    TAppGroup* reset = AddGroup("tsReset", FTabs, QStringLiteral("Kody resetu hasła"));
    // The button to the program account is made only in a company's window, so the program
    // account's window cannot open itself again.
    if (IsProgramAccount()) {
        AddLabel("lblResetInfo", reset,
                 QStringLiteral(
                     "Z tego konta program wysyła kody „Nie pamiętam hasła” z okna logowania - przed pocztą firm. Wyłączenie konta: usuń serwer i zapisz."),
                 true);
    } else {
        TAppGroup* resetRow = AddPanel("pnlReset", reset, ldHorizontal);
        FProgramAccountButton = AddButton("btnProgramAccount", resetRow, QStringLiteral("Konto e-mail programu..."),
                                          aiMail, [this] { ProgramAccountClick(); });
        FProgramAccountButton->setToolTip(QStringLiteral("Osobna skrzynka do kodów resetu hasła (tylko administrator)"));
        QLabel* info = AddLabel(
            "lblResetInfo", resetRow,
            QStringLiteral(
                "Kody „Nie pamiętam hasła” wysyła konto e-mail programu (także w parametrach programu - zakładka „Poczta e-mail”), a gdy go nie ma - poczta firmy. Tylko ustawienia zapisane przez administratora."),
            true);
        resetRow->BoxLayout()->setStretchFactor(info, 1);
    }

    // 3. The test row below the pages.
    TAppGroup* testRow = AddPanel("pnlTest", Body(), ldHorizontal);
    // SendTest reports EMailError itself; other failures derived from Exception end here, on the
    // status line, and the window stays open.
    FTestButton = AddButton("btnTest", testRow, QStringLiteral("Wyślij test"), aiMail, [this] {
        try {
            SendTest();
        } catch (const Exception& e) {
            SetStatus(e.Message(), true);
        }
    });
    QLabel* testInfo = AddLabel(
        "lblTestInfo", testRow,
        QStringLiteral("Wiadomość testowa na adres nadawcy - sprawdzenie ustawień przed zapisem."), true);
    testRow->BoxLayout()->setStretchFactor(testInfo, 1);

    // 4. The footer.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        // The window closes only after a completed save. When Save returns false or throws, it
        // stays open with the typed values still in the fields.
        try {
            if (Save())
                done(mrOk);
        } catch (const Exception& e) {
            SetStatus(e.Message(), true);
        }
    });
    AddFooterButton("btnCancel", FCanEdit ? QStringLiteral("Anuluj") : QStringLiteral("Zamknij"), aiCancel, nullptr,
                    mrCancel);

    // Needs all the fields, and FPasswordInfo too, to exist already, because it writes to them
    // directly.
    LoadSettings();

    // 8. Editing needs the right; the program account needs an administrator.
    for (QWidget* control : std::initializer_list<QWidget*>{FHostEdit, FPortEdit, FSslCheck, FUserEdit, FPasswordEdit,
                                                            FFromEdit, FFromNameEdit, FCopyCheck, FTestButton,
                                                            FSaveButton})
        SetControlEnabled(control, FCanEdit);
    // Depends on the administrator right alone: an administrator can use it even where FCanEdit is
    // false and the company's own fields are disabled.
    if (FProgramAccountButton)
        SetControlEnabled(FProgramAccountButton, FIsAdmin);

    resize(640, sizeHint().height());
}

TfrmMailSettings::~TfrmMailSettings() = default;

// Not a real company, only a carrier of the id and a name. Email and Name stay unset, so
// LoadSettings has no sender address to propose and takes the program's title as the sender name.
TCompany TfrmMailSettings::ProgramAccount()
{
    TCompany company;
    company.Id = ProgramMailAccountId;
    company.ShortName = kProgramAccount;
    return company;
}

bool TfrmMailSettings::Execute(TProgramParameters* parameters, const TCompany& company, bool canEdit, bool isAdmin)
{
    TfrmMailSettings form(nullptr, parameters, company, canEdit, isAdmin);
    // True only after a successful save, since mrOk is set nowhere but in the Save button's
    // handler.
    return RunModal(form) == mrOk;
}

QTabWidget* TfrmMailSettings::Pages() const { return FTabs->Tabs(); }

QWidget* TfrmMailSettings::InitialFocusControl() const { return FHostEdit; }

QString TfrmMailSettings::AccountText() const
{
    // Worded to follow "ustawienia" in a sentence, as in "Zapisano ustawienia poczty firmy ABC."
    // The test message uses the same form, so a change here has to suit both.
    return IsProgramAccount() ? QStringLiteral("konta e-mail programu")
                              : QStringLiteral("poczty firmy ") + FCompany.ShortName;
}

QString TfrmMailSettings::LogName() const { return IsProgramAccount() ? kProgramAccount : FCompany.ShortName; }

void TfrmMailSettings::LoadSettings()
{
    // 5. Stored values, or the defaults of an account never saved.
    QString error;
    // The fields are filled from the result even when error is set; the error is shown at the end,
    // once everything else is in place.
    const TMailSettings stored = ReadMailSettings(FParameters, FCompany.Id, error);
    // Kept for Settings, which falls back on it when the password field is left empty.
    FStoredPassword = stored.Password;
    FHostEdit->setText(stored.Host);
    FPortEdit->setValue(stored.Port);
    FSslCheck->setChecked(stored.UseSsl);
    FUserEdit->setText(stored.UserName);
    FPasswordEdit->clear();
    // The company's address is only a proposal here: it reaches the store when the user saves.
    FFromEdit->setText(stored.FromAddress.isEmpty() ? FCompany.Email : stored.FromAddress);
    QString fromName = stored.FromName;
    // A missing sender name is proposed too: the program's title for its own account, otherwise
    // the company's full name, or its short name when the full one is empty. A company with no
    // full name and the short name ABC gets ABC.
    if (fromName.isEmpty()) {
        if (IsProgramAccount())
            fromName = AppTitle();
        else
            fromName = FCompany.Name.isEmpty() ? FCompany.ShortName : FCompany.Name;
    }
    FFromNameEdit->setText(fromName);
    FCopyCheck->setChecked(stored.CopyToSelf);

    // 6.
    SetControlVisible(FPasswordInfo, !FStoredPassword.isEmpty());

    // 7.
    if (!error.isEmpty()) {
        // One message at most, the most pressing first: a read error, then incomplete settings,
        // then complete ones not saved by an administrator. Completeness is judged on the stored
        // values, so a proposed address or name does not count.
        SetStatus(error, true);
    } else if (stored.IsComplete()) {
        if (!stored.SavedByAdmin)
            SetStatus(QStringLiteral(
                "Ustawienia zapisał użytkownik bez uprawnień administratora - ta skrzynka nie wysyła kodów resetu hasła, dopóki administrator nie zapisze ich ponownie."));
    } else {
        SetStatus((IsProgramAccount() ? QStringLiteral("Konto e-mail programu nie jest ustawione")
                                      : QStringLiteral("Poczta firmy nie jest ustawiona"))
                  + QStringLiteral(" - wpisz dane skrzynki i sprawdź je przyciskiem „Wyślij test”."));
    }
}

// Leaves CopyToSelf and SavedByAdmin false because no control passed in holds them; Settings fills
// in the first and Save the second.
TMailSettings MailSettingsFromFields(const QLineEdit* host, const QSpinBox* port, const QCheckBox* ssl,
                                     const QLineEdit* user, const QLineEdit* password, const QString& storedPassword,
                                     const QLineEdit* from, const QLineEdit* fromName)
{
    TMailSettings s;
    s.Host = host->text().trimmed();
    s.Port = port->value();
    s.UseSsl = ssl->isChecked();
    s.UserName = user->text().trimmed();
    // An empty field means the stored password is kept. Unlike the other texts the password is not
    // trimmed, since spaces may belong to it.
    s.Password = password->text().isEmpty() ? storedPassword : password->text();
    s.FromAddress = from->text().trimmed();
    s.FromName = fromName->text().trimmed();
    s.CopyToSelf = false;
    s.SavedByAdmin = false;
    return s;
}

// The sender writes to its own address, so s.FromAddress must be filled in. The account text has
// to fit after "ustawienia", as AccountText does. For port 465 with encryption the last line ends
// "port 465, połączenie szyfrowane."
TMailMessage MailTestMessage(const TMailSettings& s, const QString& account)
{
    TMailMessage message;
    message.ToAddress = s.FromAddress;
    message.Subject = QStringLiteral("Test poczty - ") + AppTitle();
    message.Body = QStringLiteral("Wiadomość testowa z programu ") + AppTitle() + QStringLiteral(" - ustawienia ")
                   + account + QStringLiteral(" działają.") + QStringLiteral("\r\n\r\n")
                   + QStringLiteral("Serwer: ") + s.Host + QStringLiteral(", port ") + QString::number(s.Port)
                   + (s.UseSsl ? QStringLiteral(", połączenie szyfrowane.") : QStringLiteral(", bez szyfrowania."));
    return message;
}

TMailSettings TfrmMailSettings::Settings() const
{
    TMailSettings s = MailSettingsFromFields(FHostEdit, FPortEdit, FSslCheck, FUserEdit, FPasswordEdit,
                                             FStoredPassword, FFromEdit, FFromNameEdit);
    s.CopyToSelf = FCopyCheck->isChecked();
    return s;
}

bool TfrmMailSettings::SendTest()
{
    if (!FCanEdit)
        return false;
    // A local copy, so switching off CopyToSelf below changes neither the check box nor what Save
    // will store.
    TMailSettings s = Settings();
    // An empty text means there is nothing to object to. This runs before the message is built,
    // because the sender's address becomes its recipient.
    const QString problem = s.Validate();
    if (!problem.isEmpty()) {
        SetStatus(problem, true);
        return false;
    }

    const TMailMessage message = MailTestMessage(s, AccountText());
    // The test goes to the sender alone: a blind copy would bring it twice.
    s.CopyToSelf = false;

    // The wait cursor belongs to this block, so it is restored before either outcome reaches the
    // status line, also when Send throws.
    try {
        // Sent while the window waits; the sender's time-outs bound the wait.
        masterdata::TWaitCursor wait;
        // The program account has only a marker for an id, so its sender is made without one; a
        // company's sender is made for that company's id. Either way the settings passed to Send
        // are those from the fields.
        const IMailSenderPtr sender = IsProgramAccount() ? NewMailSender() : CreateMailSender(FCompany.Id);
        sender->Send(s, message);
    } catch (const EMailError& e) {
        SetStatus(e.Message(), true);
        LogWarningFmt(QStringLiteral("Poczta firmy %s: test nieudany - %s"), LogName(), e.Message());
        return false;
    }
    SetStatus(Format("Wysłano wiadomość testową na adres %s - sprawdź skrzynkę.", s.FromAddress));
    // Of the settings only the server and port are logged here, not the user name or the password.
    LogInfoFmt(QStringLiteral("Poczta firmy %s: wysłano wiadomość testową (%s:%d)."), LogName(), s.Host, s.Port);
    return true;
}

bool TfrmMailSettings::Save()
{
    if (!FCanEdit)
        return false;
    // A right to edit is not enough for the program account. This case gets a message because
    // FCanEdit alone leaves the Save button enabled, whereas without FCanEdit the button is
    // disabled.
    if (IsProgramAccount() && !FIsAdmin) {
        SetStatus(QStringLiteral("Konto e-mail programu może zmienić tylko administrator."), true);
        return false;
    }
    TMailSettings s = Settings();
    // Set anew on each save, so it describes the last one: if an administrator saves and then an
    // ordinary user does, the mark is gone, and LoadSettings says that the mailbox sends no reset
    // codes.
    s.SavedByAdmin = FIsAdmin;
    try {
        // Validate is not called here, unlike in SendTest. What the store refuses with EMailError
        // is shown on the status line, and the false result keeps the window open.
        TMailSettingsStore::Save(FParameters, FCompany.Id, s);
    } catch (const EMailError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // Gives, for example, "Zapisano ustawienia poczty firmy ABC (administrator)."
    LogInfoFmt(QStringLiteral("Zapisano ustawienia %s%s."), AccountText(),
               FIsAdmin ? QStringLiteral(" (administrator)") : QString());
    return true;
}

void TfrmMailSettings::ProgramAccountClick()
{
    if (!FIsAdmin)
        return;
    // Editing can be passed as true because only an administrator gets this far. The result is not
    // needed: the program account is stored under its own id, so the fields of this window stay
    // valid.
    Execute(FParameters, ProgramAccount(), true, FIsAdmin);
}

} // namespace vendaro
