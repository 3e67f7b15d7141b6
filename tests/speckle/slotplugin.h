/* What the slot plug-in saw of the latest call into one of its tables. */
#ifndef QEF_TESTS_SLOTPLUGIN_H
#define QEF_TESTS_SLOTPLUGIN_H

#include <stdint.h>

typedef struct SlotCall {
  int32_t entry; /* the index of the table entry that was called */
  const void* self;
  const void* pointers[2];
  int32_t ints[3];
  float floats[3];
} SlotCall;

#endif
