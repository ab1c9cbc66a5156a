#pragma once
// The box for secrets the server must present to others (device, web and mail
// passwords, door PINs): AES-256-GCM with a key kept in a file readable only
// by its owner, generated at first use. Sealed values are printable so they
// fit text columns: "kdx1:" followed by base64 of nonce, ciphertext and tag.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kdx::crypto {

class SecretBox {
public:
    // Reads the 32-byte key at keyPath, or creates the file (mode 0600) with a
    // fresh key when it does not exist. Null when the file cannot be made or
    // read, has the wrong size, or can be read by others than its owner.
    static std::unique_ptr<SecretBox> OpenOrCreate(const std::string& keyPath);
    // For tests and tools that hold a key already.
    static std::unique_ptr<SecretBox> FromKey(const std::array<uint8_t, 32>& key);
    ~SecretBox();
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;

    // The empty text stays empty (nothing to hide, and "no password" must stay
    // recognisable); anything else is sealed with a fresh nonce. Empty on failure.
    std::string Seal(std::string_view plain) const;
    // False when the text is not sealed or fails authentication.
    bool Unseal(std::string_view sealed, std::string& plain) const;
    static bool IsSealed(std::string_view text);
    // A key of its own for another use of this install's secret, named by
    // label (HMAC-SHA256 of the label under the box's key): stable across
    // restarts, never the sealing key itself.
    std::array<uint8_t, 32> DerivedKey(std::string_view label) const;

private:
    explicit SecretBox(const std::array<uint8_t, 32>& key);
    std::array<uint8_t, 32> key_;
};

}  // namespace kdx::crypto
