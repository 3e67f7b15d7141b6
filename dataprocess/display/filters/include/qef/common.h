/* What all subsystems share. */
#ifndef QEF_COMMON_H
#define QEF_COMMON_H

#include <assert.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* Tovrand is the host's container of presets. The library reads it and never makes or frees one. */
#ifdef __cplusplus
class Tovrand;
#define QEF_API extern "C" __attribute__((visibility("default")))
#else
typedef struct Tovrand Tovrand;
#define QEF_API __attribute__((visibility("default")))
#endif

/* Hosts rely on the layout of every record. */
#define QEF_ASSERT_SIZE(record, bytes) static_assert(sizeof(record) == (bytes), #record)
#define QEF_ASSERT_OFFSET(record, field, bytes) \
  static_assert(offsetof(record, field) == (bytes), #record "." #field)

/* A frame in the host's memory. The library never changes the record, only an output's pixels. */
typedef struct ImageFrame {
  int32_t width;
  int32_t height;
  int32_t reserved1[2];
  int32_t stride;        /* bytes from the start of one row to the start of the next */
  int32_t bytesPerPixel; /* the filters work on 8-bit grey: 1 */
  uint8_t reserved2[8];
  uint8_t* pixels; /* the first byte of the top row */
} ImageFrame;

QEF_ASSERT_SIZE(ImageFrame, 40);
QEF_ASSERT_OFFSET(ImageFrame, height, 4);
QEF_ASSERT_OFFSET(ImageFrame, stride, 16);
QEF_ASSERT_OFFSET(ImageFrame, bytesPerPixel, 20);
QEF_ASSERT_OFFSET(ImageFrame, pixels, 32);

/* Sets how many threads OpenCV may use inside the filters: 0 or 1 for none beside the caller's, a
 * negative number for OpenCV's default. The setting holds for the whole process, so make it while
 * no other call runs. */
QEF_API void QEF_OpenCvThreads(int32_t n);

#endif /* QEF_COMMON_H */
