// Precompiled for the test executables of the libraries without windows.
#include "core.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
