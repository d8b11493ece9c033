#pragma once
// The words a user reads when the store fails (StoreMessageText.h), for the windows: every window
// and the main block show a store error through this one function.

#include "StoreError.h"

#include <QString>

#include <exception>

// The text of the message box that reports the error.
QString StoreErrorText(const StoreError& error);
// The text for any other failure that ends the run.
QString UnexpectedFailureText(const std::exception& error);
