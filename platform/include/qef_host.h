/* The host's side of the stand-in platform: presets, settings, the log and the place of the debug
 * dumps. A scanner that brings its own platform has no use for this header.
 *
 * Presets and settings are text ("3", "0.5", "true", "4,6,8"), read as the type that a filter asks
 * for whatever the locale. A decimal read as an integer is truncated; a switch is "true", "false"
 * or a number. A missing key gives the filter's default. So does a value that cannot be read, which
 * also logs an error that names the key.
 *
 * Every function may be called from any thread, and copies the strings that it is given. */
#ifndef QEF_HOST_H
#define QEF_HOST_H

#ifdef __cplusplus
class Tovrand;
extern "C" {
#else
typedef struct Tovrand Tovrand;
#endif

#pragma GCC visibility push(default)

/* The `level` of a log line. */
enum { QEF_LOG_INFO = 0, QEF_LOG_ERROR = 1, QEF_LOG_EXCEPTION = 2 };

/* Returns an empty set of presets to hand to the filters' creators, or null without memory. */
Tovrand* qef_host_presets_create(void);

/* Sets one preset; a null `value` removes the key. Does nothing if any other argument is null. */
void qef_host_presets_set(Tovrand* presets, const char* section, const char* key,
                          const char* value);

/* Frees the presets, after every filter that was created from them. Accepts null. */
void qef_host_presets_release(Tovrand* presets);

/* Sets one process-wide product or debug setting; a null `value` removes the key. */
void qef_host_set_setting(const char* section, const char* key, const char* value);

/* Sends every log line and exception report to `sink`, on the thread that made it and one call at a
 * time. The strings last for that call only; a report's category is "Exception". Once this function
 * has returned, the previous sink is not called again. Without a sink, errors and reports go to
 * standard error and info lines are dropped. */
void qef_host_set_log_sink(void (*sink)(void* user, int level, const char* category,
                                        const char* text),
                           void* user);

/* Names the existing directory in which files on drive D: (the debug dumps) land. Null, as at the
 * start, means the working directory. */
void qef_host_set_drive_d(const char* directory);

/* Frees a block that the library took from the task allocator for the host. Accepts null. */
void qef_host_task_free(void* block);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* QEF_HOST_H */
