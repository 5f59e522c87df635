// A loader's result as a test assertion: a refusal fails with its reason.
#pragma once

#include "data/load_result.h"

#include <gtest/gtest.h>

inline testing::AssertionResult Loaded(const LoadResult& result) {
    if (result)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "refused: " << result.Reason();
}
