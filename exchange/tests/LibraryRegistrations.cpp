// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "platform/report/PlatformReportRegistration.h"
#include "scripting/modules/ScriptingModulesRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool scriptingModulesRegistered = RegisterTestProcessSetUp(&RegisterScriptingModules);
const bool platformReportRegistered = RegisterTestProcessSetUp(&RegisterPlatformReport);

} // namespace
