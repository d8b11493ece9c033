#include "SecretText.h"

#include <sodium.h>

#include <algorithm>
#include <new>
#include <utility>

void WipeBytes(void* data, std::size_t size) {
    if (data != nullptr)
        sodium_memzero(data, size);
}

SecretText::SecretText(std::string_view text) {
    if (text.empty())
        return;
    // sodium_malloc needs the library set up (the page size); later calls return at once.
    if (sodium_init() < 0)
        throw std::bad_alloc();
    bytes_ = static_cast<char*>(sodium_malloc(text.size()));
    if (bytes_ == nullptr)
        throw std::bad_alloc();
    std::copy(text.begin(), text.end(), bytes_);
    size_ = text.size();
}

SecretText::SecretText(std::string&& text) {
    // The plain string is wiped however the copy ends: its room, not only its length.
    struct WipeAfter {
        std::string& text;
        ~WipeAfter() {
            text.resize(text.capacity());
            WipeBytes(text.data(), text.size());
            text.clear();
        }
    } wipe{text};
    *this = SecretText(std::string_view(text));
}

SecretText::SecretText(const SecretText& other) : SecretText(other.view()) {}

SecretText::SecretText(SecretText&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other)
        *this = SecretText(other);
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecretText::~SecretText() {
    clear();
}

void SecretText::clear() {
    // sodium_free wipes the memory before it lets it go.
    sodium_free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

bool operator==(const SecretText& a, std::string_view b) {
    return a.size() == b.size() && (b.empty() || sodium_memcmp(a.data(), b.data(), b.size()) == 0);
}
