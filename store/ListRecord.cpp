/*
 * Builds and opens the sealed record of a list. Sealing encodes the content through MachinesOf,
 * PutValue and PutVarint, pads it to whole blocks and encrypts it with XChaCha20-Poly1305 under
 * the sealing key. The header bytes, counter bytes and folded name go in as associated data.
 * Opening runs the same steps backwards through ByteReader, which refuses any read past the end
 * and any number not in its single encoding. RecordKeys derives its two keys from the master with
 * crypto_kdf and uses the checking key for a keyed hash over the header, compared in constant
 * time. Plaintext copies are wiped with sodium_memzero once sealed or decoded.
 */
#include "ListRecord.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace {

// crypto_kdf needs a context of exactly eight bytes and a master key of its own length. These
// asserts enforce both at compile time.
static_assert(sizeof("ZvRecord") - 1 == crypto_kdf_CONTEXTBYTES);
static_assert(SecretKeyBytes == crypto_kdf_KEYBYTES);
constexpr const char kKdfContext[] = "ZvRecord";
// Distinct subkey ids under one context give unrelated keys, so giving either number to another
// purpose would produce the same key.
constexpr std::uint64_t kSealingSubkey = 1;
constexpr std::uint64_t kCheckingSubkey = 2;

// Unsigned LEB128: seven bits a byte, least significant first, the high bit set on every byte
// but the last.
void PutVarint(std::string& out, std::uint64_t value) {
    // For example, 300 becomes 0xAC 0x02: first its low seven bits, 44, with the high bit set,
    // then 300 >> 7 = 2 as the last byte. Values below 128 take one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Reads stored bytes, never past their end; once a read fails, every later one fails too.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    bool Failed() const { return failed_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    std::uint8_t Byte() {
        if (failed_ || at_ >= bytes_.size()) {
            failed_ = true;
            return 0;
        }
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::string_view Bytes(std::size_t count) {
        // The test is written as a subtraction, which cannot go below zero because at_ never
        // passes the end, so a huge count cannot wrap around.
        if (failed_ || bytes_.size() - at_ < count) {
            failed_ = true;
            return {};
        }
        const std::string_view out = bytes_.substr(at_, count);
        at_ += count;
        return out;
    }
    // One form for each number: no more than 64 bits, and no needless last byte of zero.
    std::uint64_t Varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t byte = Byte();
            if (failed_)
                return 0;
            const std::uint64_t bits = byte & 0x7F;
            // The tenth byte carries bit 63 alone, so any larger value there would not fit in 64
            // bits.
            if (shift == 63 && bits > 1)
                break;
            value |= bits << shift;
            if ((byte & 0x80) == 0) {
                // A last byte of zero after others adds nothing, so 0x80 0x00 is refused as a
                // second form of zero. A lone 0x00 is zero itself.
                if (byte == 0 && shift > 0)
                    break;
                return value;
            }
        }
        // This is also reached when a tenth byte still has its high bit set, because the loop runs
        // for shifts 0 to 63 only.
        failed_ = true;
        return 0;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string AssociatedData(std::string_view header, std::string_view counter,
                           std::string_view foldedName) {
    std::string ad(header);
    ad += counter;
    ad += foldedName;
    return ad;
}

// The machines the stamps name, each once, in the order they are first named.
std::vector<MachineId> MachinesOf(const RecordContent& content) {
    std::vector<MachineId> machines;
    const auto add = [&](const RecordValue& value) {
        if (value.Stamp.Count > 0 &&
            std::find(machines.begin(), machines.end(), value.Stamp.Machine) == machines.end())
            machines.push_back(value.Stamp.Machine);
    };
    add(content.Password);
    for (const RecordValue& key : content.Keys)
        add(key);
    return machines;
}

void PutValue(std::string& out, const RecordValue& value, const std::vector<MachineId>& machines) {
    if (value.Value.size() > RecordValueMaxBytes)
        throw std::length_error("a value of a record is longer than 255 bytes");
    PutVarint(out, value.Value.size());
    out += value.Value;
    PutVarint(out, value.Stamp.Count);
    if (value.Stamp.Count > 0) {
        PutVarint(out, value.Stamp.Time);
        const auto at = std::find(machines.begin(), machines.end(), value.Stamp.Machine);
        // The index fits a byte because the table holds at most 41 entries, one per value.
        out.push_back(static_cast<char>(at - machines.begin()));
    }
}

// A failed Bytes leaves the reader failed, so the check at the end catches it even though its
// empty result was already stored. A machine index past the table is refused at once.
bool ReadValue(ByteReader& in, RecordValue& value, const std::vector<MachineId>& machines) {
    const std::uint64_t length = in.Varint();
    if (length > RecordValueMaxBytes)
        return false;
    value.Value = std::string(in.Bytes(static_cast<std::size_t>(length)));
    value.Stamp.Count = in.Varint();
    if (value.Stamp.Count > 0) {
        value.Stamp.Time = in.Varint();
        const std::uint8_t index = in.Byte();
        if (index >= machines.size())
            return false;
        value.Stamp.Machine = machines[index];
    }
    return !in.Failed();
}

