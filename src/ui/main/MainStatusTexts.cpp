/*
 * Keeps one text per status place and reads it through the provider registered for that place.
 * ReadAll and Read both go through ReadProvider, which stores the result by slot, while SetText
 * stores a text directly and needs no provider. Texts then joins the stored values into a list in
 * the fixed order of the places, whatever the order of registration.
 */
#include "ui/main/MainStatusTexts.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"

namespace vendaro {

const QStringList& MainStatusSlots()
{
    static const QStringList places{QStringLiteral("Ksef"),      QStringLiteral("KsefNew"),
                                   QStringLiteral("VatUe"),     QStringLiteral("Upo"),
                                   QStringLiteral("DeMinimis"), QStringLiteral("ZawNr"),
                                   QStringLiteral("VatLimit"),  QStringLiteral("Leave")};
    return places;
}

void TMainStatusTexts::Add(const TMainStatusProvider& provider)
{
    if (!MainStatusSlots().contains(provider.Slot))
        throw EArgumentError(Format(QStringLiteral("Nieznane miejsce tekstu stanu okna głównego: %s."), provider.Slot));
    if (HasProvider(provider.Slot))
        throw EArgumentError(Format(QStringLiteral("Tekst stanu „%s” ma już dostawcę."), provider.Slot));
    // Only a manual provider may come without a reader, since its text arrives through SetText.
    if (provider.When != srManual && !provider.Read)
        throw EArgumentError(Format(QStringLiteral("Tekst stanu „%s” nie ma odczytu."), provider.Slot));
    FProviders.append(provider);
}

bool TMainStatusTexts::HasProvider(const QString& slot) const
{
    for (const TMainStatusProvider& provider : FProviders)
        if (provider.Slot == slot)
            return true;
    return false;
}

void TMainStatusTexts::ReadProvider(TMainHost& host, const TMainStatusProvider& provider)
{
    // Leaves before touching the stored text, so reading a manual place again does not wipe what
    // SetText put there.
    if (!provider.Read)
        return;
    QString text;
    try {
        text = provider.Read(host);
    } catch (const std::exception& e) {
        const QString what = provider.What.isEmpty() ? provider.Slot : provider.What;
        LogWarning(QStringLiteral("Nie odczytano ") + what + QStringLiteral(": ") + ExceptionText(e));
        text.clear();
    }
    // Stored after a failed read as well: the empty text replaces the old one, which could belong
    // to the previous company.
    FTexts.insert(provider.Slot, text);
}

void TMainStatusTexts::ReadAll(TMainHost& host, TMainStatusRead when)
{
    for (const TMainStatusProvider& provider : FProviders)
        if (provider.When == when)
            ReadProvider(host, provider);
}

void TMainStatusTexts::Read(TMainHost& host, const QString& slot)
{
    for (const TMainStatusProvider& provider : FProviders)
        if (provider.Slot == slot)
            ReadProvider(host, provider);
}

void TMainStatusTexts::SetText(const QString& slot, const QString& text)
{
    if (!MainStatusSlots().contains(slot))
        throw EArgumentError(Format(QStringLiteral("Nieznane miejsce tekstu stanu okna głównego: %s."), slot));
    FTexts.insert(slot, text);
}

QStringList TMainStatusTexts::Texts() const
{
    QStringList texts;
    for (const QString& slot : MainStatusSlots()) {
        // A place never read or set gives an empty string here and is left out.
        const QString text = FTexts.value(slot);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

} // namespace vendaro
