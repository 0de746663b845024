// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "grid/GridRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool gridRegistered = RegisterTestProcessSetUp(&RegisterGrid);

} // namespace