// The padded content: sodium_pad to whole blocks (ISO/IEC 7816-4: 0x80, then zeros).
std::string Padded(std::string plain) {
    const std::size_t unpadded = plain.size();
    // At least one byte of padding is always added, because the 0x80 marker needs room. For
    // example, 300 bytes go to (300 / 256 + 1) * 256 = 512, 255 go to 256, and exactly 256 go to
    // 512.
    plain.resize((unpadded / RecordBlockBytes + 1) * RecordBlockBytes);
    std::size_t paddedSize = 0;
    if (sodium_pad(&paddedSize, reinterpret_cast<unsigned char*>(plain.data()), unpadded,
                   RecordBlockBytes, plain.size()) != 0)
        throw std::logic_error("sodium_pad");
    plain.resize(paddedSize);
    return plain;
}

void Wipe(std::string& text) {
    sodium_memzero(text.data(), text.size());
}

} // namespace

std::string EncodeRecordHeader(const RecordHeader& header) {
    std::string out = EncodeHeaderStart(RecordFormat, {header.Params, header.Salt, header.Id});
    out.append(reinterpret_cast<const char*>(header.Check.data()), header.Check.size());
    return out;
}

std::optional<RecordHeader> DecodeRecordHeader(std::string_view bytes) {
    if (bytes.size() != RecordHeaderBytes)
        return std::nullopt;
    const auto start = DecodeHeaderStart(RecordFormat, bytes);
    if (!start)
        return std::nullopt;
    RecordHeader header{start->Params, start->Salt, start->ListId, {}};
    // The check is the last RecordKeyCheckBytes of the header, right after the checked part.
    std::memcpy(header.Check.data(), bytes.data() + RecordCheckedBytes, header.Check.size());
    return header;
}

KeyDerivation DerivationOf(const RecordHeader& header) {
    return {header.Params, header.Salt};
}

std::string EncodeRecordContent(const RecordContent& content) {
    const std::vector<MachineId> machines = MachinesOf(content);
    std::string out;
    out.push_back(static_cast<char>(RecordLayout));
    out.push_back(static_cast<char>(machines.size())); // at most 41: the values that name one
    for (const MachineId& machine : machines)
        out.append(reinterpret_cast<const char*>(machine.data()), machine.size());
    PutValue(out, content.Password, machines);
    for (const RecordValue& key : content.Keys)
        PutValue(out, key, machines);
    return out;
}

std::optional<RecordContent> DecodeRecordContent(std::string_view bytes) {
    ByteReader in(bytes);
    // The layout byte comes first. A failed read gives 0 here, which is not RecordLayout.
    if (in.Byte() != RecordLayout)
        return std::nullopt;
    const std::uint8_t count = in.Byte();
    std::vector<MachineId> machines;
    machines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string_view id = in.Bytes(MachineIdBytes);
        if (in.Failed())
            return std::nullopt;
        MachineId machine;
        std::memcpy(machine.data(), id.data(), MachineIdBytes);
        // Each machine once, compared with those read before it (an id of zeros included).
        if (std::find(machines.begin(), machines.end(), machine) != machines.end())
            return std::nullopt;
        machines.push_back(machine);
    }
    RecordContent content;
    if (!ReadValue(in, content.Password, machines))
        return std::nullopt;
    for (RecordValue& key : content.Keys)
        if (!ReadValue(in, key, machines))
            return std::nullopt;
    // Bytes left over after the forty keys are refused, so each content has exactly one encoding.
    if (!in.AtEnd())
        return std::nullopt;
    return content;
}

std::optional<RecordParts> ReadRecordParts(std::string_view record) {
    // The smallest record is the prefix, one block and the tag. Beyond that, the sealed part less
    // its tag must be whole blocks, as Padded makes it.
    if (record.size() < RecordPrefixBytes + RecordBlockBytes + SealTagBytes ||
        (record.size() - RecordPrefixBytes - SealTagBytes) % RecordBlockBytes != 0)
        return std::nullopt;
    const auto header = DecodeRecordHeader(record.substr(0, RecordHeaderBytes));
    if (!header)
        return std::nullopt;
    // The counter is the eight bytes right after the header, readable without any key.
    return RecordParts{*header, GetLittleEndian(Bytes(record) + RecordHeaderBytes)};
}

std::optional<RecordKeys> RecordKeys::FromMaster(const SecretKey& master) {
    const auto subkey = [&](std::uint64_t id) {
        return SecretKey::Make([&](unsigned char* key) {
            return crypto_kdf_derive_from_key(key, SecretKeyBytes, id, kKdfContext,
                                              master.Bytes()) == 0;
        });
    };
    // Both keys come from the same master with subkey ids 1 and 2. If either derivation or its
    // memory fails, no keys are returned.
    auto sealing = subkey(kSealingSubkey);
    auto checking = subkey(kCheckingSubkey);
    if (!sealing || !checking)
        return std::nullopt;
    return RecordKeys(std::move(*sealing), std::move(*checking));
}

