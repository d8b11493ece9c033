// A list's sealed record from any bytes: its header, its parts and its content are read without
// reading past their end and without a crash; a content that reads, written again, reads as the
// same; and no bytes open under a key they were not sealed with.

#include "FuzzCheck.h"
#include "KeyDerivation.h"
#include "ListRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

const RecordKeys& Keys() {
    static const RecordKeys keys = [] {
        const auto master = SecretKey::Make([](unsigned char* key) {
            for (std::size_t i = 0; i < SecretKeyBytes; ++i)
                key[i] = static_cast<unsigned char>(i);
            return true;
        });
        return std::move(RecordKeys::FromMaster(*master).value());
    }();
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto content = DecodeRecordContent(input)) {
        const std::string again = EncodeRecordContent(*content);
        FUZZ_CHECK(DecodeRecordContent(again) == content);
        // A record made of it opens to it, and only under its own name.
        const RecordHeader header = Keys().HeaderFor({1, 8192}, {}, {});
        const std::string record = Keys().Seal(header, 1, "L", *content);
        FUZZ_CHECK(Keys().Open(record, "L") == content);
        FUZZ_CHECK(!Keys().Open(record, "M"));
    }
    if (const auto header = DecodeRecordHeader(input))
        FUZZ_CHECK(EncodeRecordHeader(*header) == input);
    if (ReadRecordParts(input))
        FUZZ_CHECK(!Keys().Open(input, "L"));
    return 0;
}
