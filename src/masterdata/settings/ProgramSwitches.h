#pragma once
// Settings of other modules that live in the program parameters and are the
// same on every workstation of the database: the white-list data folder, the
// registry keys (CEIDG token, REGON key), the background exchange-rate check
// and the KSeF warnings of the status bar.
#include <QString>

namespace vendaro {

class TProgramParameters;

inline constexpr int WhiteListDirectoryMaxLength = 240;
inline constexpr int CeidgTokenMaxLength = 2000;
inline constexpr int RegonKeyMaxLength = 100;

struct TWhiteListSettings {
    // Folder of the white-list data files shared by all workstations (a network
    // share); empty: each computer's own local folder.
    QString DataDirectory;
    // Download the day's list automatically after the program starts.
    bool AutoDownload = true;

    // The first problem of the trimmed folder text; true when there is none.
    bool Validate(QString& message) const;
};

TWhiteListSettings ReadWhiteListSettings(const TProgramParameters* parameters);
// Raises EProgramParameterError with the check's message before writing anything.
void SaveWhiteListSettings(TProgramParameters* parameters, const TWhiteListSettings& settings);
// Whether this computer can create the folder and write into it (a probe file
// is written and deleted; a folder made here stays). Empty is fine: each
// computer then uses its local folder.
bool CheckWhiteListDirectory(const QString& directory, QString& message);

// The stored form of the CEIDG token and back (see ProtectedText.h).
QString ProtectCeidgToken(const QString& token);
QString UnprotectCeidgToken(const QString& stored);

// The token, or empty with the reason in `error` when the stored one cannot be
// read (damaged, or written by another installation). Never raises for that.
QString TryReadCeidgToken(const TProgramParameters* parameters, QString& error);
// The same without the reason: a token that cannot be read is empty.
QString ReadCeidgToken(const TProgramParameters* parameters);
// Stores the trimmed token protected; an empty one deletes the stored token.
void SaveCeidgToken(TProgramParameters* parameters, const QString& token);

// The user key of the statistical office's REGON service, kept like the CEIDG token.
QString TryReadRegonKey(const TProgramParameters* parameters, QString& error);
QString ReadRegonKey(const TProgramParameters* parameters);
void SaveRegonKey(TProgramParameters* parameters, const QString& key);

// After login: find and download the missing exchange rates of the year in the
// background, on a connection of its own (default off).
bool ReadRatesBackgroundCheck(const TProgramParameters* parameters);
void SaveRatesBackgroundCheck(TProgramParameters* parameters, bool value);

// Warnings about the end of KSeF login on the main window's status bar (default on).
bool ReadKsefTokenWarning(const TProgramParameters* parameters);
void SaveKsefTokenWarning(TProgramParameters* parameters, bool value);

} // namespace vendaro
