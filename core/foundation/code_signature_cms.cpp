#include "foundation/code_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "update_root_pem.h"

namespace ovc {

namespace {

// A signature with its chain is a few kilobytes; anything far larger is not
// one of ours and is not read into memory.
constexpr off_t kMaxSignatureBytes = 1 << 20;

#if OVC_TEST_HOOKS
std::mutex g_test_root_mutex;
std::string g_test_root;
#endif

std::string root_pem() {
#if OVC_TEST_HOOKS
  std::lock_guard<std::mutex> lock(g_test_root_mutex);
  if (!g_test_root.empty()) return g_test_root;
#endif
  return kUpdateRootPem;
}

struct Free {
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
  void operator()(X509* p) const { X509_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// The signers' stack borrows its certificates from the message.
struct FreeStackOnly {
  void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};
using Borrowed = std::unique_ptr<STACK_OF(X509), FreeStackOnly>;

// Only the pinned root, never the system's certificate store.
Owned<X509_STORE> pinned_store() {
  Owned<X509_STORE> store(X509_STORE_new());
  if (!store) return nullptr;
  std::string pem = root_pem();
  Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  int roots = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    Owned<X509> owned(cert);
    if (X509_STORE_add_cert(store.get(), cert) == 1) ++roots;
  }
  ERR_clear_error();  // the loop ends on a "no start line" error
  return roots > 0 ? std::move(store) : nullptr;
}

// The last organisation of the subject: the most specific one when a
// certificate names a parent organisation first.
std::string organisation_of(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  std::string found;
  for (int i = -1; (i = X509_NAME_get_index_by_NID(name, NID_organizationName, i)) >= 0;) {
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
    found = n >= 0 ? std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(n)) : "";
    OPENSSL_free(utf8);
  }
  return found;
}

std::string normalised(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

bool has_code_signing_usage(X509* cert) {
  // Without the extension OpenSSL reports every usage; the maker's signer
  // must name code signing explicitly.
  return (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) != 0 &&
         (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) != 0;
}

// The certificate-verification error for the signer's chain, 0 when it chains
// to the pinned root.
int chain_error(X509_STORE* store, X509* signer, STACK_OF(X509) * untrusted) {
  Owned<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, signer, untrusted) != 1) {
    return X509_V_ERR_UNSPECIFIED;
  }
  if (X509_verify_cert(ctx.get()) == 1) return 0;
  int e = X509_STORE_CTX_get_error(ctx.get());
  return e != X509_V_OK ? e : X509_V_ERR_UNSPECIFIED;
}

bool refuse(std::string* err, const std::string& why) {
  if (err) *err = why;
  ERR_clear_error();
  return false;
}

std::string invalid(unsigned long number) {
  return "its signature isn't valid (" + std::to_string(number) + ")";
}

}  // namespace

#if OVC_TEST_HOOKS
void set_update_root_for_tests(const std::string& pem) {
  std::lock_guard<std::mutex> lock(g_test_root_mutex);
  g_test_root = pem;
}
#endif

bool signed_by(const std::string& path, const std::string& expected, std::string* err) {
  ERR_clear_error();
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return refuse(err, "the file isn't there");
  if (!S_ISREG(st.st_mode)) return refuse(err, "it can't be checked");
  const std::string sig_path = path + ".p7s";
  struct stat sig_st;
  if (stat(sig_path.c_str(), &sig_st) != 0) return refuse(err, "it isn't signed");
  if (!S_ISREG(sig_st.st_mode) || sig_st.st_size > kMaxSignatureBytes) {
    return refuse(err, "it can't be checked");
  }

  Owned<BIO> sig_bio(BIO_new_file(sig_path.c_str(), "rb"));
  Owned<CMS_ContentInfo> cms(sig_bio ? d2i_CMS_bio(sig_bio.get(), nullptr) : nullptr);
  // Only a detached signature: one that carries content of its own signs that
  // content, not necessarily the package beside it.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      CMS_is_detached(cms.get()) != 1) {
    return refuse(err, "it can't be checked");
  }
  Owned<BIO> content(BIO_new_file(path.c_str(), "rb"));
  Owned<X509_STORE> store = pinned_store();
  if (!content || !store) return refuse(err, "it can't be checked");

  // The digest and signature first; the chain is checked below against the
  // pinned root alone, because CMS's own chain check demands the e-mail
  // protection usage that a code-signing certificate does not carry.
  if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                 CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    unsigned long e = ERR_peek_error();
    return refuse(err, invalid(e != 0 ? e : 1));
  }
  Borrowed signers(CMS_get0_signers(cms.get()));
  Owned<STACK_OF(X509)> certs(CMS_get1_certs(cms.get()));
  if (!signers || sk_X509_num(signers.get()) < 1) return refuse(err, invalid(1));
  for (int i = 0; i < sk_X509_num(signers.get()); ++i) {
    X509* signer = sk_X509_value(signers.get(), i);
    if (int e = chain_error(store.get(), signer, certs.get())) return refuse(err, invalid(e));
    if (!has_code_signing_usage(signer)) return refuse(err, invalid(X509_V_ERR_INVALID_PURPOSE));
  }
  ERR_clear_error();

  std::string found = organisation_of(sk_X509_value(signers.get(), 0));
  if (normalised(found) == normalised(expected)) return true;
  return refuse(err, "it's signed by \"" + found + "\", not \"" + expected + "\"");
}

}  // namespace ovc
