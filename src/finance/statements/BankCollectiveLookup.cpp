/*
 * Answers from two caches before it asks the provider. Identifiers with invoices outlast NewPass,
 * while empty answers and the failure text are dropped there and asked for again in the next pass.
 */
#include "finance/statements/BankCollectiveLookup.h"

#include <exception>

namespace vendaro {

TBankCollectiveLookup::TBankCollectiveLookup(IKsefCollectiveIdProviderPtr provider) : FProvider(std::move(provider)) {}

void TBankCollectiveLookup::NewPass()
{
    FPass.clear();
    FError.clear();
}

bool TBankCollectiveLookup::TryInvoicesOf(const QString& identifier, QStringList& invoices)
{
    invoices.clear();
    if (!Enabled())
        return false;
    const QString id = NormalizeCollectiveId(identifier);
    if (const auto known = FKnown.constFind(id); known != FKnown.cend()) {
        invoices = *known;
        return true;
    }
    if (const auto empty = FPass.constFind(id); empty != FPass.cend()) {
        invoices = *empty;
        return true;
    }
    // Comes after both caches, so an identifier answered earlier can still be read after a
    // failure; only new questions are refused.
    if (!FError.isEmpty())
        return false;
    ++FCalls;
    QStringList answer;
    bool failed = true;
    // KSeF may be out of reach: the first failure of a pass is kept and ends
    // the asking; the caller turns it into a note on the operation.
    try {
        answer = FProvider->InvoicesOf(id);
        failed = false;
    } catch (const Exception& e) {
        FError = e.Message().trimmed();
    } catch (const std::exception& e) {
        FError = QString::fromUtf8(e.what()).trimmed();
    } catch (...) {
    }
    if (failed) {
        // FError is also the flag that stops the pass, so a failure without a text needs one, or
        // the next identifier would be asked again.
        if (FError.isEmpty())
            FError = QStringLiteral("brak połączenia z KSeF");
        return false;
    }
    for (const QString& text : answer) {
        const QString number = text.trimmed().toUpper();
        if (!number.isEmpty() && !invoices.contains(number))
            invoices.append(number);
    }
    if (invoices.isEmpty())
        FPass.insert(id, invoices);
    else
        FKnown.insert(id, invoices);
    return true;
}

} // namespace vendaro
