// The KSeF outbox: records, texts, the FA(3) writer slot and the preparation
// of sends (main thread, with the database).
#include "ksef/outbox/KsefOutbox.h"

#include "ksef/outbox/KsefOutboxInternal.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/db/DbParams.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefOfflineKey.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceXml.h"
#include "sales/invoices/KsefEnvironment.h"


namespace vendaro {

using ksefoutbox::DayField;
using ksefoutbox::TextField;

namespace {

QString DateText(const QDate& date) { return FormatDatePl(date); }

// Overdue and pending offline invoices also show their deadline. If none is set yet, the reason is
// shown instead, because the deadline follows once the end of the failure has been announced.
QString EntryOf(const TKsefReminder& item)
{
    if (item.Kind != krOfflineOverdue && item.Kind != krOfflinePending)
        return item.Number;
    if (item.Deadline.isValid())
        return Format(QStringLiteral("%s (termin %s)"), item.Number, DateText(item.Deadline));
    return Format(QStringLiteral("%s (%s - termin po ogłoszeniu końca)"), item.Number,
                  KsefOfflineReasonName(item.Reason));
}



// The FA(3) file of an invoice, generated now (UTC).
QString WriteInvoiceXml(const TInvoice& invoice) { return TInvoiceXml::Build(invoice, Clock::NowUtc(), KsefSystemInfo); }

// Must be given the very bytes that are sent, since a different encoding of the same text would
// give another hash.
QString FileHash(const QByteArray& bytes) { return EncodeBase64(Sha256Bytes(bytes)); }

QString UpperEnvironment(const QString& code) { return code.trimmed().toUpper(); }

} // namespace

// --- texts of the records ---

QString ShortNumberList(const QStringList& numbers)
{
    // Seven numbers give the first five followed by " i 2 innych".
    QString text = numbers.mid(0, 5).join(QStringLiteral(", "));
    if (numbers.size() > 5)
        text += Format(QStringLiteral(" i %d innych"), int(numbers.size()) - 5);
    return text;
}

QString KsefReminderKindText(TKsefReminderKind kind)
{
    switch (kind) {
    case krOfflineOverdue: return QStringLiteral("offline - termin wysyłki minął");
    case krOfflineToday: return QStringLiteral("offline - termin wysyłki dziś");
    case krOfflineRejected: return QStringLiteral("offline odrzucone przez KSeF - wyślij korektę techniczną");
    case krRejected: return QStringLiteral("odrzucone przez KSeF - popraw i wyślij ponownie");
    case krOfflinePending: return QStringLiteral("offline - do wysłania w terminie");
    case krNotSent: return QStringLiteral("nieprzyjęte do KSeF (np. błąd połączenia) - wyślij ponownie");
    case krNotPrepared: return QStringLiteral("wystawione, niewysłane do KSeF");
    case krProcessing: return QStringLiteral("wysłane, bez wyniku - odśwież stan KSeF");
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind lacks its text.
    return QString();
}

// StatusText and UrgentCount both rest on this choice. The remaining kinds can wait or are still
// within their deadline.
bool IsUrgentKsefReminder(TKsefReminderKind kind)
{
    return kind == krOfflineOverdue || kind == krOfflineToday || kind == krOfflineRejected || kind == krRejected;
}

int TKsefReminders::Count(TKsefReminderKind kind) const
{
    return int(std::count_if(Items.begin(), Items.end(), [kind](const TKsefReminder& r) { return r.Kind == kind; }));
}

int TKsefReminders::UrgentCount() const
{
    return int(std::count_if(Items.begin(), Items.end(),
                             [](const TKsefReminder& r) { return IsUrgentKsefReminder(r.Kind); }));
}

// Urgent kinds push the others out of the short text. Two overdue and three processing give "KSeF:
// 2 po terminie"; the same three alone give "KSeF: 3 do wysłania / sprawdzenia".
QString TKsefReminders::StatusText() const
{
    if (Items.empty())
        return QString();
    QStringList parts;
    // The labels are narrow literals with Polish letters, hence the conversion from UTF-8.
    const auto add = [&parts](int count, const char* text) {
        if (count > 0)
            parts << Format(QStringLiteral("%d %s"), count, QString::fromUtf8(text));
    };
    add(Count(krOfflineOverdue), "po terminie");
    add(Count(krOfflineToday), "do wysłania dziś");
    add(Count(krOfflineRejected) + Count(krRejected), "odrzucone");
    if (UrgentCount() == 0)
        add(int(Items.size()), "do wysłania / sprawdzenia");
    return QStringLiteral("KSeF: ") + parts.join(QStringLiteral(", "));
}

QString TKsefReminders::Text() const
{
    QString text;
    // Walks the enumeration by value, so krOfflineOverdue must stay its first kind and
    // krProcessing its last, with no gaps between. The order of the values is also the order of
    // the lines.
    for (int k = krOfflineOverdue; k <= krProcessing; ++k) {
        const auto kind = TKsefReminderKind(k);
        QStringList entries;
        for (const TKsefReminder& item : Items)
            if (item.Kind == kind)
                entries << EntryOf(item);
        if (entries.isEmpty())
            continue;
        text += Format(QStringLiteral("- %s: %d - %s"), KsefReminderKindText(kind), int(entries.size()),
                       ShortNumberList(entries)) +
                QStringLiteral("\r\n");
    }
    // Removes the final line break: CR and LF, like the space and the other control characters,
    // have codes below 33.
    while (!text.isEmpty() && text.back().unicode() < 33)
        text.chop(1);
    return text;
}

QString TKsefOutboxResult::Summary() const
{
    // The accepted count is always shown, even when it is zero, while the other counts appear just
    // when there is something to report.
    QString text = Format(QStringLiteral("KSeF: przyjęte %d"), Accepted);
    if (Pending > 0)
        text += Format(QStringLiteral(", w przetwarzaniu %d (sprawdź stan później)"), Pending);
    if (Rejected > 0)
        text += Format(QStringLiteral(", odrzucone %d"), Rejected);
    if (NotSent > 0)
        text += Format(QStringLiteral(", niewysłane %d"), NotSent);
    if (NotSaved > 0)
        text += Format(QStringLiteral(", nie zapisano wyniku %d (sprawdź stan ponownie)"), NotSaved);
    if (SessionUpos > 0)
        text += Format(QStringLiteral(", pobrane UPO sesji %d"), SessionUpos);
    text += u'.';
    // At most three messages are added, to keep the summary short.
    for (const QString& message : Messages.mid(0, 3))
        text += u' ' + message;
    return text;
}

// --- the outbox ---

TInvoiceKsefOutbox::TInvoiceKsefOutbox(TDbConnection* connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    // Both checks come before the connection is dereferenced below, so a bad argument ends in a
    // readable error.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Wysyłka do KSeF wymaga połączenia z bazą danych."));
    if (companyId < 1)
        throw EInvoiceKsefError(QStringLiteral("Wybierz firmę - wysyłka do KSeF dotyczy wybranej firmy."));
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

TInvoiceKsefOutbox::~TInvoiceKsefOutbox() = default;

// Depends just on whether the company record can be found; KSeF settings and certificates are not
// looked at here.
bool TInvoiceKsefOutbox::CanUseKsef()
{
    TCompany company;
    return FCompanies->FindById(FCompanyId, company);
}

TInvoice TInvoiceKsefOutbox::LoadInvoice(int invoiceId)
{
    TInvoiceRepository repository(FConnection, FCompanyId);
    return repository.Load(invoiceId);
}

// A missing row returns the defaults with Exists false, so callers test Exists before they trust
// any other field.
TKsefOutboxRow TInvoiceKsefOutbox::ReadRow(int invoiceId)
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT srodowisko, stan, plik_xml, numer_ksef, skrot_pliku, tryb_offline, kod_qr_offline, "
                              "termin_wysylki, skrot_pliku_korygowanego, przyczyna_offline, koniec_awarii "
                              "FROM faktura_ksef WHERE id_faktura = :id"));
    SetParamId(q, u"id", invoiceId);
    q.Open();
    TKsefOutboxRow row;
    if (q.Eof())
        return row;
    row.Exists = true;
    row.EnvironmentCode = TextField(q, u"srodowisko").toUpper();
    row.State = q.FieldByName(u"stan").AsInteger();
    row.Xml = TextField(q, u"plik_xml");
    row.KsefNumber = TextField(q, u"numer_ksef");
    row.FileHash = TextField(q, u"skrot_pliku");
    // NULL in the offline column counts as an ordinary online row.
    row.Offline = !q.FieldByName(u"tryb_offline").IsNull() && q.FieldByName(u"tryb_offline").AsInteger() != 0;
    row.OfflineQrUrl = TextField(q, u"kod_qr_offline");
    row.SendDeadline = DayField(q, u"termin_wysylki");
    row.CorrectedHash = TextField(q, u"skrot_pliku_korygowanego");
    const TDbField reason = q.FieldByName(u"przyczyna_offline");
    row.OfflineReason = KsefOfflineReasonFromCode(reason.IsNull() ? 0 : reason.AsInteger());
    row.OfflineEndDate = DayField(q, u"koniec_awarii");
    return row;
}

