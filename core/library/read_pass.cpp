#include "library/read_pass.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation/song_name.h"
#include "foundation/song_row.h"
#include "foundation/text.h"
#include "foundation/thread_priority.h"
#include "library/songdb.h"
#include "library/tags.h"

namespace ovc {

namespace {

constexpr int kBatch = kSongdbReadBatch;

using Read = SongdbRead;
using Item = SongdbUnread;

bool starts_with_http(const std::string& s) {
  if (s.size() < 4) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(s[0]) == 'h' && lower(s[1]) == 't' && lower(s[2]) == 't' && lower(s[3]) == 'p';
}

// Cut to 79 units without splitting a surrogate pair, then drop trailing blanks.
std::u16string cut_tag_text(std::u16string s) {
  if (s.size() >= 80) {
    size_t keep = 79;
    if (s[78] >= 0xD800 && s[78] <= 0xDBFF) keep = 78;
    s.resize(keep);
    while (!s.empty() && s.back() <= 0x20) s.pop_back();
  }
  return s;
}

bool genre_separator(unsigned char c) { return c == ' ' || c == ',' || c == '/' || c == ';'; }

std::string shorten_genre(std::string g) {
  if (g.size() <= 39) return g;
  auto continuation = [&](size_t i) {
    const auto c = static_cast<unsigned char>(g[i]);
    return c >= 0x80 && c <= 0xBF;
  };
  size_t p = 0;
  for (size_t i = 39; i >= 1; --i) {
    if (!continuation(i)) {
      p = i;
      break;
    }
  }
  size_t cut = p;
  if (!genre_separator(static_cast<unsigned char>(g[p]))) {
    for (size_t m = p; m >= 1; --m) {
      if (genre_separator(static_cast<unsigned char>(g[m - 1]))) {
        cut = m;
        break;
      }
    }
  }
  g.resize(cut);
  while (!g.empty()) {
    const auto c = static_cast<unsigned char>(g.back());
    if (c <= 0x20 || c == ',' || c == '/' || c == ';') g.pop_back();
    else break;
  }
  return g;
}

// Waits while the control value says pause; true when it says abort.
bool wait_while_paused(const std::atomic<int>* control) {
  if (!control) return false;
  while (control->load() == kIndexPause) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return control->load() == kIndexAbort;
}

// Probing is the slow part of a read and each file is a job of its own: a few
// threads probe the songs of a batch ahead of the writer, which still takes
// them in id order, one at a time, and checks the control value before each
// as before. The probers heed it too, so a pause or an abort also stops them
// at their next song.
class BatchProbes {
 public:
  BatchProbes(const std::vector<Item>& items, const ProbeOptions& options, const std::atomic<int>* control)
      : items_(items), options_(options), control_(control), results_(items.size()), ready_(items.size(), 0) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t n = std::min<size_t>({items.size(), cores > 1 ? cores - 1 : 1, 4});
    try {
      for (size_t i = 0; i < n; ++i) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // Fewer probers, or none: the writer probes what is left itself.
    }
  }
  ~BatchProbes() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  BatchProbes(const BatchProbes&) = delete;
  BatchProbes& operator=(const BatchProbes&) = delete;

  // The probe of item i, made by a prober or here.
  ProbeResult take(size_t i) {
    {
      std::unique_lock<std::mutex> l(m_);
      if (!ready_[i]) {
        // Not begun by any prober yet: claim it, so nobody waits on it.
        if (i >= next_) {
          next_ = std::max(next_, i + 1);
          l.unlock();
          return probe_media(u16_to_utf8(items_[i].path), options_);
        }
        cv_.wait(l, [&] { return ready_[i] != 0; });
      }
    }
    return std::move(results_[i]);
  }

