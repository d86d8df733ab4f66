#pragma once
// The KSeF inbox table declared once against its record.
#include "core/db/RowMap.h"
#include "ksef/inbox/KsefInboxTypes.h"

namespace vendaro::ksefinbox {

// ksef_faktura: a listed invoice and what became of it. The links to the
// purchase or the invoice and the moments of download and import are written
// by their own statements (read only here); whether the file is stored is a
// computed column the caller reads.
const TRowMap<TKsefInboxItem>& InboxRow();

} // namespace vendaro::ksefinbox