// Turns each invoice that may be sent into a row in state 1 plus an entry in the plan, and each
// other one into a text in Skipped, so one unsuitable invoice does not stop the rest. In the stan
// column 1 is prepared, 2 is being processed by KSeF and 3 is accepted. The plan holds the file
// bytes themselves, so the sending step need not read them from the database.
TKsefOutboxPlan TInvoiceKsefOutbox::PrepareSend(const QList<int>& invoiceIds, const QString& environmentCode,
                                                const QString& user)
{
    TKsefOutboxPlan plan;
    const QString env = UpperEnvironment(environmentCode);
    plan.EnvironmentCode = env;
    for (const int id : invoiceIds) {
        TInvoice invoice;
        // An invoice that cannot be loaded is listed with its error and the loop goes on.
        try {
            invoice = LoadInvoice(id);
        } catch (const Exception& e) {
            plan.Skipped << e.Message();
            continue;
        }
        if (invoice.State != isIssued) {
            plan.Skipped << Format(QStringLiteral("%s - wysyła się tylko wystawione faktury."), invoice.Number);
            continue;
        }
        if (invoice.External) {
            plan.Skipped << Format(QStringLiteral("%s - faktura spoza programu (nie wysyła się)."), invoice.Number);
            continue;
        }
        if (invoice.Ksef.OutsideKsef) {
            plan.Skipped << Format(QStringLiteral("%s - wystawiona poza KSeF w czasie awarii całkowitej (nie wysyła "
                                                  "się)."),
                                   invoice.Number);
            continue;
        }
        const TKsefOutboxRow row = ReadRow(id);
        QString xml;
        bool offline = false;
        QString correctedHash;
        if (row.Exists) {
            const bool sameEnv = row.EnvironmentCode == env;
            // Acceptance in PROD blocks sending to any environment. Acceptance elsewhere blocks
            // just that environment, so an invoice accepted in a test environment can still be
            // sent to PROD afterwards, and its row is then overwritten.
            if (row.State == 3 && (sameEnv || row.EnvironmentCode == QLatin1String("PROD"))) {
                plan.Skipped << Format(QStringLiteral("%s - już przyjęta w KSeF (%s, numer %s)."), invoice.Number,
                                       row.EnvironmentCode, row.KsefNumber);
                continue;
            }
            // Sending again while KSeF still works on the first copy could register the invoice
            // twice, so its result has to be awaited.
            if (sameEnv && row.State == 2) {
                plan.Skipped << Format(QStringLiteral("%s - przetwarzana w KSeF - sprawdź stan."), invoice.Number);
                continue;
            }
            // An offline invoice stays offline when it is sent again. Its QR link was built for
            // one environment, so it cannot be moved to another.
            if (row.Offline && row.State != 3) {
                if (!sameEnv) {
                    plan.Skipped << Format(QStringLiteral("%s - faktura offline wystawiona dla środowiska %s."),
                                           invoice.Number, row.EnvironmentCode);
                    continue;
                }
                offline = true;
                correctedHash = row.CorrectedHash;
                // In state 4 the hash of the earlier file becomes the corrected hash, and it must
                // be taken here, before the update overwrites skrot_pliku. A corrected hash that
                // is already stored is kept, so after several attempts it still refers to the
                // first file.
                if (row.State == 4 && correctedHash.isEmpty())
                    correctedHash = row.FileHash;
            }
            // A prepared file is sent as it was stored. Building it again would put in a new
            // creation time and change the hash, and the QR link of an offline invoice contains
            // that hash.
            if (sameEnv && row.State == 1)
                xml = row.Xml;
        }
        if (xml.isEmpty())
            xml = WriteInvoiceXml(invoice);
        // The hash in the database and the bytes in the plan come from this one conversion, so
        // they match.
        const QByteArray bytes = xml.toUtf8();
        const QString hash = FileHash(bytes);

        TDbQuery q(*FConnection);
        if (row.Exists) {
            // Clears the numbers, dates and errors of the previous attempt. COALESCE keeps a
            // stored corrected hash when the new one is blank, and the offline QR link, deadline
            // and reason are not in the list, so they stay as they were.
            q.SetSQL(QStringLiteral(
                "UPDATE faktura_ksef SET srodowisko = :srodowisko, stan = 1, numer_ksef = NULL, "
                "numer_referencyjny = NULL, numer_sesji = NULL, plik_xml = :plik_xml, skrot_pliku = :skrot_pliku, "
                "tryb_offline = :tryb_offline, skrot_pliku_korygowanego = COALESCE(:skrot_pliku_korygowanego, "
                "skrot_pliku_korygowanego), data_wyslania = NULL, data_przyjecia = NULL, upo = NULL, "
                "kod_bledu = NULL, opis_bledu = NULL, wyslal = :wyslal WHERE id_faktura = :id_faktura"));
            SetParamInteger(q, u"tryb_offline", offline ? 1 : 0);
            SetParamTextNullIfBlank(q, u"skrot_pliku_korygowanego", correctedHash);
        } else {
            // A row that did not exist is always an online one, hence the fixed 0; offline rows
            // are created by PrepareOffline. The two parameters set above exist in the UPDATE
            // alone.
            q.SetSQL(QStringLiteral(
                "INSERT INTO faktura_ksef (id_faktura, srodowisko, stan, plik_xml, skrot_pliku, tryb_offline, wyslal) "
                "VALUES (:id_faktura, :srodowisko, 1, :plik_xml, :skrot_pliku, 0, :wyslal)"));
        }
        SetParamId(q, u"id_faktura", id);
        SetParamText(q, u"srodowisko", env);
        SetParamMemoNotNull(q, u"plik_xml", xml);
        SetParamText(q, u"skrot_pliku", hash);
        SetParamTextNullIfBlank(q, u"wyslal", user.trimmed());
        q.ExecSQL();
        // Added after the row has been written, so the plan names no invoice whose database row is
        // missing.
        plan.Invoices.push_back({id, bytes, offline, correctedHash});
    }
    return plan;
}

