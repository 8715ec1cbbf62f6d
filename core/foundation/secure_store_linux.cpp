// The key is a Secret Service item (through libsecret), so it is unlocked with
// the user's session and kept in the user's own keyring.
#include "foundation/secure_store.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ovc {

namespace {

constexpr size_t kKeyBytes = 64;
constexpr size_t kIvBytes = 16;
constexpr size_t kTagBytes = 32;
constexpr size_t kHeaderBytes = 4 + kIvBytes;
// 4 + 16 + 16 + 32 = 68 bytes: padding makes even an empty text one full cipher block.
constexpr size_t kMinEnvelope = kHeaderBytes + 16 + kTagBytes;
constexpr char kMagic[] = "OVK1";
constexpr char kAccount[] = "ffzpzxq-eqz";
constexpr char kLabel[] = "Ovalis sign-in key";

// Guards g_key, and is held through the keyring calls too, so two threads of this process cannot
// both find no key and each create one.
std::mutex g_key_mutex;
std::string g_key;  // empty until loaded or created

// Clears a temporary copy of key or plain bytes however the function leaves.
struct Wipe {
  // A reference, so the string must be declared before its Wipe: destruction runs in reverse and
  // the bytes are cleared before the string frees them. It clears the size the string has at that
  // moment.
  std::string& s;
  ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
};

// Like a keychain's generic password, the item is named by service and account
// alone, whichever program stored it.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Lets tests and a second installation keep a key of their own.
std::string key_service() {
  const char* s = std::getenv("OVC_KEYCHAIN_SERVICE");
  // Only an unset variable gives the default; one set to an empty text is used as it stands.
  return s ? s : "com.kestrelworks.ovalis";
}

void debug_status(const char* action, int status) {
  if (std::getenv("OVC_DEBUG")) std::fprintf(stderr, "keychain: %s -> %d\n", action, status);
}

// An error is kept apart from a missing key because only a missing one may lead to a new key being
// made. Treating a failed lookup as missing could replace a key that earlier envelopes still need.
enum class Found { yes, no, error };

// The status written for OVC_DEBUG is 0 for a found item, -1 for none, else
// the keyring's error code.
Found find_key(const std::string& service, std::string& key) {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(
      key_schema(), nullptr, &error, "service", service.c_str(), "account", kAccount, nullptr);
  if (error) {
    // An error code of 0 is shown as 1, so that a failure never reads as a found item.
    debug_status("find key", error->code != 0 ? error->code : 1);
    g_error_free(error);
    return Found::error;
  }
  if (!value) {
    debug_status("find key", -1);
    return Found::no;
  }
  debug_status("find key", 0);
  gsize n = 0;
  const gchar* bytes = secret_value_get(value, &n);
  Found result = Found::error;  // an item of another length is left alone
  if (bytes && n == kKeyBytes) {
    key.assign(bytes, n);
    result = Found::yes;
  }
  secret_value_unref(value);
  return result;
}

// libsecret updates an existing item with the same attributes instead of adding a second, so this
// must run only after find_key has answered no.
bool add_key(const std::string& service, const std::string& key) {
  SecretValue* value = secret_value_new(key.data(), static_cast<gssize>(key.size()),
                                        "application/octet-stream");
  GError* error = nullptr;
  gboolean ok = secret_password_store_binary_sync(key_schema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                                  value, nullptr, &error, "service",
                                                  service.c_str(), "account", kAccount, nullptr);
  secret_value_unref(value);
  debug_status("add key", error ? (error->code != 0 ? error->code : 1) : ok ? 0 : 1);
  if (error) g_error_free(error);
  return ok && !error;
}

// Uses the second half of the key, bytes 32 to 63, while the cipher uses the first; the key must
// therefore have all 64 bytes.
bool hmac_sha256(const std::string& key, const unsigned char* data, size_t n,
                 unsigned char out[kTagBytes]) {
  unsigned int len = 0;
  return HMAC(EVP_sha256(), key.data() + 32, 32, data, n, out, &len) && len == kTagBytes;
}

}  // namespace

