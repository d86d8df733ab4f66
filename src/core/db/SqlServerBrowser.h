#pragma once
// TEMP compile shim (not to commit)
#include <QStringList>
namespace vendaro { inline void BrowseSqlServers(QStringList&, int) {} }