// Makes an issued invoice ready to be handed over before KSeF has it: stores its file, the signed
// QR link and the deadline for sending, and returns that deadline. It handles one invoice, so a
// refusal is thrown instead of being listed. All checks, the certificate included, come before the
// single write at the end.
QDate TInvoiceKsefOutbox::PrepareOffline(int invoiceId, const QString& environmentCode, const QString& user,
                                         TKsefOfflineReason reason, const QDate& endDate)
{
    const QString env = UpperEnvironment(environmentCode);
    TKsefEnvironment environment = keTest;
    if (!TryParseKsefEnvironment(env, environment))
        throw EInvoiceKsefError(QStringLiteral("Nieznane środowisko KSeF: \"") + environmentCode + QStringLiteral("\"."));
    const TInvoice invoice = LoadInvoice(invoiceId);
    const QString& number = invoice.Number;
    if (invoice.State != isIssued)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - w trybie offline wystawia się tylko wystawione faktury."),
                                       number));
    if (invoice.External)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - faktura spoza programu (nie wysyła się do KSeF)."), number));
    if (reason == korTotalFailure)
        throw EInvoiceKsefError(
            QStringLiteral("Awaria całkowita KSeF - faktura poza KSeF (MarkOutsideKsef), nie tryb offline."));
    if (invoice.Ksef.OutsideKsef)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - wystawiona poza KSeF w czasie awarii całkowitej - najpierw "
                                                      "cofnij to oznaczenie."),
                                       number));
    const TKsefOutboxRow row = ReadRow(invoiceId);
    if (row.Exists && row.State == 3)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - już przyjęta w KSeF (numer %s)."), number, row.KsefNumber));
    if (row.Exists && row.State == 2)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - przetwarzana w KSeF - sprawdź stan."), number));
    // A repeated call changes nothing and returns the stored deadline, even if another reason or
    // end date is given now. The file and its QR link must stay as they are, because a copy may
    // already have been printed.
    if (row.Exists && row.Offline && row.State == 1 && row.EnvironmentCode == env)
        return row.SendDeadline;

    // An end date is kept just for the reasons that depend on one. If it is not known yet it stays
    // empty, and SetOfflineEnd can fill it in later.
    const QDate end = KsefOfflineReasonNeedsEndDate(reason) && endDate.isValid() ? endDate : QDate();
    if (end.isValid() && end > Clock::Today())
        throw EInvoiceKsefError(Format(QStringLiteral("Koniec %s (%s) nie może być w przyszłości - podaj go po "
                                                      "ogłoszeniu przez MF."),
                                       KsefOfflineReasonName(reason), DateText(end)));
    // An invoice issued on the very day the failure ended still passes; one issued a day later
    // does not.
    if (end.isValid() && end < invoice.IssueDate)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - faktura wystawiona po zakończeniu %s (%s) - wybierz "
                                                      "offline24 albo wyślij ją do KSeF."),
                                       number, KsefOfflineReasonName(reason), DateText(end)));

    // Declared outside the block below because settings points into it until the end of the
    // method. It is used when no shared repository has been set.
    std::unique_ptr<TKsefSettingsRepository> ownSettings;
    TKsefSettingsRepository* settings = Settings;
    if (!settings) {
        ownSettings = std::make_unique<TKsefSettingsRepository>(FConnection);
        ownSettings->CreateSchema();
        settings = ownSettings.get();
    }
    TKsefStoredOfflineCertificate certificate;
    // The certificate must be both active for this company and environment and valid at this
    // moment, judged in UTC.
    if (!settings->FindActiveOfflineCertificate(FCompanyId, environment, certificate) ||
        !certificate.IsUsableAt(Clock::NowUtc()))
        throw EInvoiceKsefError(QStringLiteral("Brak ważnego certyfikatu KSeF trybu offline - administrator wystąpi o "
                                               "niego w oknie „Ustawienia KSeF” (przycisk „Certyfikat offline”)."));

    // A file already prepared for sending to this environment is taken over; in any other case a
    // new one is built.
    const QString xml = row.Exists && row.State == 1 && row.EnvironmentCode == env ? row.Xml : WriteInvoiceXml(invoice);
    const QByteArray bytes = xml.toUtf8();
    // One digest serves both places: the link gets it as Base64Url, which avoids the "+" and "/"
    // that have a meaning in addresses, and the column gets it as standard Base64.
    const QByteArray digest = Sha256Bytes(bytes);
    const QString sellerNip = invoice.HasParty(ipkSeller) ? invoice.PartyOf(ipkSeller).TaxId : QString();
    // Owned here and passed on as a raw pointer, so it has to live until the link has been built.
    const std::unique_ptr<TKsefOfflineKey> key = TKsefOfflineKey::Import(certificate.KeyBlob);
    const QString link = TKsefOfflineQr::CertificateLink(environment, sellerNip, sellerNip, certificate.SerialNumber,
                                                         EncodeBase64Url(digest), key.get());
    const QDate deadline = KsefOfflineDeadline(reason, invoice.IssueDate, end);

    TDbQuery q(*FConnection);
    // Starts the row afresh as an offline one. Unlike the update in PrepareSend, this one also
    // clears the corrected hash, because the file stored now is a first version and corrects
    // nothing.
    if (row.Exists)
        q.SetSQL(QStringLiteral(
            "UPDATE faktura_ksef SET srodowisko = :srodowisko, stan = 1, numer_ksef = NULL, numer_referencyjny = NULL, "
            "numer_sesji = NULL, plik_xml = :plik_xml, skrot_pliku = :skrot_pliku, tryb_offline = 1, "
            "kod_qr_offline = :kod_qr_offline, termin_wysylki = :termin_wysylki, przyczyna_offline = "
            ":przyczyna_offline, koniec_awarii = :koniec_awarii, skrot_pliku_korygowanego = NULL, data_wyslania = NULL, "
            "data_przyjecia = NULL, upo = NULL, kod_bledu = NULL, opis_bledu = NULL, wyslal = :wyslal "
            "WHERE id_faktura = :id_faktura"));
    else
        q.SetSQL(QStringLiteral(
            "INSERT INTO faktura_ksef (id_faktura, srodowisko, stan, plik_xml, skrot_pliku, tryb_offline, "
            "kod_qr_offline, termin_wysylki, przyczyna_offline, koniec_awarii, wyslal) VALUES (:id_faktura, "
            ":srodowisko, 1, :plik_xml, :skrot_pliku, 1, :kod_qr_offline, :termin_wysylki, :przyczyna_offline, "
            ":koniec_awarii, :wyslal)"));
    SetParamId(q, u"id_faktura", invoiceId);
    SetParamText(q, u"srodowisko", env);
    SetParamMemoNotNull(q, u"plik_xml", xml);
    SetParamText(q, u"skrot_pliku", EncodeBase64(digest));
    SetParamTextNullIfBlank(q, u"kod_qr_offline", link);
    SetParamDate(q, u"termin_wysylki", deadline);
    SetParamSmallInt(q, u"przyczyna_offline", qint16(KsefOfflineReasonCode(reason)));
    SetParamDate(q, u"koniec_awarii", end);
    SetParamTextNullIfBlank(q, u"wyslal", user.trimmed());
    q.ExecSQL();
    return deadline;
}