KeyCheck RecordKeys::CheckOf(const RecordHeader& header) const {
    // The check covers every header field but itself, so a change to the parameters, salt or list
    // id changes it.
    const std::string checked = EncodeRecordHeader(header).substr(0, RecordCheckedBytes);
    KeyCheck check{};
    // A 16-byte hash keyed with the checking key. It can be made only with a key derived from the
    // right password, and CheckMatches compares it before any decryption is tried.
    crypto_generichash(check.data(), check.size(), Bytes(checked), checked.size(),
                       checking_.Bytes(), SecretKeyBytes);
    return check;
}

RecordHeader RecordKeys::HeaderFor(const SealParams& params, const SealSalt& salt,
                                   const ListId& id) const {
    RecordHeader header{params, salt, id, {}};
    header.Check = CheckOf(header);
    return header;
}

bool RecordKeys::CheckMatches(const RecordHeader& header) const {
    const KeyCheck expected = CheckOf(header);
    return sodium_memcmp(expected.data(), header.Check.data(), expected.size()) == 0;
}

std::string RecordKeys::Seal(const RecordHeader& header, std::uint64_t counter,
                             std::string_view foldedName, const RecordContent& content) const {
    unsigned char nonce[SealNonceBytes];
    RandomBytes(nonce, sizeof nonce);
    return SealWithNonce(header, counter, foldedName, content, nonce);
}

std::string RecordKeys::SealWithNonce(const RecordHeader& header, std::uint64_t counter,
                                      std::string_view foldedName, const RecordContent& content,
                                      const unsigned char* nonce) const {
    std::string plain = EncodeRecordContent(content);
    std::string padded = Padded(plain);
    // The unpadded copy is wiped as soon as the padded one exists.
    Wipe(plain);
    std::string record = EncodeRecordHeader(header);
    PutLittleEndian(record, counter);
    // The associated data is taken before the nonce is appended: the header and counter bytes as
    // written, then the folded name. A changed counter, or a record moved under another name, then
    // fails to open.
    const std::string ad =
        AssociatedData(std::string_view(record).substr(0, RecordHeaderBytes),
                       std::string_view(record).substr(RecordHeaderBytes), foldedName);
    record.append(reinterpret_cast<const char*>(nonce), SealNonceBytes);
    const std::size_t sealedAt = record.size();
    // The ciphertext is written straight into the record after the nonce. The room made is the
    // padded size plus the tag, and the later resize trims to the length encryption reports.
    record.resize(sealedAt + padded.size() + SealTagBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(record.data()) + sealedAt, &written, Bytes(padded),
        padded.size(), Bytes(ad), ad.size(), nullptr, nonce, sealing_.Bytes());
    Wipe(padded);
    record.resize(sealedAt + static_cast<std::size_t>(written));
    return record;
}

std::optional<RecordContent> RecordKeys::Open(std::string_view record,
                                              std::string_view foldedName) const {
    const auto parts = ReadRecordParts(record);
    if (!parts)
        return std::nullopt;
    return OpenUnder(parts->Header, record, foldedName);
}

std::optional<RecordContent> RecordKeys::OpenUnder(const RecordHeader& header,
                                                   std::string_view record,
                                                   std::string_view foldedName) const {
    // The record is checked again here, because OpenUnder can be called directly and the offsets
    // below assume at least a prefix, a block and a tag.
    if (!ReadRecordParts(record))
        return std::nullopt;
    // The given header stands in for the record's own in the associated data, while the counter
    // bytes and the nonce still come from the record.
    const std::string ad =
        AssociatedData(EncodeRecordHeader(header),
                       record.substr(RecordHeaderBytes, RecordCounterBytes), foldedName);
    const unsigned char* nonce = Bytes(record) + RecordHeaderBytes + RecordCounterBytes;
    const std::string_view sealed = record.substr(RecordPrefixBytes);
    // Decryption yields the sealed part less its 16-byte tag.
    std::string padded(sealed.size() - SealTagBytes, '\0');
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(padded.data()), &opened, nullptr, Bytes(sealed),
            sealed.size(), Bytes(ad), ad.size(), nonce, sealing_.Bytes()) != 0)
        return std::nullopt;
    std::size_t plainSize = 0;
    std::optional<RecordContent> content;
    // A bad padding marker leaves content empty, and padded is wiped either way before returning.
    if (sodium_unpad(&plainSize, Bytes(padded), static_cast<std::size_t>(opened),
                     RecordBlockBytes) == 0)
        content = DecodeRecordContent(std::string_view(padded).substr(0, plainSize));
    Wipe(padded);
    return content;
}
