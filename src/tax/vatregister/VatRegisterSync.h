#pragma once
// Brings stored register entries in line with what the documents give now,
// inside the caller's transaction: adds what is new, rewrites what changed,
// removes what no document gives any more. An entry the user corrected by hand
// is left as it is and listed among the skipped.
#include "tax/vatregister/VatRegisterRows.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QDateTime>

namespace vendaro {

class TDbConnection;

class TVatRegisterSync {
public:
    TVatRegisterSync(TDbConnection& connection, TVatRegisterImportResult& result);

    // stored: the entries of the scope as they are; desired: what the
    // documents give for the same scope. Entries match by source, document,
    // kind and period.
    void Apply(const TVatRegisterEntries& stored, const TVatRegisterEntries& desired);

private:
    TVatRegisterImportResult& FResult;
    TVatRegisterWriter FWriter;
    QDateTime FNow;
};

// Whether Apply would change anything (an entry corrected by hand counts as unchanged).
bool VatRegisterSyncChanges(const TVatRegisterEntries& stored, const TVatRegisterEntries& desired);

// The key an imported entry is matched by.
QString VatRegisterSourceKey(const TVatRegisterEntry& entry);

} // namespace vendaro
