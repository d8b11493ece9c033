#pragma once
// The seams of a benchmark that drives the windows: nothing in it may ask the user anything or
// end the program, and either stops the run.

#include "Platform.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <unistd.h>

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

// Points the store at a new folder of its own under /tmp, so that no run touches the user's
// lists. Returns the folder, for the run to remove at its end; empty, with the reason printed,
// when it cannot be made.
inline std::string UsePrivateDataFolder(const char* benchmark) {
    std::string folder = std::string("/tmp/zvelta-") + benchmark + "-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror(folder.c_str());
        return {};
    }
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return folder;
}
