#pragma once
#include "base/Exceptions.h"

#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;

VENDARO_EXCEPTION(EProgramParameterError, Exception);

// Program-wide settings as name and text rows of the table parametr_programu.
class TProgramParameters {
public:
    // Refuses a missing connection.
    explicit TProgramParameters(TDbConnection* connection);

    bool Exists(const QString& name) const;
    QString GetString(const QString& name, const QString& defaultValue = {}) const;
    int GetInteger(const QString& name, int defaultValue = 0) const;
    bool GetBoolean(const QString& name, bool defaultValue = false) const;
    void SetString(const QString& name, const QString& value);
    void SetInteger(const QString& name, int value);
    void SetBoolean(const QString& name, bool value);
    void Delete(const QString& name);
    // The names that begin with the prefix, exactly and with case, sorted.
    QStringList Names(const QString& prefix) const;

    TDbConnection& Connection() const { return *FConnection; }

private:
    std::optional<QString> Read(const QString& name) const;

    TDbConnection* FConnection;
};

// Registers the migration step of parametr_programu.
void RegisterProgramParametersMigration();

} // namespace vendaro
