/*
 * Keeps a 32-byte key in a file and uses it to seal short texts with AES-256-GCM. OpenOrCreate
 * makes the file if nothing is at the path, then reads it back in either case, so the box holds
 * the key that is really on disk. Seal writes nonce, ciphertext and tag into one buffer and
 * encodes it; Unseal cuts the same layout apart and gives out text only after the tag has matched.
 * The key stays in the box until the destructor wipes it.
 */
#include "common/crypto/secretbox.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/random.h"
#include "common/crypto/scram.h"

namespace kdx::crypto {
namespace {
constexpr std::string_view kTag = "kdx1:";
// These sizes fix the sealed layout. A 5-byte text takes 12 + 5 + 16 = 33 bytes, hence 44 base64
// characters after the tag text; changing a size makes stored values unreadable.
constexpr size_t kNonce = 12, kMac = 16, kKey = 32;

// Frees the context on every return path. The allocation can fail, so users test p first.
struct CipherCtx {
    EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool ReadKey(const std::string& path, std::array<uint8_t, kKey>& key) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (f.fd < 0) return false;
    struct stat st {};
    // The checks run on the open descriptor, so they apply to the very file that is read, even if
    // the path changes meanwhile. Mode 0640 & 077 leaves 040 and is refused; 0600 leaves 0.
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
        st.st_size != off_t(kKey))
        return false;
    size_t got = 0;
    // A read may return fewer bytes than asked or be interrupted by a signal; end of file before
    // 32 bytes is a failure.
    while (got < kKey) {
        ssize_t n = ::read(f.fd, key.data() + got, kKey - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

// Writes the key under a temporary name and links it into place, so that a
// reader never sees a half-written key and two first starts agree on one key.
bool CreateKey(const std::string& path) {
    std::array<uint8_t, kKey> key{};
    if (!RandomBytes(key.data(), key.size())) return false;
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    bool ok = false;
    {
        Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (f.fd >= 0) {
            // Flushed before the link below, so the final name is given only to a fully written
            // file.
            ok = ::write(f.fd, key.data(), key.size()) == ssize_t(key.size()) && ::fsync(f.fd) == 0;
        }
    }
    OPENSSL_cleanse(key.data(), key.size());
    // link() never replaces an existing file. EEXIST counts as success because another start has
    // put its key there, and OpenOrCreate then reads that one.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        // A file system without hard links: a rename that never replaces.
        ok = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0 || errno == EEXIST;
    }
    ::unlink(tmp.c_str());
    return ok;
}
}  // namespace

SecretBox::SecretBox(const std::array<uint8_t, 32>& key) : key_(key) {}
SecretBox::~SecretBox() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::unique_ptr<SecretBox> SecretBox::FromKey(const std::array<uint8_t, 32>& key) {
    return std::unique_ptr<SecretBox>(new SecretBox(key));
}

std::unique_ptr<SecretBox> SecretBox::OpenOrCreate(const std::string& keyPath) {
    std::array<uint8_t, kKey> key{};
    if (::access(keyPath.c_str(), F_OK) != 0 && !CreateKey(keyPath)) return nullptr;
    if (!ReadKey(keyPath, key)) return nullptr;
    auto box = FromKey(key);
    // The box has its own copy by now, so this one can go.
    OPENSSL_cleanse(key.data(), key.size());
    return box;
}

bool SecretBox::IsSealed(std::string_view text) { return text.substr(0, kTag.size()) == kTag; }

std::string SecretBox::Seal(std::string_view plain) const {
    if (plain.empty()) return {};
    std::vector<uint8_t> buf(kNonce + plain.size() + kMac);
    // GCM loses its protection when a nonce repeats under one key, so each call draws a new one
    // and stores it in front of the ciphertext.
    if (!RandomBytes(buf.data(), kNonce)) return {};
    CipherCtx c;
    int len = 0;
    // GCM ciphertext is as long as the plaintext, so the tag goes right after it. The tag exists
    // only once the final call has run.
    if (!c.p || EVP_EncryptInit_ex(c.p, EVP_aes_256_gcm(), nullptr, key_.data(), buf.data()) != 1 ||
        EVP_EncryptUpdate(c.p, buf.data() + kNonce, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.p, buf.data() + kNonce + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.p, EVP_CTRL_GCM_GET_TAG, int(kMac), buf.data() + kNonce + plain.size()) != 1)
        return {};
    return std::string(kTag) + Base64Encode(buf.data(), buf.size());
}

bool SecretBox::Unseal(std::string_view sealed, std::string& plain) const {
    if (!IsSealed(sealed)) return false;
    std::vector<uint8_t> buf;
    // The shortest sealed value is 29 bytes, since Seal never encrypts an empty text. The check
    // also keeps the subtraction below from wrapping.
    if (!Base64Decode(sealed.substr(kTag.size()), buf) || buf.size() < kNonce + kMac + 1) return false;
    const size_t ctLen = buf.size() - kNonce - kMac;
    std::string out(ctLen, '\0');
    CipherCtx c;
    int len = 0;
    // The update call writes plaintext before anything is authenticated; only the final call
    // compares the tag, which must be set before it. On a mismatch the text is wiped and plain
    // keeps its old value.
    if (!c.p || EVP_DecryptInit_ex(c.p, EVP_aes_256_gcm(), nullptr, key_.data(), buf.data()) != 1 ||
        EVP_DecryptUpdate(c.p, reinterpret_cast<unsigned char*>(out.data()), &len, buf.data() + kNonce, int(ctLen)) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(c.p, EVP_CTRL_GCM_SET_TAG, int(kMac), buf.data() + kNonce + ctLen) != 1 ||
        EVP_DecryptFinal_ex(c.p, reinterpret_cast<unsigned char*>(out.data()) + len, &len) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    plain = std::move(out);
    return true;
}

std::array<uint8_t, 32> SecretBox::DerivedKey(std::string_view label) const {
    // The fixed prefix is part of the HMAC input: altering it or a label yields a different key,
    // and data protected with the earlier one no longer opens.
    return HmacSha256(key_.data(), key_.size(), "kdx-derived-key:" + std::string(label));
}

}  // namespace kdx::crypto
