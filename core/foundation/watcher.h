// Tells the engine when something changes inside the music folders, so the
// library can be rescanned without the DJ.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovc {

class FolderWatcher {
 public:
  // Stops watching and waits for the watcher's thread: no call of on_change
  // runs after it returns. Must not run inside on_change.
  virtual ~FolderWatcher() = default;

  // Takes a copy and returns at once; the watches change on the watcher's
  // thread. An empty list stops watching.
  virtual void set_roots(const std::vector<std::string>& roots) = 0;

  // False when changes may go unnoticed (the system refused the watches), so
  // the library must be rescanned more often.
  virtual bool supported() const = 0;

  // on_change receives every changed path below a root (files and folders),
  // and a root's own path when the root itself changed or came back. It runs
  // on the watcher's thread. Roots are looked at again every refresh_every,
  // so one that appears later is picked up then.
  static std::unique_ptr<FolderWatcher> create(
      std::function<void(const std::string&)> on_change,
      std::chrono::milliseconds refresh_every = std::chrono::seconds(60));
};

}  // namespace ovc
