#pragma once
// The seams of a benchmark that drives the windows: nothing in it may ask the user anything or
// end the program, and either stops the run.

#include "Platform.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

inline void RefuseQuestionsAndEnds() {
    Platform::TestHooks().messageBox = [](QWidget*, const QString& text, const QString&,
                                          Platform::BoxIcon, Platform::BoxButtons,
                                          Platform::BoxAnswer) {
        std::fprintf(stderr, "unexpected message box: %s\n", qPrintable(text));
        std::exit(1);
        return Platform::BoxAnswer::Ok;
    };
    Platform::TestHooks().endProcess = [](int) { throw std::runtime_error("the program ended"); };
}
