#pragma once

namespace vendaro {

// Adds the schema of the authorisation data (SIG-2008_v2-0.xsd) to the
// program's built-in schemas; a missing file is logged.
void RegisterGatewaySchemas();

} // namespace vendaro
