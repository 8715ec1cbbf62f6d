// The table of core functions the model calls. The program fills it from the
// core's C API; tests fill it from a fake core, so every model path can run
// without a service.
#pragma once

#include <cstdint>

using CoreEventCallback = void (*)(void* ctx, int code, const char* json);

struct CoreApi {
  int (*start)(const char* dataDir, CoreEventCallback cb, void* ctx);
  void (*shutdown)();
  void (*free)(void* p);
  void (*log)(const char* tag, const char* text);
  char* (*state)();
  char* (*setting)(const char* key);
  void (*setSetting)(const char* key, const char* value);

  char* (*login)(const char* user, const char* password, int dev, int remember);
  void (*logout)();
  char* (*takeOver)();

  char* (*formats)();
  char* (*folderProblem)(const char* path);
  int (*indexStart)(int retryUnreadable);
  void (*indexPause)(int paused);
  char* (*search)(const char* text, int type, int limit);
  char* (*library)();
  int (*upload)();

  char* (*requests)();
  int (*requestDone)(int64_t id);
  int (*requestRestore)(int64_t id);
  int64_t (*requestAddSong)(const char* name, const char* file, int pos);
  int (*requestMove)(int64_t id, int pos);
  int (*requestRename)(int64_t id, const char* name);
  char* (*setStatus)(int status);
  char* (*reply)(const char* guestId, const char* text);

  char* (*queue)();
  int (*queueAddRequest)(int64_t requestId, int pos);
  int (*queueAddSong)(const char* singer, const char* file, int pos);
  int (*queueMove)(int64_t id, int pos);
  int (*queueRename)(int64_t id, const char* name);
  int (*queueRemove)(int64_t id);
  int (*queueStart)(int64_t id);
  int (*queueClearNow)();
  int (*queueRestore)(int64_t id, int pos, int asNow);

  void (*updateConfig)(int version);
  void (*updateCheck)();
  char* (*updateState)();
};

// The core library's own functions (core_api_ovc.cpp, linked into the program).
const CoreApi& ovcCoreApi();
// Begins ovcCoreApi's start of the core on the data folder on a thread of its
// own, so it runs while the program makes its application object; the
// table's start then waits for it, on the same folder.
void startCoreEarly(const char* dataDir);
