#include "foundation/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "foundation/dir_list.h"
#include "foundation/log.h"

namespace ovc {
namespace {

// Everything that can change what the scan finds; plain modifications are
// left out because a file being written ends with close-write anyway.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

bool inside(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         path[dir.size()] == '/';
}

class InotifyWatcher final : public FolderWatcher {
 public:
  InotifyWatcher(std::function<void(const std::string&)> on_change,
                 std::chrono::milliseconds refresh_every)
      : on_change_(std::move(on_change)), refresh_every_(refresh_every) {
    in_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (in_fd_ < 0) give_up(std::string("folder watching unavailable: ") + std::strerror(errno));
    task_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (task_fd_ < 0) {
      give_up(std::string("folder watching unavailable: ") + std::strerror(errno));
      return;
    }
    try {
      thread_ = std::thread([this] { run(); });
    } catch (...) {
      give_up("folder watching unavailable: no thread");
    }
  }

  ~InotifyWatcher() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (in_fd_ >= 0) ::close(in_fd_);
    if (task_fd_ >= 0) ::close(task_fd_);
  }

  void set_roots(const std::vector<std::string>& roots) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
      pending_ = roots;
    }
    wake();
  }

  bool supported() const override { return supported_.load(); }

 private:
  void wake() {
    if (task_fd_ < 0) return;
    uint64_t one = 1;
    ssize_t ignored = ::write(task_fd_, &one, sizeof one);
    (void)ignored;
  }

  bool stopping() {
    std::lock_guard<std::mutex> lock(mu_);
    return stopping_;
  }

  // Logged once: a full watch table would otherwise log on every new folder.
  void give_up(const std::string& why) {
    supported_.store(false);
    if (logged_) return;
    logged_ = true;
    log_line("scan", why);
  }

  void report(const std::string& path) {
    if (stopping()) return;
    try {
      on_change_(path);
    } catch (...) {
      // A receiver's failure must not end watching.
    }
  }

  void run() {
    using clock = std::chrono::steady_clock;
    auto next_refresh = clock::now() + refresh_every_;
    for (;;) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_refresh - clock::now());
      pollfd fds[2] = {{task_fd_, POLLIN, 0}, {in_fd_, POLLIN, 0}};
      int n = ::poll(fds, in_fd_ >= 0 ? 2 : 1, wait.count() > 0 ? static_cast<int>(wait.count()) : 0);
      if (n < 0 && errno != EINTR) {
        give_up(std::string("folder watching stopped: ") + std::strerror(errno));
        return;
      }
      if (n > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count;
        ssize_t ignored = ::read(task_fd_, &count, sizeof count);
        (void)ignored;
        std::optional<std::vector<std::string>> roots;
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (stopping_) return;
          roots.swap(pending_);
        }
        if (roots) {
          roots_ = std::move(*roots);
          refresh(false);
        }
      }
      if (n > 0 && in_fd_ >= 0 && (fds[1].revents & POLLIN)) read_events();
      if (stopping()) return;
      if (clock::now() >= next_refresh) {
        refresh(false);
        next_refresh = clock::now() + refresh_every_;
      }
    }
  }

  // Looks at the roots again; the watches are rebuilt when the set of
  // existing roots changed, or always when `rewatch` (a root was replaced or
  // events were lost).
  void refresh(bool rewatch) {
    if (stopping()) return;
    std::vector<std::string> existing;
    for (const auto& root : roots_) {
      bool& present = present_[root];
      bool& gone = gone_[root];
      if (dir_exists(root)) {
        existing.push_back(root);
        // Back after being missing (a drive plugged in again): all of it is new.
        if (gone && present) report(root);
        gone = false;
        present = true;
      } else {
        gone = true;
      }
    }
    if (roots_.empty() && watched_.empty()) return;
    if (!rewatch && existing == watched_) return;
    unwatch_all();
    watched_ = std::move(existing);
    for (const auto& root : watched_) watch_tree(root, true);
  }

  // One watch per folder the scan would enter: links below the root and
  // hidden folders are left alone. Each folder's watch is added before the
  // folder is listed, so nothing made in between goes unseen.
  void watch_tree(const std::string& top, bool is_root) {
    if (in_fd_ < 0) return;
    std::vector<std::string> todo{top};
    std::vector<DirEntry> entries;
    while (!todo.empty()) {
      std::string dir = std::move(todo.back());
      todo.pop_back();
      // The root itself may be a link to the music.
      uint32_t mask = kMask | IN_ONLYDIR | (is_root && dir == top ? 0 : IN_DONT_FOLLOW);
      int wd = ::inotify_add_watch(in_fd_, dir.c_str(), mask);
      if (wd < 0) {
        if (errno == ENOSPC || errno == ENOMEM) {
          give_up("folder watching incomplete: no more inotify watches "
                  "(fs.inotify.max_user_watches)");
          return;
        }
        continue;  // vanished, replaced by a file, or unreadable
      }
      paths_[wd] = dir;
      if (is_root && dir == top) root_wds_[wd] = top;
      if (!list_dir(dir, entries)) continue;
      for (const auto& e : entries)
        if (e.is_dir && !e.skip) todo.push_back(dir + "/" + e.name);
    }
  }

  // A watch follows its folder's inode, so a folder moved away would keep
  // reporting under its old path.
  void unwatch_tree(const std::string& top) {
    for (auto it = paths_.begin(); it != paths_.end();) {
      if (it->second == top || inside(it->second, top)) {
        ::inotify_rm_watch(in_fd_, it->first);
        root_wds_.erase(it->first);
        it = paths_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void unwatch_all() {
    for (const auto& [wd, path] : paths_) ::inotify_rm_watch(in_fd_, wd);
    paths_.clear();
    root_wds_.clear();
  }

  void read_events() {
    bool overflow = false;
    std::set<std::string> roots_changed;
    for (;;) {
      ssize_t n = ::read(in_fd_, buf_, sizeof buf_);
      if (n <= 0) break;
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf_ + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) {
          overflow = true;
          continue;
        }
        auto it = paths_.find(ev->wd);
        if (it == paths_.end()) continue;  // a watch already taken down
        const std::string dir = it->second;
        auto root = root_wds_.find(ev->wd);
        if (ev->mask & IN_IGNORED) {
          if (root != root_wds_.end()) roots_changed.insert(root->second);
          root_wds_.erase(ev->wd);
          paths_.erase(ev->wd);
          continue;
        }
        if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          // Deleted or moved folders below a root are reported by their parent.
          if (root != root_wds_.end()) roots_changed.insert(root->second);
          else if (ev->mask & IN_UNMOUNT) report(dir);
          continue;
        }
        std::string path = ev->len && ev->name[0] ? dir + "/" + ev->name : dir;
        if (ev->mask & IN_ISDIR) {
          if (ev->mask & IN_MOVED_FROM) unwatch_tree(path);
          if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->name[0] != '.') {
            unwatch_tree(path);
            watch_tree(path, false);
          }
        }
        report(path);
      }
    }
    // Watches first, reports after: events that reached the old watches in
    // between are dropped, and the report covers them.
    if (overflow) {
      // Lost events may have held new folders: start over and report everything.
      refresh(true);
      for (const auto& root : watched_) report(root);
    } else if (!roots_changed.empty()) {
      refresh(true);
      for (const auto& root : roots_changed) report(root);
    }
  }

  std::function<void(const std::string&)> on_change_;
  const std::chrono::milliseconds refresh_every_;
  int in_fd_ = -1;
  int task_fd_ = -1;
  std::atomic<bool> supported_{true};
  bool logged_ = false;

  std::mutex mu_;
  bool stopping_ = false;                              // guarded by mu_
  std::optional<std::vector<std::string>> pending_;  // guarded by mu_
  std::thread thread_;

  // The watcher's thread only.
  std::vector<std::string> roots_;
  std::vector<std::string> watched_;
  std::map<std::string, bool> present_;
  std::map<std::string, bool> gone_;
  std::unordered_map<int, std::string> paths_;     // watch -> folder
  std::unordered_map<int, std::string> root_wds_;  // watch -> root
  alignas(inotify_event) char buf_[64 * 1024];
};

}  // namespace

std::unique_ptr<FolderWatcher> FolderWatcher::create(
    std::function<void(const std::string&)> on_change, std::chrono::milliseconds refresh_every) {
  return std::make_unique<InotifyWatcher>(std::move(on_change), refresh_every);
}

}  // namespace ovc
