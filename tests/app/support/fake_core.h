// A fake core for the application's tests: it answers the model's calls from
// settable texts and handlers, records every call, and raises events from its
// own threads as the real core does. One FakeCore at a time; its api() table
// is what the model is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/core_api.h"

class FakeCore {
 public:
  FakeCore();
  ~FakeCore();
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;

  static const CoreApi& api();
  static FakeCore& current();

  // Answers. Each text is returned as a fresh malloc'd copy.
  int startResult = 1;
  std::string stateJson = "{\"signed_in\":false}";
  std::string requestsJson = "[]";
  std::string queueJson = "{\"now\":null,\"waiting\":[]}";
  std::string libraryJson =
      "{\"total\":0,\"readable\":0,\"unreadable\":0,\"pending\":0,\"music\":0,\"karaoke\":0,\"video\":0}";
  std::string formatsJson = "[]";
  std::string updateJson =
      "{\"current\":0,\"ready\":false,\"version\":0,\"display\":\"\",\"notes\":[],\"page\":\"\","
      "\"installer\":\"\",\"checking\":false,\"percent\":-1,\"error\":\"\",\"last_check\":0}";
  std::string okJson = "{\"ok\":true,\"message\":\"\"}";
  bool nullAnswers = false;  // every text result null, as when memory runs out

  // Handlers for calls with arguments; unset ones answer the defaults
  // (okJson, 1, "[]", an empty folder problem).
  std::function<std::string(const std::string& user, const std::string& password, int dev, int remember)> onLogin;
  std::function<std::string()> onTakeOver;
  std::function<std::string(int status)> onSetStatus;
  std::function<std::string(const std::string& guest, const std::string& text)> onReply;
  std::function<std::string(const std::string& text, int type, int limit)> onSearch;
  std::function<std::string(const std::string& path)> onFolderProblem;
  std::function<int(const std::string& name, const std::vector<int64_t>& args)> onInt;  // every int call
  int64_t nextLocalId = -1;

  // Settings, as the core's settings table.
  void setSettingValue(const std::string& key, const std::string& value);
  std::string settingValue(const std::string& key) const;
  bool hasSetting(const std::string& key) const;

  // Every call as "name(arg,arg,...)", texts quoted.
  std::vector<std::string> calls() const;
  bool called(const std::string& prefix) const;
  int countCalls(const std::string& prefix) const;
  void clearCalls();

  // Texts handed out and not yet released with free.
  int outstanding() const { return outstanding_.load(); }

  // Events: raised on the calling thread, or on a new thread (joined).
  void raise(int code, const std::string& json);
  void raiseFromThread(int code, const std::string& json);
  bool hasCallback() const { return cb_ != nullptr; }
  const std::string& dataDir() const { return dataDir_; }
  bool wasShutDown() const { return shutDown_; }

  // Internal: used by the C functions of the table.
  void record(const std::string& line);
  char* text(const std::string& s);
  void release(void* p);
  int startCall(const char* dir, CoreEventCallback cb, void* ctx);
  void shutdownCall() { shutDown_ = true; record("shutdown()"); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, std::string> settings_;
  std::atomic<int> outstanding_{0};
  CoreEventCallback cb_ = nullptr;
  void* ctx_ = nullptr;
  std::string dataDir_;
  std::atomic<bool> shutDown_{false};
};
