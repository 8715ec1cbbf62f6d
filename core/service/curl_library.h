// libcurl, and the two dozen libraries it brings along, are loaded when the
// first transfer needs them, not with libovc: the program's start does not
// wait for them. The curl headers give the types and constants; every
// function comes from this table.
#pragma once

#include <curl/curl.h>

#include <string>

namespace ovc {

struct CurlLibrary {
  bool loaded = false;
  std::string error;   // when not loaded: "NAME could not be loaded"
  std::string detail;  // and why, for the log (the loader's text or the missing function)

  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;  // variadic, as in curl.h
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;  // variadic, as in curl.h
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
};

// Opens the shared library `name` and looks up every function of the table;
// `loaded` is false when the library or one of the functions is missing.
// Initialises nothing.
CurlLibrary open_curl_library(const char* name);

// The process's libcurl, opened and initialised (curl_global_init) by the
// first call, and kept until the process ends. Any thread may call it; a call
// while the load is under way waits for it. The first transfer makes that
// call, on the thread of the engine or of the application's slow calls that
// runs it: a load begun in the background as the engine starts would run
// beside the program's own start (the loader takes one lock for every
// library it opens) and delay the first window.
const CurlLibrary& curl_library();

}  // namespace ovc
