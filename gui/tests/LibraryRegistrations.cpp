// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "dbkit/DbkitRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool dbkitRegistered = RegisterTestProcessSetUp(&RegisterDbkit);

} // namespace
