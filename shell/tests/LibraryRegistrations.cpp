// What the program's wiring registers of the libraries these tests link, registered before the
// tests run.
#include "shell/ShellRegistration.h"
#include "testkit/TestProcessSetUp.h"

namespace {

const bool shellRegistered = RegisterTestProcessSetUp(&RegisterShell);

} // namespace
