// What a test executable does once at its start, before its tests or a peer's role run: the main
// of every test executable (TestMain.cpp) runs them, after the application is made, in the order
// they were registered. A test folder registers the Register…() of the libraries it tests this way
// (the program's wiring makes the same calls).
#ifndef TESTKIT_TESTPROCESSSETUP_H
#define TESTKIT_TESTPROCESSSETUP_H

// Registers a step at start-up: static const bool registered = RegisterTestProcessSetUp(...).
bool RegisterTestProcessSetUp(void (*SetUp)());

// For the test executables' main.
void RunTestProcessSetUps();

#endif // TESTKIT_TESTPROCESSSETUP_H
