/*
 * Runs every widget test under one QApplication, offscreen unless QT_QPA_PLATFORM is already set,
 * with fast seal parameters.
 */
#include "FastSeals.h"
#include "Password.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SetNewSealParams(FastSealParams);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
