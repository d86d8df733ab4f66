#pragma once
// The row mappings of the statement store's tables, shared by its import,
// queries and marks.
#include "core/db/RowMap.h"
#include "finance/statements/BankStatementRecords.h"

namespace vendaro {

const TRowMap<TBankOperation>& OperationMap();
const TRowMap<TStoredBankOperation>& StoredMap();
const TRowMap<TBankWhiteListInfo>& WhiteListMap();
const TRowMap<TBankOperationLink>& LinkMap();
const TRowMap<TBankStatement>& StatementMap();

} // namespace vendaro
