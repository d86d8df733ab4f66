#pragma once
// The pro formas area: the ribbon's list of pro formas and their unfinished
// drafts among the sales documents'.
namespace vendaro {

class TAppAreas;

void RegisterProformasArea(TAppAreas& areas);

} // namespace vendaro
