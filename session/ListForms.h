#pragma once
// Which lists of a store are still in an earlier, readable form: each list's name and the form
// it is stored in, read without a password and without writing anything, for `zvelta
// --list-forms`.

#include <string>
#include <vector>

class KeyListStore;
struct StoredList;

// The form a list is stored in, told by what it holds (the record, the seal, the password).
enum class StoredForm {
    Record,       // one sealed record: the current form
    SealedValues, // each value sealed on its own, as the version before the record wrote it
    NotSealed,    // 3.02's value cipher alone: readable from any copy of the store
    NoPassword,   // no password set: nothing to seal, keys past the first page as typed
};

StoredForm FormOf(const StoredList& list);

// The words that name a form in the listing.
const char* StoredFormWords(StoredForm form);

// One line per list, in the store's order: the name as UTF-8, a tab, the form's words. A control
// character or backslash in a name is written \xHH, so that a name cannot make lines of its
// own or pass for another list's.
std::string ListFormsText(KeyListStore& store);
