// The test files' common headers, parsed once per test executable.
#pragma once
#include "cmake/precompiled.h"
#include <gtest/gtest.h>
