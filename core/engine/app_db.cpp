// ovc.db's opening and the settings; the statements are the application
// store's.
#include "engine/app.h"
#include "engine/app_store.h"
#include "foundation/log.h"

namespace ovc {

// Opens the database under db_mutex and tidies it by one stored setting; false leaves app_db null,
// and start then fails.
bool App::open_app_db() {
  std::lock_guard<std::mutex> g(db_mutex);
  // A repeated open closes the earlier connection first, so its handle isn't lost.
  if (app_db) sqlite3_close_v2(app_db);
  app_db = app_store::open(data_dir + "/ovc.db");
  if (!app_db) return false;
  // db_mutex is held and not recursive, so setting() would deadlock here.
  app_store::tidy(app_db, setting_nolock(settings::kRequestsNewestFirst.key,
                                         settings::kRequestsNewestFirst.fallback) == "1");
  return true;
}

std::string App::setting_nolock(const std::string& key, const std::string& def) {
  // def stands in only when the store returns no value; a returned empty string is kept.
  return app_store::setting(app_db, key).value_or(def);
}

bool App::set_setting_nolock(const std::string& key, const std::string& value) {
  return app_store::set_setting(app_db, key, value);
}

std::string App::setting(const std::string& key, const std::string& def) {
  std::lock_guard<std::mutex> g(db_mutex);
  // After close_databases the pointer is null, so late callers get def.
  if (!app_db) return def;
  return setting_nolock(key, def);
}

void App::set_setting(const std::string& key, const std::string& value) {
  if (key == settings::kAutoUpload.key || key == settings::kAutoUpdate.key || key == settings::kUploadTypes.key)
    upload_check_requested = true;
  if (key == settings::kUseQueue.key) singers_dirty = true;

  std::lock_guard<std::mutex> g(db_mutex);
  // With no database open the value is dropped without a log line.
  if (!app_db) return;
  if (!set_setting_nolock(key, value)) log_line("settings", "couldn't store " + key);
}

}  // namespace ovc
