/*
 * Lists each list in a store with the form it is kept in. ListFormsText reads every list, FormOf
 * picks the form from which fields are non-empty, StoredFormWords names it, and PrintableName
 * keeps the name to one tab-separated line.
 */
#include "ListForms.h"

#include "Cp1251.h"
#include "KeyListStore.h"

#include <cstdio>

namespace {

// The name for one line of text: cp1251 to UTF-8, bytes that would break the line escaped.
std::string PrintableName(const std::string& name) {
    std::string escaped;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Escaping the backslash too keeps \xHH unambiguous: a name holding the literal text \x0A
        // prints as \x5Cx0A.
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else {
            escaped += cp1251::ToUtf8(std::string_view(&c, 1));
        }
    }
    return escaped;
}

} // namespace

// Checked from the newest form down: a list with a record is Record even when it also holds a seal
// or a password.
StoredForm FormOf(const StoredList& list) {
    if (!list.Record.empty())
        return StoredForm::Record;
    if (!list.Seal.empty())
        return StoredForm::SealedValues;
    if (!list.Password.empty())
        return StoredForm::NotSealed;
    return StoredForm::NoPassword;
}

const char* StoredFormWords(StoredForm form) {
    switch (form) {
    case StoredForm::Record:
        return "sealed record";
    case StoredForm::SealedValues:
        return "sealed values";
    case StoredForm::NotSealed:
        return "not sealed";
    case StoredForm::NoPassword:
        return "no password";
    }
    return "";
}

std::string ListFormsText(KeyListStore& store) {
    std::string text;
    for (const auto& [name, list] : store.ReadAllLists())
        text += PrintableName(name) + "\t" + StoredFormWords(FormOf(list)) + "\n";
    return text;
}
