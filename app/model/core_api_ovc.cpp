#include "model/core_api.h"

#include "ovc.h"

const CoreApi& ovcCoreApi() {
  static const CoreApi api = {
      ovc_start,           ovc_shutdown,        ovc_free,
      ovc_log,             ovc_state,           ovc_setting,
      ovc_set_setting,     ovc_login,           ovc_logout,
      ovc_take_over,       ovc_formats,         ovc_folder_problem,
      ovc_index_start,     ovc_index_pause,     ovc_search,
      ovc_library,         ovc_upload,          ovc_requests,
      ovc_request_done,    ovc_request_restore, ovc_request_add_song,
      ovc_request_move,    ovc_request_rename,  ovc_set_status,
      ovc_reply,           ovc_queue,           ovc_queue_add_request,
      ovc_queue_add_song,  ovc_queue_move,      ovc_queue_rename,
      ovc_queue_remove,    ovc_queue_start,     ovc_queue_clear_now,
      ovc_queue_restore,   ovc_update_config,   ovc_update_check,
      ovc_update_state,
  };
  return api;
}