bool TInvoiceKsefOutbox::IsOutsideKsef(int invoiceId)
{
    // COUNT returns one row even when nothing matches, so no end-of-data check is needed.
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) AS ile FROM faktura_poza_ksef WHERE id_faktura = :id"));
    SetParamId(q, u"id", invoiceId);
    q.Open();
    return q.FieldByName(u"ile").AsInteger() > 0;
}

// An invoice has either a row for KSeF or a mark that it was issued outside it. Invoices that KSeF
// has accepted or is processing are refused, and so are offline ones; an online row in another
// state is deleted and replaced by the mark. Marking a second time does nothing.
void TInvoiceKsefOutbox::MarkOutsideKsef(int invoiceId, const QString& user)
{
    const TInvoice invoice = LoadInvoice(invoiceId);
    const QString& number = invoice.Number;
    if (invoice.State != isIssued)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - poza KSeF oznacza się tylko wystawione faktury."), number));
    if (invoice.External)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - faktura spoza programu (nie wysyła się do KSeF)."), number));
    if (IsOutsideKsef(invoiceId))
        return;
    const TKsefOutboxRow row = ReadRow(invoiceId);
    if (row.Exists && row.State == 3)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - już przyjęta w KSeF (numer %s)."), number, row.KsefNumber));
    if (row.Exists && row.State == 2)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - przetwarzana w KSeF - sprawdź stan."), number));
    // Such an invoice carries QR codes that announce it will be sent to KSeF, so it cannot be
    // taken out afterwards.
    if (row.Exists && row.Offline)
        throw EInvoiceKsefError(Format(QStringLiteral("%s - wystawiona w trybie offline (kody QR) - wyślij ją do "
                                                      "KSeF."),
                                       number));
    // The delete and the insert belong together; done separately, a failure between them would
    // leave the invoice with neither record.
    TDbTransaction transaction(*FConnection);
    if (row.Exists) {
        TDbQuery d(*FConnection, QStringLiteral("DELETE FROM faktura_ksef WHERE id_faktura = :id"));
        SetParamId(d, u"id", invoiceId);
        d.ExecSQL();
    }
    TDbQuery q(*FConnection, QStringLiteral("INSERT INTO faktura_poza_ksef (id_faktura, przyczyna, oznaczyl, "
                                            "data_oznaczenia) VALUES (:id, 1, :oznaczyl, :data_oznaczenia)"));
    SetParamId(q, u"id", invoiceId);
    SetParamTextNullIfBlank(q, u"oznaczyl", user.trimmed());
    SetParamDateNotNull(q, u"data_oznaczenia", Clock::Now());
    q.ExecSQL();
    transaction.Commit();
    // Written after the commit, so the log does not report a mark that was not stored.
    LogInfo(Format(QStringLiteral("KSeF: faktura %s wystawiona poza KSeF (awaria całkowita KSeF) - %s."), number,
                   user.trimmed()));
}

