/*
 * Applies the value cipher across a whole list: each key slot from 1 to KeyCount goes through
 * EncryptWith or DecryptWith under one set of params. Opening derives params from the offered
 * password, deciphers the stored password with them and compares the result. Only on a match are
 * the keys deciphered, reusing the same params.
 */
#include "ListCipher.h"

#include "ValueCipher.h"

namespace {

template <class Transform> TKeySlots EachKey(const TKeySlots& keys, Transform transform) {
    TKeySlots out;
    for (int n = 1; n <= KeyCount; ++n)
        out[n] = transform(keys[n]);
    return out;
}

} // namespace

TKeySlots EncipheredKeys(const TCipherParams& params, const TKeySlots& plainKeys) {
    return EachKey(plainKeys, [&](const std::string& key) { return EncryptWith(params, key); });
}

TKeySlots DecipheredKeys(const TCipherParams& params, const TKeySlots& cipherKeys) {
    return EachKey(cipherKeys, [&](const std::string& key) { return DecryptWith(params, key); });
}

CipheredList CipheredListOf(std::string_view password, const TKeySlots& plainKeys) {
    const TCipherParams params = DerivedCipherParams(password);
    // The password is enciphered under the values it derives itself, so deciphering it only gives
    // it back when the same password is offered.
    return {EncryptWith(params, password), EncipheredKeys(params, plainKeys)};
}

bool PasswordMatches(std::string_view password, std::string_view storedPassword) {
    return SecretText(DecryptWith(DerivedCipherParams(password), storedPassword)) == password;
}

std::optional<OpenList> OpenedList(std::string_view password, std::string_view storedPassword,
                                   const TKeySlots& storedKeys) {
    const TCipherParams params = DerivedCipherParams(password);
    if (SecretText(DecryptWith(params, storedPassword)) != password)
        return std::nullopt;
    return OpenList{SecretText(password), params, DecipheredKeys(params, storedKeys)};
}