// Answers from the cached copy when there is one, then from the keyring, and only then makes a
// key. Failures are not cached, so a later call asks the keyring again. The caller receives its
// own copy and has to wipe it.
bool get_key(std::string& key, bool create) {
  std::lock_guard<std::mutex> lock(g_key_mutex);
  if (!g_key.empty()) {
    key = g_key;
    return true;
  }
  const std::string service = key_service();
  std::string found;
  Wipe wipe_found{found};
  switch (find_key(service, found)) {
    case Found::yes:
      g_key = found;
      key = g_key;
      return true;
    case Found::error:
      return false;
    case Found::no:
      break;
  }
  if (!create) return false;
  std::string fresh(kKeyBytes, '\0');
  Wipe wipe_fresh{fresh};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeyBytes) != 1) return false;
  // The key is stored before it is cached or handed out; otherwise data could be sealed with a key
  // that is lost when the process ends.
  if (!add_key(service, fresh)) return false;
  g_key = fresh;
  key = g_key;
  return true;
}

// The fetched objects are released at once, since the point is the loading they cause inside the
// library. The key is not touched, so the first seal or unseal may still wait for the keyring.
void secure_prepare() {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  if (EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr)) EVP_MAC_free(mac);
  if (EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr)) EVP_MD_free(md);
  if (EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)) EVP_CIPHER_free(cipher);
}

bool secure_protect(const std::string& plain, std::string& envelope) {
  // The cipher calls take int lengths. The margin also covers header, padding and tag, so every
  // envelope made here passes the INT_MAX check in secure_unprotect.
  if (plain.size() > static_cast<size_t>(INT_MAX) - 2 * kMinEnvelope) return false;
  std::string key;
  Wipe wipe_key{key};
  if (!get_key(key, true)) return false;

  // Sized for the largest padding and trimmed later. For 20 plain bytes this reserves 20 + 20 + 16
  // + 32 = 88; the ciphertext takes 32, signed_len becomes 52 and the envelope 84.
  std::string out(kHeaderBytes + plain.size() + 16 + kTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(o, kMagic, 4);
  // A fresh vector each time makes the same text seal to different bytes.
  if (RAND_bytes(o + 4, kIvBytes) != 1) return false;

  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int n1 = 0, n2 = 0;
  bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                               reinterpret_cast<const unsigned char*>(key.data()), o + 4) == 1 &&
            EVP_EncryptUpdate(ctx, o + kHeaderBytes, &n1,
                              reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, o + kHeaderBytes + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return false;
  size_t signed_len = kHeaderBytes + static_cast<size_t>(n1) + static_cast<size_t>(n2);
  // The tag covers the magic, the vector and the ciphertext, so a change to any of them is noticed
  // before decryption.
  if (!hmac_sha256(key, o, signed_len, o + signed_len)) return false;
  out.resize(signed_len + kTagBytes);
  // The caller's string is touched only here, after the last step that reports failure.
  envelope.swap(out);
  return true;
}

bool secure_unprotect(const std::string& envelope, std::string& plain) {
  // The minimum size keeps the subtractions below from wrapping and leaves at least one cipher
  // block to decrypt.
  if (envelope.size() < kMinEnvelope || envelope.compare(0, 4, kMagic) != 0) return false;
  if (envelope.size() > static_cast<size_t>(INT_MAX)) return false;
  std::string key;
  Wipe wipe_key{key};
  // No key is created here, as a new one could not open an envelope sealed earlier.
  if (!get_key(key, false)) return false;

  const auto* e = reinterpret_cast<const unsigned char*>(envelope.data());
  const size_t signed_len = envelope.size() - kTagBytes;
  unsigned char tag[kTagBytes];
  if (!hmac_sha256(key, e, signed_len, tag)) return false;
  // Constant time: how long the comparison takes says nothing about where
  // the tags differ.
  if (CRYPTO_memcmp(tag, e + signed_len, kTagBytes) != 0) return false;

  // CBC decryption may write one block beyond its input before the padding
  // is taken off.
  std::string out(signed_len - kHeaderBytes + 16, '\0');
  // Also clears the decrypted bytes when a later step fails.
  Wipe wipe_out{out};
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int n1 = 0, n2 = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                               reinterpret_cast<const unsigned char*>(key.data()), e + 4) == 1 &&
            EVP_DecryptUpdate(ctx, o, &n1, e + kHeaderBytes,
                              static_cast<int>(signed_len - kHeaderBytes)) == 1 &&
            EVP_DecryptFinal_ex(ctx, o + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return false;
  // Takes only the unpadded length. For the 84-byte envelope above, 32 ciphertext bytes give n1 =
  // 16 and n2 = 4, so 20 bytes are copied.
  plain.assign(out, 0, static_cast<size_t>(n1) + static_cast<size_t>(n2));
  return true;
}

}  // namespace ovc
