#pragma once
// The cash desk area: the tables of "KasaGotowkowa" (desks, KP and KW
// documents with their invoice settlements, cash reports, number counters).
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterCashDeskArea(TAppAreas& areas);

} // namespace vendaro
