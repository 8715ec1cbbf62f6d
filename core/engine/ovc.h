/* libovc: the Ovalis core. The application drives it only through these
 * functions and receives events through the callback given to ovc_start.
 *
 * Text arguments are UTF-8, NUL-terminated; a null pointer counts as the empty
 * text. Text results are allocated with malloc and released with ovc_free. */
#ifndef OVC_H
#define OVC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OVC_API __attribute__((visibility("default")))

/* Event codes: 1 state, 2 scan progress, 3 read progress, 4 requests,
 * 5 upload progress, 6 message, 7 queue, 8 update state. The text is valid
 * only during the call. */
typedef void (*EventCallback)(void* ctx, int code, const char* json);

/* Start, stop and memory */
OVC_API int ovc_start(const char* data_dir, EventCallback cb, void* ctx);
OVC_API void ovc_shutdown(void);
OVC_API void ovc_free(void* p);
OVC_API char* ovc_version(void);

/* Diagnostics and settings */
OVC_API void ovc_log(const char* tag, const char* text);
OVC_API char* ovc_crash_dump(const char* note);
OVC_API char* ovc_state(void);
OVC_API char* ovc_setting(const char* key);
OVC_API void ovc_set_setting(const char* key, const char* value);

/* Account */
OVC_API char* ovc_login(const char* user, const char* password, int dev, int remember);
OVC_API void ovc_logout(void);
OVC_API char* ovc_take_over(void);

/* Library */
OVC_API char* ovc_formats(void);
OVC_API char* ovc_folder_problem(const char* path);
OVC_API int ovc_index_start(int retry_unreadable);
OVC_API void ovc_index_pause(int paused);
OVC_API char* ovc_search(const char* text, int type, int limit);
OVC_API char* ovc_library(void);
OVC_API int ovc_upload(void);

/* Requests */
OVC_API char* ovc_requests(void);
OVC_API int ovc_request_done(int64_t id);
OVC_API int ovc_request_restore(int64_t id);
OVC_API int64_t ovc_request_add_song(const char* name, const char* file, int pos);
OVC_API int ovc_request_move(int64_t id, int pos);
OVC_API int ovc_request_rename(int64_t id, const char* name);
OVC_API char* ovc_set_status(int status);
OVC_API char* ovc_reply(const char* guest_id, const char* text);

/* Karaoke queue */
OVC_API char* ovc_queue(void);
OVC_API int ovc_queue_add_request(int64_t request_id, int pos);
OVC_API int ovc_queue_add_song(const char* singer, const char* file, int pos);
OVC_API int ovc_queue_move(int64_t id, int pos);
OVC_API int ovc_queue_rename(int64_t id, const char* name);
OVC_API int ovc_queue_remove(int64_t id);
OVC_API int ovc_queue_next(void);
OVC_API int ovc_queue_start(int64_t id);
OVC_API int ovc_queue_clear_now(void);
OVC_API int ovc_queue_restore(int64_t id, int pos, int as_now);
OVC_API char* ovc_queue_singers(void);

/* Updates */
OVC_API void ovc_update_config(int version);
OVC_API void ovc_update_check(void);
OVC_API char* ovc_update_state(void);

#ifdef __cplusplus
}
#endif

#endif
