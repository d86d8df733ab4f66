#pragma once
// The document drafts: the table in which every document window keeps its
// unsaved work.
#include "ui/main/AppAreas.h"

namespace vendaro {

void RegisterDraftsArea(TAppAreas& areas);

} // namespace vendaro
