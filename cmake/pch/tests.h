// Precompiled for the test executables of the libraries with windows.
#include "widgets.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
