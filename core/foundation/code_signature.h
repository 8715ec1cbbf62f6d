// Checks that a downloaded update package was signed by its maker.
#pragma once

#include <string>

namespace ovc {

// True when `path` carries a valid detached signature (`path` + ".p7s", CMS
// in DER) whose signer holds the code-signing usage, chains to the maker's
// built-in root and names `expected` as its organisation (compared on ASCII
// letters and digits, case ignored). On refusal `err`, when given, receives a
// phrase that completes "The update was deleted because ".
bool signed_by(const std::string& path, const std::string& expected, std::string* err = nullptr);

#if OVC_TEST_HOOKS
// Replaces the built-in root with the certificates of `pem`; an empty text
// restores the built-in one. Test builds only.
void set_update_root_for_tests(const std::string& pem);
#endif

}  // namespace ovc
