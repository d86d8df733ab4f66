#pragma once
// The KSeF area: the company KSeF settings, access data and certificates, the
// command "Ustawienia KSeF" and the session's KSeF service.
#include "ui/main/AppAreas.h"

#include <functional>
#include <memory>

namespace vendaro {

class TMainHost;
class TMainRegistry;
class TKsefService;
struct TAppSession;

void RegisterKsefArea(TAppAreas& areas);
void RegisterKsefCommands(TMainRegistry& registry);

// The company's KSeF service of the session, made on first need over the
// settings repository (schema ensured). EKsefSettingsError without a connected
// database or a chosen company.
std::shared_ptr<TKsefService> KsefService(TMainHost& host);
// Frees the session's KSeF service and settings (the service first); the next
// need makes them again.
void FreeKsefService(TAppSession& session);

// Raises EKsefAuthError when the company's KSeF sign-in needs an external
// signature and the sign-in window was not completed.
void EnsureKsefSignIn(TMainHost& host);

} // namespace vendaro
