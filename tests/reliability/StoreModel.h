#pragma once
// The store's operations driven by a stream of bytes and checked against an in-memory model of
// what the store must hold. The fuzzer feeds it its input; a test feeds it seeded random bytes.
// Several store objects may share the file (as running copies do): every write through any of
// them is seen by all, the last write winning.

#include "Cp1251.h"
#include "KeyListStore.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace store_model {

// Bytes to decisions; past the end every byte reads as zero.
class ByteSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(std::size_t count) {
        std::string out;
        while (count-- > 0 && !Empty())
            out += static_cast<char>(Byte());
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct ModelList {
    std::string Spelling; // as the list was created
    TKeySlots Keys;
    std::string Password;
    std::string LockStamp;
    std::string Record;
};

class StoreModel {
public:
    // Store objects on the file at path; the file should hold no lists.
    StoreModel(std::string path, int copies) : path_(std::move(path)) {
        for (int i = 0; i < copies; ++i)
            stores_.push_back(std::make_unique<KeyListStore>(path_));
    }

    // Runs one operation chosen by the bytes; returns what disagreed with the model, or "".
    std::string Step(ByteSource& in) {
        const std::uint8_t op = in.Byte();
        KeyListStore& store = *stores_[in.Byte() % stores_.size()];
        switch (op % 10) {
        case 0: {
            std::vector<std::string> expected;
            for (const auto& [fold, list] : lists_)
                expected.push_back(list.Spelling);
            return store.ListNames() == expected ? "" : "ListNames";
        }
        case 1: {
            const std::string name = Name(in);
            const StoredList read = store.ReadList(name);
            const ModelList& list = Ensure(name);
            if (read.Password != list.Password || read.LockStamp != list.LockStamp ||
                read.Record != list.Record)
                return "ReadList password, stamp or record of " + Shown(name);
            for (int n = 1; n <= KeyCount; ++n)
                if (read.Keys[n] != list.Keys[n])
                    return "ReadList key " + std::to_string(n) + " of " + Shown(name);
            return "";
        }
        case 2: {
            const std::string name = Name(in);
            const AccessValues read = store.ReadAccessValues(name);
            const ModelList& list = Ensure(name);
            return read.Password == list.Password && read.LockStamp == list.LockStamp
                       ? ""
                       : "ReadAccessValues of " + Shown(name);
        }
        case 3: {
            const std::string name = Name(in), stamp = Text(in);
            store.WriteLockStamp(name, stamp);
            Ensure(name).LockStamp = stamp;
            return "";
        }
        case 4: {
            const std::string name = Name(in);
            store.ClearLockStamp(name);
            // A list that is not there stays away.
            if (const auto at = lists_.find(cp1251::Upper(name)); at != lists_.end())
                at->second.LockStamp.clear();
            return "";
        }
        case 5: {
            const std::string name = Name(in);
            const int number = in.Byte() % KeyCount + 1;
            const std::string text = Text(in);
            store.WriteKey(name, number, text);
            Ensure(name).Keys[number] = text;
            return "";
        }
        case 6: {
            const std::string name = Name(in), password = Text(in);
            TKeySlots keys;
            const std::uint8_t every = in.Byte();
            for (int n = 1; n <= KeyCount; ++n)
                if (every != 0 && n % every == 0)
                    keys[n] = Text(in);
            store.WriteAllValues(name, password, keys);
            ModelList& list = Ensure(name);
            list.Password = password;
            list.Keys = keys;
            list.Record.clear();
            return "";
        }
        case 9: {
            // A list rewritten as one record: every value but the lock stamp goes. A list that is
            // gone is made anew only when asked to be.
            const std::string name = Name(in);
            const bool create = in.Byte() % 2 == 0;
            std::string record = Text(in);
            if (record.empty())
                record = "r";
            const bool exists = lists_.count(cp1251::Upper(name)) > 0;
            std::string seen;
            try {
                store.RewriteList(
                    name, create ? KeyListStore::WhenGone::Create : KeyListStore::WhenGone::Refuse,
                    "k7", [&](const StoredList& stored) {
                        seen = stored.Record;
                        StoredList out;
                        out.Record = record;
                        return out;
                    });
            } catch (const StaleListError& error) {
                return !exists && !create && error.Kind() == StoreErrorKind::ListDeleted
                           ? ""
                           : "RewriteList refused " + Shown(name);
            }
            if (!exists && !create)
                return "RewriteList made " + Shown(name) + " anew";
            ModelList& list = Ensure(name);
            if (seen != list.Record)
                return "RewriteList was handed another record of " + Shown(name);
            list = ModelList{list.Spelling, {}, {}, list.LockStamp, record};
            return "";
        }
        case 7: {
            const std::string name = Name(in);
            store.DeleteList(name);
            lists_.erase(cp1251::Upper(name));
            return "";
        }
        default: {
            // A copy that ends and starts again sees what was written before.
            auto& reopened = stores_[in.Byte() % stores_.size()];
            reopened.reset();
            reopened = std::make_unique<KeyListStore>(path_);
            return "";
        }
        }
    }

private:
    // Names that collide without regard to case, or look like paths or SQL, or are raw bytes.
    static std::string Name(ByteSource& in) {
        static const char* const pool[] = {"Mail",
                                           "MAIL",
                                           "mail",
                                           "\xA8\xEB\xEA\xE0", // Ёлка
                                           "\xB8\xCB\xCA\xC0", // ёЛКА
                                           "",
                                           " ",
                                           "a\\b",
                                           "a/b",
                                           "..",
                                           "%",
                                           "_",
                                           "' OR 1=1; --"};
        const std::uint8_t choice = in.Byte();
        constexpr std::size_t poolSize = sizeof pool / sizeof pool[0];
        if (choice < 200)
            return pool[choice % poolSize];
        return in.Bytes(in.Byte() % 24);
    }

    static std::string Text(ByteSource& in) {
        const std::uint8_t length = in.Byte();
        if (length == 255)
            return in.Bytes(256 + in.Byte() * 4u);
        return in.Bytes(length % 64);
    }

    static std::string Shown(const std::string& name) { return "\"" + cp1251::ToUtf8(name) + "\""; }

    // The list as the store holds it after an operation that creates a missing list.
    ModelList& Ensure(const std::string& name) {
        auto [at, created] = lists_.try_emplace(cp1251::Upper(name));
        if (created)
            at->second.Spelling = name;
        return at->second;
    }

    std::string path_;
    std::vector<std::unique_ptr<KeyListStore>> stores_;
    // By folded name; std::string orders its bytes as unsigned, as the store orders names.
    std::map<std::string, ModelList> lists_;
};

} // namespace store_model
