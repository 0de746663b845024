// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "scripting/ScriptingRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool scriptingRegistered = RegisterTestProcessSetUp(&RegisterScripting);

} // namespace
