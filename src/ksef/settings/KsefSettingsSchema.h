#pragma once
// The migration module "KSeF": the tables of the company KSeF settings, the
// access data per environment and the certificates the program keeps.
#include <QString>
#include <QStringList>

namespace vendaro {

class TDbConnection;

inline const QString kKsefMigrationModule = QStringLiteral("KSeF");

// Registers the seven steps with the global migrator (once per process).
void RegisterKsefSettingsMigrations();

void CreateKsefSettingsTablesV1(TDbConnection& connection);
void CreateKsefCertificateTableV2(TDbConnection& connection);
void AddKsefObligationDateV3(TDbConnection& connection);
void AddKsefAutoSendV4(TDbConnection& connection);
void AddKsefAutoDownloadV5(TDbConnection& connection);
void ExtendKsefCertificatesV6(TDbConnection& connection);
void NormalizeKsefCertificateSerialsV7(TDbConnection& connection);

} // namespace vendaro
