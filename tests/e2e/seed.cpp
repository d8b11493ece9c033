// Writes a key list into a store file so that end-to-end scripts can start from a known list:
//
//   zvelta_seed [--slow] [--plain|--values] <store-file> <list-name> <password> [n=key ...]
//   zvelta_seed --show <store-file> <list-name> <password>
//   zvelta_seed --lists <store-file> <count> <password>
//
// Arguments are UTF-8; the list is stored as the program stores it: the password and every key
// enciphered under the values derived from the password and sealed in one record, keys not named
// left empty. --plain stores it as 3.02 did, enciphered but not sealed (a store of only such lists
// stays version 1); --values seals each value on its own, as the version before the record did
// (version 2): both for the conversion that opening such a list does. --slow seals with the
// most a stored list may ask for (four times the program's passes over four times its memory:
// a check takes some sixteen times as long, seconds), for the scripts that look at the program
// while a key is derived. --show
// opens a list with the password, writing nothing, and prints its keys as "n=key" lines (UTF-8); it
// ends with status 3 when the password is not the list's. --lists writes count lists named "Список
// 1" to "Список <count>", each with key 1 set, sealed as the program seals them but all under one
// salt, so that one derivation serves them all (each still has a list id of its own), for the
// benchmarks' stores of many lists. Nothing is written to the memory of lists this machine keeps.

#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListCipher.h"
#include "Password.h"
#include "SessionState.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::optional<std::string> ToCp1251(const char* utf8, const char* what) {
    auto text = cp1251::FromUtf8(utf8);
    if (!text)
        std::fprintf(stderr, "zvelta_seed: %s holds characters cp1251 lacks: %s\n", what, utf8);
    return text;
}

// "n=key" with n from 1 to 40; the key may be empty and may contain '='.
bool ParseKeyArgument(std::string_view argument, int& number, std::string_view& key) {
    const auto equals = argument.find('=');
    if (equals == std::string_view::npos)
        return false;
    const auto digits = argument.substr(0, equals);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || number < 1 ||
        number > KeyCount)
        return false;
    key = argument.substr(equals + 1);
    return true;
}

} // namespace

// Prints every key of the list deciphered under password, one "n=key" line each.
int ShowList(const char* storeFile, const char* listArgument, const char* passwordArgument) {
    const auto listName = ToCp1251(listArgument, "the list name");
    const auto password = ToCp1251(passwordArgument, "the password");
    if (!listName || !password)
        return 2;
    try {
        KeyListStore store(storeFile);
        const auto opened = PeekStoredList(store, *listName, *password);
        if (!opened) {
            std::fprintf(stderr, "zvelta_seed: the list's password is not %s\n", passwordArgument);
            return 3;
        }
        for (int n = 1; n <= KeyCount; ++n)
            std::printf("%d=%s\n", n, cp1251::ToUtf8(opened->Keys[n]).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zvelta_seed: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Writes lists "Список 1" to "Список <count>" under one password, each with key 1 set.
int WriteManyLists(const char* storeFile, const char* countArgument, const char* passwordArgument) {
    const std::string_view countText(countArgument);
    int count = 0;
    const auto [end, error] =
        std::from_chars(countText.data(), countText.data() + countText.size(), count);
    const auto password = ToCp1251(passwordArgument, "the password");
    if (error != std::errc{} || end != countText.data() + countText.size() || count < 1 ||
        !password) {
        std::fprintf(stderr, "zvelta_seed: not a count of lists: %s\n", countArgument);
        return 2;
    }
    try {
        KeyListStore store(storeFile);
        TKeySlots plainKeys;
        plainKeys[1] = "first";
        std::vector<std::string> names;
        for (int n = 1; n <= count; ++n)
            names.push_back(*cp1251::FromUtf8("Список " + std::to_string(n)));
        WriteListsInForm(store, names, *password, plainKeys);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zvelta_seed: %s\n", error.what());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    SetNewSealParams(StandardSealParams);
    if (argc == 5 && std::string_view(argv[1]) == "--show")
        return ShowList(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::string_view(argv[1]) == "--lists")
        return WriteManyLists(argv[2], argv[3], argv[4]);
    if (argc > 1 && std::string_view(argv[1]) == "--slow") {
        SetNewSealParams({MaxStoredOpsLimit, MaxStoredMemLimit});
        --argc;
        ++argv;
    }
    ListForm form = ListForm::Record;
    if (argc > 1 &&
        (std::string_view(argv[1]) == "--plain" || std::string_view(argv[1]) == "--values")) {
        form = std::string_view(argv[1]) == "--plain" ? ListForm::Unsealed : ListForm::SealedValues;
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: zvelta_seed [--slow] [--plain|--values] <store-file> "
                             "<list-name> <password> [n=key ...]\n"
                             "       zvelta_seed --show <store-file> <list-name> <password>\n"
                             "       zvelta_seed --lists <store-file> <count> <password>\n");
        return 2;
    }
    const auto listName = ToCp1251(argv[2], "the list name");
    const auto password = ToCp1251(argv[3], "the password");
    if (!listName || !password)
        return 2;

    TKeySlots plainKeys;
    for (int i = 4; i < argc; ++i) {
        int number = 0;
        std::string_view key;
        if (!ParseKeyArgument(argv[i], number, key)) {
            std::fprintf(stderr, "zvelta_seed: not n=key with n from 1 to 40: %s\n", argv[i]);
            return 2;
        }
        const auto plain = ToCp1251(std::string(key).c_str(), "a key");
        if (!plain)
            return 2;
        plainKeys[number] = *plain;
    }

    try {
        KeyListStore store(argv[1]);
        WriteListInForm(store, *listName, *password, plainKeys, form);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zvelta_seed: %s\n", error.what());
        return 1;
    }
    return 0;
}
