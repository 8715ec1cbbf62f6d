// Secrets at rest (the saved sign-in session) are sealed with a key that lives
// in the user's keyring and never leaves the computer.
#pragma once

#include <string>

namespace ovc {

// Encrypts and authenticates `plain` into `envelope` ("OVK1", a fresh 16-byte
// vector, AES-256-CBC ciphertext, HMAC-SHA256 tag), creating the key on first
// use. False on any failure, leaving `envelope` as it was.
bool secure_protect(const std::string& plain, std::string& envelope);

// Checks and decrypts an envelope of secure_protect. Never creates a key.
// False on any failure, leaving `plain` as it was.
bool secure_unprotect(const std::string& envelope, std::string& plain);

// Gets the cipher and the MAC ready (the crypto library reads its
// configuration on first use), so a later secure_protect or
// secure_unprotect need not; for a thread with nothing better to do.
void secure_prepare();

// The 64-byte key (32 for AES, then 32 for HMAC), loaded from the keyring
// once per process and, when `create` is set and the keyring has none, made
// and stored there.
bool get_key(std::string& key, bool create);

}  // namespace ovc
