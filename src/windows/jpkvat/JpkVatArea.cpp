#include "windows/jpkvat/JpkVatArea.h"

#include "tax/jpkvat/JpkVatSchemas.h"

namespace vendaro {

void RegisterJpkVatArea(TAppAreas&) { RegisterJpkVatSchemas(); }

} // namespace vendaro
