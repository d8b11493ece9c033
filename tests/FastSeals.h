#pragma once
// The parameters the test binaries state for new seals (SetNewSealParams) as their main starts:
// libsodium's smallest, so that a test does not pay a full derivation for every list it stores or
// password it sets. The tests that measure or check the real parameters set StandardSealParams
// and then these again.

#include "KeyDerivation.h"

#include <sodium.h>

inline constexpr SealParams FastSealParams{crypto_pwhash_argon2id_OPSLIMIT_MIN,
                                           crypto_pwhash_argon2id_MEMLIMIT_MIN};
