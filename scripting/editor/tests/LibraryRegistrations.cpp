// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "scripting/editor/ScriptingEditorRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool scriptingEditorRegistered = RegisterTestProcessSetUp(&RegisterScriptingEditor);

} // namespace
