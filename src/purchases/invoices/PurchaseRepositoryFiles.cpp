// The child data of a purchase changed one at a time: payments, attached files
// and the received FA(3) file. None of it changes the invoice's version.
#include "purchases/invoices/PurchaseRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/OutsideInput.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/PurchaseRepositoryInternal.h"
#include "purchases/invoices/PurchaseRowMaps.h"

#include <QCryptographicHash>

namespace vendaro {


namespace {

// The messages hold Polish letters, so they are written as UTF-16 literals and copied into a
// QString without depending on a narrow encoding.
QString L(const char16_t* text) { return QString::fromUtf16(text); }

// The last part of a path written with either kind of separator.
QString FileNamePart(const QString& path)
{
    // lastIndexOf gives -1 for a separator that is absent, so the larger index is the last
    // separator of either kind: "C:\scan/a.pdf" gives "a.pdf". A path ending in a separator gives
    // an empty name, which AddAttachment refuses.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

// "10,0": megabytes with one decimal and a decimal comma.
QString MegabytesText(qint64 bytes)
{
    // 1572864 bytes divided by 1048576 is 1.5, shown as "1,5".
    return QString::number(double(bytes) / 1048576.0, 'f', 1).replace(u'.', u',');
}

// The company's rows of a child table, joined to the header.
const QString kOfCompany =
    QStringLiteral(" AND id_faktura_zakupu IN (SELECT id FROM faktura_zakupu WHERE id_firma = :id_firma)");

} // namespace

// --- payments -------------------------------------------------------------------------

TPurchasePayments TPurchaseRepository::GetPayments(int invoiceId)
{
    // The query below filters by invoice id alone, without the company condition, so the invoice
    // is checked first.
    EnsureInvoiceExists(invoiceId);
    TDbQuery q(FConnection, QStringLiteral("SELECT id, data_zaplaty, kwota, forma_platnosci, opis, utworzyl, data_utworzenia "
                                           "FROM faktura_zakupu_zaplata WHERE id_faktura_zakupu = :id "
                                           "ORDER BY data_zaplaty, id"));
    SetParamInteger(q, u"id", invoiceId);
    TPurchasePayments list;
    q.Open();
    const auto reader = purchasemaps::Payment().Reader(q);
    for (; !q.Eof(); q.Next()) {
        TPurchasePayment p = reader.Read();
        // The SELECT leaves out id_faktura_zakupu, so the owner comes from the argument.
        p.PurchaseId = invoiceId;
        list << p;
    }
    return list;
}

// Both days count whole. The upper bound is the day after `to`, compared with "less than": for 31
// January the limit is 1 February, so a payment stored with a time on the 31st is still found. The
// join to the header keeps out other companies' payments, and the creator and creation time are
// not read here.
TPurchasePayments TPurchaseRepository::GetPaymentsInPeriod(const QDate& from, const QDate& to)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT z.id, z.id_faktura_zakupu, z.data_zaplaty, z.kwota, z.forma_platnosci, "
                                           "z.opis FROM faktura_zakupu_zaplata z JOIN faktura_zakupu f ON f.id = "
                                           "z.id_faktura_zakupu WHERE f.id_firma = :id_firma AND z.data_zaplaty >= :od "
                                           "AND z.data_zaplaty < :do_nastepnego_dnia ORDER BY z.data_zaplaty, z.id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamDate(q, u"od", from);
    SetParamDate(q, u"do_nastepnego_dnia", to.addDays(1));
    TPurchasePayments list;
    q.Open();
    const auto reader = purchasemaps::Payment().Reader(q);
    for (; !q.Eof(); q.Next())
        list << reader.Read();
    return list;
}

void TPurchaseRepository::AddPayment(TPurchasePayment& payment, const QString& user)
{
    // Within a batch AddPayments has already cleared the notes, so a single payment must not clear
    // them again.
    if (FPaymentBatch == 0)
        FCorrectionNotes.clear();
    EnsureInvoiceExists(payment.PurchaseId);
    if (!payment.PaymentDate.isValid())
        throw EPurchaseError(L(u"Podaj datę zapłaty."));
    // Zero is refused but a negative amount passes, since it records a refund from the supplier.
    if (payment.Amount.IsZero())
        throw EPurchaseError(L(u"Podaj kwotę zapłaty (ujemna - zwrot od dostawcy)."));
    // The work is done on a copy, so a failed insert leaves the caller's payment without a new id,
    // author or time.
    TPurchasePayment stored = payment;
    stored.CreatedBy = user.trimmed();
    stored.CreatedAt = Clock::Now();
    stored.Id = InsertRow(QStringLiteral("faktura_zakupu_zaplata"), purchasemaps::Payment().InsertColumns(),
                          [&](TDbQuery& q) { purchasemaps::Payment().Bind(q, stored); });
    payment = stored;
    NotifyPaymentChange(payment.PurchaseId, user);
}

void TPurchaseRepository::AddPayments(TPurchasePayments& payments, const QString& user)
{
    FCorrectionNotes.clear();
    FBatchInvoiceIds.clear();
    // Ids are assigned as the rows go in. Should a later payment fail, those rows are rolled back,
    // and the caller's list must not keep ids that no longer exist.
    TPurchasePayments stored = payments;
    // A value above zero tells AddPayment that it runs inside a batch. It has to return to its
    // former value on both the normal and the failing way out.
    ++FPaymentBatch;
    try {
        RunInTransaction(FConnection, [&] {
            for (TPurchasePayment& p : stored)
                AddPayment(p, user);
        });
    } catch (...) {
        // Without this step later single payments would still be treated as part of a batch and
        // would stop clearing the notes. The collected invoice ids go too, because their payments
        // were not kept.
        --FPaymentBatch;
        FBatchInvoiceIds.clear();
        throw;
    }
    // The counter drops before the loop below, so those notifications run outside the batch and
    // after the transaction block has ended.
    --FPaymentBatch;
    payments = stored;
    // The member is emptied before the first notification, so the loop walks a list of its own and
    // an exception leaves no ids behind for the next batch.
    const QList<int> changed = std::exchange(FBatchInvoiceIds, {});
    for (int id : changed)
        NotifyPaymentChange(id, user);
}

void TPurchaseRepository::DeletePayment(int paymentId, const QString& user)
{
    FCorrectionNotes.clear();
    int invoiceId = 0;
    // The payment row is what links to its invoice, so the invoice id must be read before the
    // delete. With no active hook the query is saved and the id stays 0.
    if (HookActive()) {
        TDbQuery q(FConnection, QStringLiteral("SELECT id_faktura_zakupu FROM faktura_zakupu_zaplata WHERE id = :id")
                                    + kOfCompany);
        SetParamInteger(q, u"id", paymentId);
        SetParamInteger(q, u"id_firma", FCompanyId);
        q.Open();
        if (!q.Eof())
            invoiceId = q.Field(0).AsInteger();
    }
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM faktura_zakupu_zaplata WHERE id = :id") + kOfCompany);
    SetParamInteger(q, u"id", paymentId);
    SetParamInteger(q, u"id_firma", FCompanyId);
    // A payment of another company fails the company condition, deletes no row and is reported
    // just like a missing one.
    if (q.ExecSQL() == 0)
        throw EPurchaseError(Format("Zapłata o identyfikatorze %d nie istnieje.", paymentId));
    NotifyPaymentChange(invoiceId, user);
}

// --- attachments ------------------------------------------------------------------------

TPurchaseAttachments TPurchaseRepository::GetAttachments(int invoiceId)
{
    EnsureInvoiceExists(invoiceId);
    // The content column is left out, so listing does not load files of up to 10 MB each;
    // AttachmentData fetches one when needed.
    TDbQuery q(FConnection, QStringLiteral("SELECT id, nazwa_pliku, opis, rozmiar, utworzyl, data_utworzenia FROM "
                                           "faktura_zakupu_zalacznik WHERE id_faktura_zakupu = :id ORDER BY id"));
    SetParamInteger(q, u"id", invoiceId);
    TPurchaseAttachments list;
    for (q.Open(); !q.Eof(); q.Next()) {
        TPurchaseAttachment a;
        // Fields are read by position, so their order must follow the SELECT above.
        a.Id = q.Field(0).AsInteger();
        a.PurchaseId = invoiceId;
        a.FileName = q.Field(1).AsString();
        a.Description = q.Field(2).AsString();
        a.Size = q.Field(3).AsLargeInt();
        a.CreatedBy = q.Field(4).AsString();
        a.CreatedAt = q.Field(5).AsDateTime();
        list << a;
    }
    return list;
}

TPurchaseAttachment TPurchaseRepository::AddAttachment(int invoiceId, const QString& fileName, const QString& description,
                                                       const QByteArray& data, const QString& user)
{
    EnsureInvoiceExists(invoiceId);
    TPurchaseAttachment a;
    a.PurchaseId = invoiceId;
    // The folder is cut off first, then control characters become spaces, so a name made of
    // nothing else is trimmed to empty and refused below.
    a.FileName = ControlCharsToSpaces(FileNamePart(fileName)).trimmed().left(260);
    if (a.FileName.isEmpty())
        throw EPurchaseError(L(u"Podaj nazwę pliku załącznika."));
    if (data.isEmpty())
        throw EPurchaseError(Format("Plik %s jest pusty.", a.FileName));
    // The limit applies to the raw bytes, before encoding: exactly 10485760 bytes pass, one more
    // is refused.
    if (data.size() > kPurchaseAttachmentMaxBytes)
        throw EPurchaseError(Format("Plik %s ma %s MB - załącznik może mieć najwyżej %d MB.", a.FileName,
                                    MegabytesText(data.size()), int(kPurchaseAttachmentMaxBytes / 1048576)));
    a.Description = description.trimmed().left(256);
    a.Size = data.size();
    a.CreatedBy = user.trimmed();
    a.CreatedAt = Clock::Now();
    // The content is stored as Base64 text, about a third longer: 10485760 bytes become 13981016
    // characters. Base64 is plain ASCII, so the Latin-1 conversion loses nothing, while `rozmiar`
    // keeps the raw size.
    const QString encoded = QString::fromLatin1(data.toBase64());
    a.Id = InsertRow(QStringLiteral("faktura_zakupu_zalacznik"),
                     QStringLiteral("id_faktura_zakupu, nazwa_pliku, opis, rozmiar, dane, utworzyl, data_utworzenia"),
                     [&](TDbQuery& q) {
                         SetParamInteger(q, u"id_faktura_zakupu", invoiceId);
                         SetParamTextNotNull(q, u"nazwa_pliku", a.FileName);
                         SetParamTextNullIfBlank(q, u"opis", a.Description);
                         SetParamLargeInt(q, u"rozmiar", a.Size);
                         SetParamMemoNotNull(q, u"dane", encoded);
                         SetParamTextTrimmed(q, u"utworzyl", a.CreatedBy, 50);
                         SetParamDate(q, u"data_utworzenia", a.CreatedAt);
                     });
    return a;
}

QByteArray TPurchaseRepository::AttachmentData(int attachmentId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT dane FROM faktura_zakupu_zalacznik WHERE id = :id") + kOfCompany);
    SetParamInteger(q, u"id", attachmentId);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Eof())
        throw EPurchaseError(Format("Załącznik o identyfikatorze %d nie istnieje.", attachmentId));
    // Reverses the encoding done in AddAttachment; both must change together, or stored files
    // become unreadable.
    return QByteArray::fromBase64(q.Field(0).AsString().toLatin1());
}

