#pragma once
// The words a user reads when the store fails, from the error's data: the refusals at opening
// naming the file (and the folder at fault), the unreadable store, the platform's "Failed to set
// data for '…'" line of a failed write with the reason below it, and the list another running
// copy changed or deleted, the damaged list, the derivation without memory. Lines are separated
// by "\r", as the message boxes take them.

#include "StoreError.h"

#include <exception>
#include <string>

// The message for a store failure, as UTF-8.
std::string StoreErrorMessage(const StoreFailure& failure);

// The message for any other failure that ends a handler (memory that cannot be had above all):
// the run cannot go on.
std::string UnexpectedFailureMessage(const std::exception& error);

// The message for a store folder chosen in the setting file at settingPath that is empty or not
// an absolute path.
std::string StoreFolderSettingMessage(const std::string& settingPath, const std::string& folder);
