// Precompiled for the test executables.
#include "widgets.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