void TPurchaseRepository::DeleteAttachment(int attachmentId)
{
    TDbQuery q(FConnection, QStringLiteral("DELETE FROM faktura_zakupu_zalacznik WHERE id = :id") + kOfCompany);
    SetParamInteger(q, u"id", attachmentId);
    SetParamInteger(q, u"id_firma", FCompanyId);
    // The number of deleted rows serves as the existence check, so no separate query is needed.
    if (q.ExecSQL() == 0)
        throw EPurchaseError(Format("Załącznik o identyfikatorze %d nie istnieje.", attachmentId));
}

// --- the received FA(3) file ---------------------------------------------------------------

void TPurchaseRepository::SaveXml(int invoiceId, const QString& xml, const QString& source)
{
    EnsureInvoiceExists(invoiceId);
    // Trimming serves this test alone; the text is stored and hashed with its outer whitespace.
    if (xml.trimmed().isEmpty())
        throw EPurchaseError(L(u"Plik faktury jest pusty."));
    // The digest covers the UTF-8 form of the text, so whoever compares it must encode the same
    // way. Its 32 bytes give 44 Base64 characters.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(xml.toUtf8(), QCryptographicHash::Sha256).toBase64());
    // Delete and insert share a transaction, so a failed insert does not cost the invoice its
    // earlier file. On the first save the delete simply finds no row.
    RunInTransaction(FConnection, [&] {
        TDbQuery del(FConnection, QStringLiteral("DELETE FROM faktura_zakupu_plik WHERE id_faktura_zakupu = :id"));
        SetParamInteger(del, u"id", invoiceId);
        del.ExecSQL();
        InsertRow(QStringLiteral("faktura_zakupu_plik"),
                  QStringLiteral("id_faktura_zakupu, plik_xml, skrot_pliku, zrodlo, data_zapisu"), [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura_zakupu", invoiceId);
                      SetParamMemoNotNull(q, u"plik_xml", xml);
                      SetParamTextNotNull(q, u"skrot_pliku", digest);
                      SetParamTextTrimmed(q, u"zrodlo", source, 20);
                      SetParamDate(q, u"data_zapisu", Clock::Now());
                  });
    });
}

QString TPurchaseRepository::LoadXml(int invoiceId)
{
    EnsureInvoiceExists(invoiceId);
    return StoredXml(invoiceId);
}

} // namespace vendaro