// The subquery limits the delete to invoices of this company. The KSeF row removed by
// MarkOutsideKsef is not restored, so the invoice counts as not yet prepared.
void TInvoiceKsefOutbox::UnmarkOutsideKsef(int invoiceId)
{
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM faktura_poza_ksef WHERE id_faktura = :id AND id_faktura IN "
                                            "(SELECT id FROM faktura WHERE id_firma = :id_firma)"));
    SetParamId(q, u"id", invoiceId);
    SetParamId(q, u"id_firma", FCompanyId);
    q.ExecSQL();
}

// Picks two groups: invoices without a KSeF row issued on or after the start date, and invoices
// whose row for this environment is in state 1, or in state 4 and offline. The date does not limit
// the second group: with a start on the 10th, an invoice of the 5th is left out without a row but
// taken with one in state 1. Online rows in state 4 are not repeated automatically.
QList<int> TInvoiceKsefOutbox::AutoSendCandidates(const QString& environmentCode, const QDate& from, int max)
{
    TDbQuery q(*FConnection,
               QStringLiteral(
                   "SELECT f.id FROM faktura f LEFT JOIN faktura_ksef k ON k.id_faktura = f.id WHERE f.id_firma = "
                   ":id_firma AND f.stan = :stan AND f.spoza_programu = 0 AND ((k.id_faktura IS NULL AND "
                   "f.data_wystawienia >= :od) OR (k.srodowisko = :srodowisko AND (k.stan = 1 OR (k.stan = 4 AND "
                   "k.tryb_offline = 1)))) AND NOT EXISTS (SELECT 1 FROM faktura_poza_ksef z WHERE z.id_faktura = "
                   "f.id) ORDER BY f.data_wystawienia, f.id"));
    SetParamId(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"stan", InvoiceStateCode(isIssued));
    // Without a valid start date the default KSeF start applies, so older invoices are not sent by
    // accident.
    SetParamDate(q, u"od", from.isValid() ? from : DefaultKsefStart());
    SetParamText(q, u"srodowisko", UpperEnvironment(environmentCode));
    q.Open();
    QList<int> ids;
    // The oldest invoices come first, so the limit postpones the newer ones. A limit of zero or
    // less gives an empty list.
    while (!q.Eof() && ids.size() < max) {
        ids << q.FieldByName(u"id").AsInteger();
        q.Next();
    }
    return ids;
}

