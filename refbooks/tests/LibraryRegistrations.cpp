// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "grid/GridRegistration.h"
#include "platform/report/PlatformReportRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool platformReportRegistered = RegisterTestProcessSetUp(&RegisterPlatformReport);
const bool gridRegistered = RegisterTestProcessSetUp(&RegisterGrid);

} // namespace
