#include "service/curl_library.h"

#include <dlfcn.h>
#include <signal.h>

#include "foundation/log.h"

namespace ovc {

namespace {

// Fills `fn` with the function `name`; the first one missing is remembered.
struct Finder {
  void* lib;
  const char* missing = nullptr;

  template <typename F>
  void operator()(const char* name, F& fn) {
    fn = reinterpret_cast<F>(::dlsym(lib, name));
    if (!fn && !missing) missing = name;
  }
};

CurlLibrary load_and_init() {
  CurlLibrary l = open_curl_library(OVC_CURL_LIBRARY);
  if (!l.loaded) {
    log_line("http", l.error + ": " + l.detail);
    return l;
  }
  l.global_init(CURL_GLOBAL_DEFAULT);
  // With CURLOPT_NOSIGNAL a write to a socket the peer closed raises SIGPIPE
  // inside OpenSSL; leave a handler the application installed alone.
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
  }
  return l;
}

}  // namespace

CurlLibrary open_curl_library(const char* name) {
  CurlLibrary l;
  l.error = std::string(name) + " could not be loaded";
  void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = ::dlerror();
    l.detail = why ? why : "not found";
    return l;
  }
  Finder find{lib};
  find("curl_global_init", l.global_init);
  find("curl_easy_init", l.easy_init);
  find("curl_easy_cleanup", l.easy_cleanup);
  find("curl_easy_reset", l.easy_reset);
  find("curl_easy_setopt", l.easy_setopt);
  find("curl_easy_getinfo", l.easy_getinfo);
  find("curl_easy_strerror", l.easy_strerror);
  find("curl_multi_init", l.multi_init);
  find("curl_multi_cleanup", l.multi_cleanup);
  find("curl_multi_add_handle", l.multi_add_handle);
  find("curl_multi_remove_handle", l.multi_remove_handle);
  find("curl_multi_perform", l.multi_perform);
  find("curl_multi_info_read", l.multi_info_read);
  find("curl_multi_poll", l.multi_poll);
  find("curl_slist_append", l.slist_append);
  find("curl_slist_free_all", l.slist_free_all);
  find("curl_url", l.url);
  find("curl_url_set", l.url_set);
  find("curl_url_get", l.url_get);
  find("curl_url_cleanup", l.url_cleanup);
  find("curl_free", l.free);
  if (find.missing) {
    l.detail = std::string(find.missing) + " is missing";
    // Nothing of it is used: the table must not point into a closed library.
    l = CurlLibrary{false, l.error, l.detail};
    ::dlclose(lib);
    return l;
  }
  l.loaded = true;
  l.error.clear();
  return l;
}

const CurlLibrary& curl_library() {
  // Never destroyed: a transfer may still run on some thread while the
  // process ends.
  static const CurlLibrary* const lib = new CurlLibrary(load_and_init());
  return *lib;
}

}  // namespace ovc
