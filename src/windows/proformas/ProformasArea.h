#pragma once
// The pro formas area: their unfinished drafts among the sales documents'.
namespace vendaro {

class TAppAreas;

void RegisterProformasArea(TAppAreas& areas);

} // namespace vendaro