// Counts rows by the same conditions that SetOfflineEnd uses for its update, so the number tells
// how many invoices still wait for an end date.
int TInvoiceKsefOutbox::OfflineWithoutEnd(const QString& environmentCode, TKsefOfflineReason reason)
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT COUNT(*) AS ile FROM faktura_ksef k JOIN faktura f ON f.id = k.id_faktura WHERE "
                              "f.id_firma = :id_firma AND k.srodowisko = :srodowisko AND k.tryb_offline = 1 AND "
                              "k.przyczyna_offline = :przyczyna AND k.koniec_awarii IS NULL AND k.stan <> 3"));
    SetParamId(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", UpperEnvironment(environmentCode));
    SetParamSmallInt(q, u"przyczyna", qint16(KsefOfflineReasonCode(reason)));
    q.Open();
    return q.FieldByName(u"ile").AsInteger();
}

// Records the announced end of a failure for the offline invoices that were waiting for it and
// returns how many were changed. Reasons without an end date, missing dates and future dates are
// refused before anything is written.
int TInvoiceKsefOutbox::SetOfflineEnd(const QString& environmentCode, TKsefOfflineReason reason, const QDate& endDate,
                                      const QString& user)
{
    if (!KsefOfflineReasonNeedsEndDate(reason))
        throw EInvoiceKsefError(QStringLiteral("Termin faktur offline24 nie zależy od końca awarii."));
    const QDate day = endDate;
    if (!day.isValid())
        throw EInvoiceKsefError(Format(QStringLiteral("Podaj dzień zakończenia: %s."), KsefOfflineReasonName(reason)));
    if (day > Clock::Today())
        throw EInvoiceKsefError(Format(QStringLiteral("Koniec %s (%s) nie może być w przyszłości - podaj go po "
                                                      "ogłoszeniu przez MF."),
                                       KsefOfflineReasonName(reason), DateText(day)));
    // The end day takes the place of the issue date as well, so a single deadline applies to the
    // whole group although the invoices were issued on different days.
    const QDate deadline = KsefOfflineDeadline(reason, day, day);
    const QString env = UpperEnvironment(environmentCode);
    // Rows that already have an end date keep it and their deadline, so a second call with another
    // day does not move them. Accepted invoices are left alone because their deadline no longer
    // matters.
    TDbQuery q(*FConnection,
               QStringLiteral("UPDATE faktura_ksef SET koniec_awarii = :koniec_awarii, termin_wysylki = "
                              ":termin_wysylki WHERE srodowisko = :srodowisko AND tryb_offline = 1 AND "
                              "przyczyna_offline = :przyczyna AND koniec_awarii IS NULL AND stan <> 3 AND id_faktura "
                              "IN (SELECT id FROM faktura WHERE id_firma = :id_firma)"));
    SetParamDate(q, u"koniec_awarii", day);
    SetParamDate(q, u"termin_wysylki", deadline);
    SetParamText(q, u"srodowisko", env);
    SetParamSmallInt(q, u"przyczyna", qint16(KsefOfflineReasonCode(reason)));
    SetParamId(q, u"id_firma", FCompanyId);
    const int changed = q.ExecSQL();
    // Nothing is logged when no invoice was waiting.
    if (changed > 0)
        LogInfo(Format(QStringLiteral("KSeF: koniec %s %s (%s) - termin wysyłki %d faktur offline: %s (użytkownik "
                                      "%s)."),
                       KsefOfflineReasonName(reason), day.toString(QStringLiteral("yyyy-MM-dd")), env, changed,
                       deadline.toString(QStringLiteral("yyyy-MM-dd")), user.trimmed()));
    return changed;
}

