#pragma once
// The status texts that follow the company on the status bar ("Firma: ... -
// <text> - <text>"): each module that has something to say about the chosen
// company (KSeF, VAT-UE, UPO, de minimis, ZAW-NR, the VAT limit, leave
// requests) provides its text at a fixed place. A text is read when the
// session changes, at every refresh of the view, or set by the module itself.
#include "ui/main/MainHost.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

enum TMainStatusRead {
    srSession,     // at the binding to the session and after a change of company
    srViewRefresh, // at every refresh of the session view
    srManual,      // the module sets it (SetText), e.g. from its timer job
};

struct TMainStatusProvider {
    QString Slot;  // one of MainStatusSlots
    TMainStatusRead When = srSession;
    // Reads the text; an empty text says nothing. It never shows dialogs.
    std::function<QString(TMainHost&)> Read;
    // Completes the warning "Nie odczytano <What>: <message>" of a failed read.
    QString What;
};

// The places of the texts in the order they follow the company.
const QStringList& MainStatusSlots();

class TMainStatusTexts {
public:
    // Refuses an unknown or taken place, and a provider without a reader
    // (unless it is set by hand).
    void Add(const TMainStatusProvider& provider);
    bool HasProvider(const QString& slot) const;

    // Reads the texts of the providers of that kind; a failure writes one
    // warning and leaves the text empty.
    void ReadAll(TMainHost& host, TMainStatusRead when);
    // Reads one place again (after its settings changed).
    void Read(TMainHost& host, const QString& slot);
    void SetText(const QString& slot, const QString& text);
    QString Text(const QString& slot) const { return FTexts.value(slot); }
    // Empties every text (binding to a new session).
    void Clear() { FTexts.clear(); }
    // The texts that say something, in the order of the places.
    QStringList Texts() const;

private:
    void ReadProvider(TMainHost& host, const TMainStatusProvider& provider);
    QList<TMainStatusProvider> FProviders;
    QHash<QString, QString> FTexts;
};

} // namespace vendaro
