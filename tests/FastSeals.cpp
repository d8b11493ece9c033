// Linked into the test binaries: new seals are made with libsodium's smallest parameters, so
// that a test does not pay a full derivation for every list it stores or password it sets.
// Opening always uses the parameters stored with a list; the tests that measure or check the
// real parameters set them back (SetNewSealParams(StandardSealParams)).
#include "Password.h"

#include <sodium.h>

namespace {

const bool g_fastSeals = [] {
    SetNewSealParams({crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN});
    return true;
}();

} // namespace
