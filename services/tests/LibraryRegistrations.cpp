// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "services/ServicesRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool servicesRegistered = RegisterTestProcessSetUp(&RegisterServices);

} // namespace