 private:
  void run() {
    for (;;) {
      if (control_)
        while (control_->load() == kIndexPause && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (stop_ || (control_ && control_->load() == kIndexAbort)) return;
      size_t i;
      {
        std::lock_guard<std::mutex> g(m_);
        // Skipped slots were claimed by the writer.
        if (next_ >= items_.size()) return;
        i = next_++;
      }
      ProbeResult r = probe_media(u16_to_utf8(items_[i].path), options_);
      {
        std::lock_guard<std::mutex> g(m_);
        results_[i] = std::move(r);
        ready_[i] = 1;
      }
      cv_.notify_all();
    }
  }

  const std::vector<Item>& items_;
  const ProbeOptions& options_;
  const std::atomic<int>* control_;
  std::vector<ProbeResult> results_;
  std::vector<char> ready_;
  std::mutex m_;
  std::condition_variable cv_;
  size_t next_ = 0;  // the first item no one has claimed; guarded by m_
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

void apply_stage2(SongRow& row, int& ftype, int& len, const ProbeResult& probe) {
  if (probe.duration < 1) {
    len = 0;
    ftype = 0;
    row.track = 0;
    row.artist.clear();
    row.title.clear();
    row.kw_xtra.clear();
    return;
  }
  len = probe.duration;
  row.kw_xtra.clear();

  std::string title = probe.tags.title;
  std::string artist = probe.tags.artist;
  std::string album = probe.tags.album;
  std::string genre = probe.tags.genre;
  for (std::string* s : {&title, &artist, &album, &genre})
    if (starts_with_http(*s)) s->clear();

  if (!artist.empty()) row.artist = flip_artist_by_comma(cut_tag_text(utf8_to_u16(artist)));
  if (!title.empty()) row.title = cut_tag_text(utf8_to_u16(title));
  if (probe.tags.track > 0) row.track = probe.tags.track;

  const std::string genre_text = shorten_genre(resolve_genre(genre));
  const std::string year_text = probe.tags.year > 0 ? std::to_string(probe.tags.year) : std::string();
  for (const std::string* s : std::initializer_list<const std::string*>{&genre_text, &year_text, &title, &artist, &album})
    add_if_not_in(row.kw_file, row.kw_path, row.kw_xtra, s->data(), s->size());
}

ReadResult index_read(sqlite3* db, const ProbeOptions& options, const IndexEventFn& on_event,
                      const std::atomic<int>* control) {
  ReadResult result;
  uint64_t total = 0;
  {
    const long long n = songdb_unread_count(db);
    total = n > 0 ? static_cast<uint64_t>(n) : 0;
  }
  SongdbReader reader(db);
  if (!reader.ready()) return ReadResult{};
  std::vector<Read> reads;
  reads.reserve(kBatch);
  // Songs whose details could not be stored stay waiting for a later pass.
  uint64_t unstored = 0;

  const int64_t start_ns = steady_ns();
  ProgressThrottle progress(250'000'000);
  int64_t bound = 0;
  // Two batches: the writer stores one while the probers read the next.
  std::vector<Item> batches[2];
  for (auto& b : batches) b.reserve(kBatch);
  // A batch that can't be read ends the pass: its songs stay waiting.
  std::string fetch_error;
  auto fetch = [&](std::vector<Item>& items) {
    if (reader.fetch(bound, items)) return;
    items.clear();
    fetch_error = songdb_error(db);
  };

  auto remaining = [&]() -> uint64_t { return result.done > total ? 0 : total - result.done; };

  size_t current = 0;
  fetch(batches[current]);
  std::unique_ptr<BatchProbes> probes;
  if (!batches[current].empty()) probes = std::make_unique<BatchProbes>(batches[current], options, control);
  while (!batches[current].empty()) {
    std::vector<Item>& items = batches[current];
    reads.clear();
    for (size_t n = 0; n < items.size(); ++n) {
      Item& it = items[n];
      if (wait_while_paused(control)) {
        result.stopped = true;
        break;
      }
      const ProbeResult probe = probes->take(n);
      int length = 0;
      int ftype = it.ftype;
      apply_stage2(it.row, ftype, length, probe);

      Read r;
      r.id = it.id;
      r.len = length;
      r.ftype = ftype;
      r.row = std::move(it.row);
      reads.push_back(std::move(r));

      bound = it.id;
      ++result.done;
      if (length == 0) ++result.unreadable;

      if (on_event) {
        const int64_t now = steady_ns();
        if (progress.due(now)) {
          IndexEvent ev;
          ev.kind = 2;
          ev.total = total;
          ev.remaining = remaining();
          if (result.done >= 20) {
            const double elapsed = static_cast<double>(now - start_ns) / 1e9;
            ev.eta_s = elapsed / static_cast<double>(result.done) * static_cast<double>(ev.remaining);
          }
          on_event(ev);
        }
      }
    }
    // What was read now waits in reads: the batch's items can go, so that
    // no more than two batches are held, the one being stored and the one
    // being read.
    probes.reset();
    items.clear();
    const size_t next = 1 - current;
    if (!result.stopped) {
      fetch(batches[next]);
      if (!batches[next].empty()) probes = std::make_unique<BatchProbes>(batches[next], options, control);
    }
    if (!reader.store(reads)) unstored += reads.size();
    current = next;
  }

  if (unstored > 0)
    log_line("read", "couldn't store what was read of " + std::to_string(unstored) + " songs: " + songdb_error(db));
  if (!fetch_error.empty()) log_line("read", "couldn't read the songs waiting to be read: " + fetch_error);
  if (on_event) {
    IndexEvent done;
    done.kind = 3;
    done.total = total;
    done.remaining = remaining();
    on_event(done);
  }
  return result;
}

bool ReadRunner::start(const std::string& db_path, const ProbeOptions& options, IndexEventFn on_event) {
  if (thread_.joinable()) {
    control_ = kIndexAbort;
    thread_.join();
  }
  running_ = false;
  control_ = kIndexRun;
  running_ = true;
  try {
    thread_ = std::thread([this, db_path, options, fn = std::move(on_event)]() {
      set_background_priority();
      if (sqlite3* db = songdb_open(db_path, nullptr)) {
        index_read(db, options, fn, &control_);
        sqlite3_close(db);
      }
      running_ = false;
    });
  } catch (...) {
    running_ = false;
    return false;
  }
  return true;
}

void ReadRunner::stop() {
  if (thread_.joinable()) {
    control_ = kIndexAbort;
    thread_.join();
  }
  running_ = false;
}

}  // namespace ovc
