// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "scripting/forms/ScriptingFormsRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool scriptingFormsRegistered = RegisterTestProcessSetUp(&RegisterScriptingForms);

} // namespace
