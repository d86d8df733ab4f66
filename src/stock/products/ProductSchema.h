#pragma once
// The migration module "Towary": every table of the product catalogue and of
// stock work (products, units, components, warehouses, stock documents and
// lines, orders, price lists, stocktaking, FIFO batches).
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;

extern const QString kProductMigrationModule; // "Towary"

// Registers the eleven steps on the global migrator, once; after "Firmy".
void RegisterProductMigrations();

// The statements of one step on this connection's dialect (1..11). Steps 2 and
// 3 widen CHECKs: on SQLite they rewrite the stored table text instead (see
// RewriteSqliteCheck), so their statement lists hold only the other changes.
QStringList ProductSchemaStatements(const TDbConnection& connection, int version);
int ProductSchemaVersionCount();

// SQLite cannot alter a constraint: the stored CREATE TABLE text of `table`
// has each pair's first text replaced by its second, in one UPDATE, with the
// schema version raised so that every connection reloads it; the database's
// integrity is checked afterwards. `table` comes from a fixed list in code.
void RewriteSqliteCheck(TDbConnection& connection, const QString& table,
                        const QList<QPair<QString, QString>>& replacements);

} // namespace vendaro
