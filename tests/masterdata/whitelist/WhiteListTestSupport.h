#pragma once
// Fixtures of the white-list tests: the stored archives, a writer of plain
// ("Copy") 7z archives for flat files made in the test, and flat-file JSON.
#include "masterdata/whitelist/WhiteList.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vendaro::test {

QByteArray WhiteListFixture(const QString& name);

// A 7z archive holding the files uncompressed in one folder, with CRCs and a
// plain header.
QByteArray MakeCopySevenZip(const QList<QPair<QString, QByteArray>>& files);

// The hash of an account pair as the ministry computes it.
QString PairHash(const QDate& day, const QString& nip, const QString& account, int transformations);

struct TFlatFileSpec {
    QDate Day;
    int Transformations = 3;
    QStringList Active;
    QStringList Exempt;
    QStringList Masks;
};
QByteArray MakeFlatFileJson(const TFlatFileSpec& spec);
// The day's archive: "<day>.json" and its "<day>.json.sha512sum".
QByteArray MakeFlatFileArchive(const TFlatFileSpec& spec);
QString Sha512Hex(const QByteArray& data);

} // namespace vendaro::test
