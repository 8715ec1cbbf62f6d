/* libovc: the Ovalis core. The application drives it only through these
 * functions and receives events through the callback given to ovc_start.
 * This header is the whole of the library's interface: the shared library
 * exports these functions and nothing else.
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

/* Event codes, the second argument of the callback. */
enum OvcEvent {
  OVC_EVENT_STATE = 1,    /* the state object, as ovc_state answers */
  OVC_EVENT_SCAN = 2,     /* scan progress of a library pass */
  OVC_EVENT_READ = 3,     /* read progress of a library pass */
  OVC_EVENT_REQUESTS = 4, /* the open requests, as ovc_requests answers */
  OVC_EVENT_UPLOAD = 5,   /* upload progress */
  OVC_EVENT_MESSAGE = 6,  /* {"message":...}: a text for the status line */
  OVC_EVENT_QUEUE = 7,    /* the karaoke queue, as ovc_queue answers */
  OVC_EVENT_UPDATE = 8    /* the update state, as ovc_update_state answers */
};

/* The event callback given to ovc_start: (ctx given to ovc_start, event code,
 * the event's JSON text).
 *
 * It is called on the core's own threads (poll loop, library passes, upload,
 * pictures, updates) and also on the thread of a C call whose action raises
 * its event before the call returns (sign-in and sign-out, request and queue
 * actions). Calls on different threads may overlap. For the state, requests,
 * queue and update events the core holds that code's ordering lock during the
 * call, so the last of them to arrive carries the newest text; another event
 * of that code waits until the callback returns (one raised on the same
 * thread from inside the callback does not).
 *
 * The text is valid only during the call: copy it, hand the copy to your own
 * thread and return at once. The callback may call ovc_ functions, but a long
 * wait inside it holds up the core. */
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