// Collects two kinds of questions for KSeF, told apart by the last field of the entry: false asks
// for the result of an invoice in state 2, and true asks for the UPO of a session whose invoices
// were accepted. Rows without a session or reference number are left out, as there is nothing to
// ask by.
TKsefOutboxPlan TInvoiceKsefOutbox::PrepareRefresh(const QString& environmentCode)
{
    TKsefOutboxPlan plan;
    plan.EnvironmentCode = UpperEnvironment(environmentCode);
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT k.id_faktura, k.numer_sesji, k.numer_referencyjny FROM faktura_ksef k JOIN faktura "
                              "f ON f.id = k.id_faktura WHERE f.id_firma = :id_firma AND k.srodowisko = :srodowisko AND "
                              "k.stan = 2 AND k.numer_sesji IS NOT NULL AND k.numer_referencyjny IS NOT NULL ORDER BY "
                              "k.id"));
    SetParamId(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", plan.EnvironmentCode);
    for (q.Open(); !q.Eof(); q.Next())
        plan.Refresh.push_back({q.FieldByName(u"id_faktura").AsInteger(), TextField(q, u"numer_sesji"),
                                TextField(q, u"numer_referencyjny"), false});

    // Finds accepted invoices whose session has no stored UPO yet. Once it is stored, NOT EXISTS
    // drops the whole session from later refreshes.
    TDbQuery u(*FConnection,
               QStringLiteral("SELECT k.id_faktura, k.numer_sesji, k.numer_referencyjny FROM faktura_ksef k JOIN faktura "
                              "f ON f.id = k.id_faktura WHERE f.id_firma = :id_firma AND k.srodowisko = :srodowisko AND "
                              "k.stan = 3 AND k.numer_sesji IS NOT NULL AND k.numer_referencyjny IS NOT NULL AND NOT "
                              "EXISTS (SELECT 1 FROM faktura_ksef_upo_sesji u WHERE u.id_firma = f.id_firma AND "
                              "u.srodowisko = k.srodowisko AND u.numer_sesji = k.numer_sesji) ORDER BY k.id DESC"));
    SetParamId(u, u"id_firma", FCompanyId);
    SetParamText(u, u"srodowisko", plan.EnvironmentCode);
    QStringList sessions;
    // The limit counts sessions, not rows, and the newest rows come first, so one refresh asks for
    // at most 20 sessions. Older ones get their turn when the UPOs of these have been stored.
    for (u.Open(); !u.Eof() && sessions.size() < 20; u.Next()) {
        const QString session = TextField(u, u"numer_sesji");
        // One UPO covers the whole session, so its first invoice stands for the rest: three
        // accepted invoices from one session add one entry.
        if (sessions.contains(session, Qt::CaseInsensitive))
            continue;
        sessions << session;
        plan.Refresh.push_back(
            {u.FieldByName(u"id_faktura").AsInteger(), session, TextField(u, u"numer_referencyjny"), true});
    }
    return plan;
}

} // namespace vendaro
