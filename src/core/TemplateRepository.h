#pragma once
// The public repository of the official electronic document templates. Its
// host forms the namespaces of official documents (JPK files, returns,
// e-invoices) and serves each template's style sheet for the official
// visualisation.
namespace vendaro {

inline constexpr char TemplateRepositoryHost[] = "crd.gov.pl";

} // namespace vendaro
