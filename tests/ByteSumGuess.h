#pragma once
// How someone with a copy of the store guesses the value cipher's key without the password: the
// key depends on nothing but the password's byte sum, so every sum a password of n bytes can
// have (0 to 255 n) is a guess. Written here from the cipher's constants alone, as such a
// person would, not through the program's own derivation.

#include "ValueCipher.h"

#include <cstdint>

inline TCipherParams ParamsOfByteSum(std::uint32_t sum) {
    TCipherParams guess;
    guess.Multiplier = cipher_constants::BaseMultiplier + sum;
    guess.Addend = cipher_constants::BaseAddend + sum;
    guess.InitialKey = sum;
    while (guess.InitialKey > cipher_constants::KeyCeiling)
        guess.InitialKey -= cipher_constants::KeyStep;
    return guess;
}
