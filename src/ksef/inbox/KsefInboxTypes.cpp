/*
 * Translates the kinds and states of inbox invoices into stored codes, captions and the KSeF query
 * subject, and puts the outcome of a sync into words for the user. The codes tie the enums to the
 * database rows, so they must stay stable. The texts are built from the counters and stop message
 * that the sync gathers. Apart from the wait, which blocks the thread, the functions keep no state
 * and depend only on their arguments.
 */
#include "ksef/inbox/KsefInboxTypes.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/OutsideInput.h"

#include <thread>

namespace vendaro {

int KsefInboxKindCode(TKsefInboxKind kind) { return kind == kikSales ? 1 : 2; }

// Unlike the states, no code is refused here: whatever is not 1 is read as a purchase.
TKsefInboxKind KsefInboxKindFromCode(int code) { return code == 1 ? kikSales : kikPurchase; }

QString KsefInboxKindCaption(TKsefInboxKind kind)
{
    return kind == kikSales ? QStringLiteral("sprzedaż") : QStringLiteral("zakup");
}

TKsefInvoiceSubject KsefInboxKindSubject(TKsefInboxKind kind) { return kind == kikSales ? kisSeller : kisBuyer; }

// The code is the enumerator's position plus one, so reordering the enum would change the meaning
// of stored rows and of the SQL that names states by number.
int KsefInboxStateCode(TKsefInboxState state) { return int(state) + 1; }

TKsefInboxState KsefInboxStateFromCode(int code)
{
    // Checked before the cast, which would otherwise let an unknown code through as a state with
    // no caption. Code 5 gives enum value 4, while 0 and 6 throw.
    if (code < 1 || code > 5)
        throw EArgumentOutOfRangeError(Format(QStringLiteral("Nieznany stan faktury z KSeF: %d."), code));
    return TKsefInboxState(code - 1);
}

QString KsefInboxStateCaption(TKsefInboxState state)
{
    switch (state) {
    case kbsToDownload:
        return QStringLiteral("do pobrania");
    case kbsDownloaded:
        return QStringLiteral("pobrana");
    case kbsImported:
        return QStringLiteral("w programie");
    case kbsSkipped:
        return QStringLiteral("pominięta");
    case kbsError:
        return QStringLiteral("błąd");
    }
    return {};
}

bool IsReadableInvoiceForm(const TKsefInvoiceMetadata& metadata) { return metadata.IsFaInvoice(); }

QString TKsefInboxItem::CounterpartyName() const
{
    return Kind == kikPurchase ? Metadata.SellerName : Metadata.BuyerName;
}

QString TKsefInboxItem::CounterpartyId() const { return Kind == kikPurchase ? Metadata.SellerNip : Metadata.BuyerId; }

int IndexOfKsefInboxItem(const TKsefInboxItems& items, int id)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].Id == id)
            return int(i);
    return -1;
}

int CountKsefInboxItems(const TKsefInboxItems& items, TKsefInboxState state)
{
    int count = 0;
    for (const TKsefInboxItem& item : items)
        if (item.State == state)
            ++count;
    return count;
}

// The first three counts are shown even when zero; the others appear only above zero.
QString KsefSyncSummary(const TKsefSyncResult& r)
{
    QString text = Format(QStringLiteral("Nowe faktury w KSeF: %d, pobrane pliki: %d, przeniesione do programu: %d"),
                          r.NewInvoices, r.Downloaded, r.Imported);
    if (r.Linked > 0)
        text += Format(QStringLiteral(", już w programie (powiązane): %d"), r.Linked);
    if (r.VehiclesAssigned > 0)
        text += Format(QStringLiteral(", pojazd z podpowiedzi przypisany fakturom do sprawdzenia: %d"), r.VehiclesAssigned);
    if (r.PaymentsAdded > 0)
        text += Format(
            QStringLiteral(", zapłata (z pliku, kartą albo poleceniem zapłaty) dopisana fakturom do sprawdzenia: %d"),
            r.PaymentsAdded);
    if (r.Skipped > 0)
        text += Format(QStringLiteral(", pominięte: %d"), r.Skipped);
    if (r.Errors > 0)
        text += Format(QStringLiteral(", błędy: %d"), r.Errors);
    text += u'.';
    if (r.Remaining > 0) {
        text += Format(QStringLiteral(" Czeka na pobranie: %d"), r.Remaining);
        // With no stop message the rest is put down to the download limit; otherwise the reason
        // follows in the next sentence.
        text += r.StopMessage.isEmpty() ? QStringLiteral(" (limit pobrań - pobierz ponownie później).") : QStringLiteral(".");
    }
    if (!r.StopMessage.isEmpty())
        text += u' ' + r.StopMessage;
    if (!r.Corrections.isEmpty())
        text += u' ' + r.Corrections.join(u' ');
    return text;
}

QString KsefRateLimitMessage(int seconds, bool files)
{
    QString text = files ? QStringLiteral("Limit KSeF: 64 pobrania plików faktur na godzinę")
                         : QStringLiteral("Limit KSeF: 20 zapytań o listę faktur na godzinę");
    // Covers a limit for which no usable waiting time was given.
    if (seconds < 1)
        return text + QStringLiteral(" - pobierz ponownie później.");
    // Minutes are rounded up, so the user does not come back too early: 60 seconds give 1, 61 give
    // 2.
    return text + Format(QStringLiteral(" - pobierz ponownie po %s (za %d min)."), RetryTimeText(seconds),
                         (seconds + 59) / 60);
}

// Blocks the calling thread for the whole time; zero or less returns at once.
void IKsefInvoiceSource::Wait(int seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

} // namespace vendaro
