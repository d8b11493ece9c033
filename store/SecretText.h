#pragma once
// A secret text (a password, a typed entry) in memory of its own: taken from sodium_malloc, so
// guard pages surround it and it is locked against swapping where the process's limit allows,
// and overwritten whenever it is replaced, cleared or dropped. Its bytes are copied only into
// another SecretText; a view of them lives no longer than the text.

#include <cstddef>
#include <string>
#include <string_view>

// Overwrites bytes that held a secret.
void WipeBytes(void* data, std::size_t size);

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text);
    explicit SecretText(const char* text) : SecretText(std::string_view(text)) {}
    // Takes a plain string's text and overwrites it there.
    explicit SecretText(std::string&& text);
    SecretText(const SecretText& other);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText& operator=(std::string_view text) { return *this = SecretText(text); }
    ~SecretText();

    const char* data() const { return bytes_ ? bytes_ : ""; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data(), size_}; }
    operator std::string_view() const { return view(); }

    // Wipes the text and leaves it empty.
    void clear();

    // Equal sizes are compared in constant time.
    friend bool operator==(const SecretText& a, std::string_view b);
    friend bool operator==(const SecretText& a, const SecretText& b) { return a == b.view(); }

private:
    char* bytes_ = nullptr;
    std::size_t size_ = 0;
};
