#pragma once
// TEMP compile shim (not to commit)
#include <QString>
namespace vendaro {
struct TDbConnectionParams { QString Name, Provider, Server; int Port = 0; QString Database, UserName, Password, SpecificOptions; bool WindowsAuthentication = false; };
}
