// The main of the test binaries over store/ and session/: new seals with the fast parameters.
#include "FastSeals.h"
#include "Password.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    SetNewSealParams(FastSealParams);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
