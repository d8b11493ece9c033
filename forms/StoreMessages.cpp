/*
 * Turns a store error or other exception into its UTF-8 message, as a QString for the windows.
 */
#include "StoreMessages.h"

#include "StoreMessageText.h"

QString StoreErrorText(const StoreError& error) {
    return QString::fromUtf8(StoreErrorMessage(error.Failure()));
}

QString UnexpectedFailureText(const std::exception& error) {
    return QString::fromUtf8(UnexpectedFailureMessage(error));
}
