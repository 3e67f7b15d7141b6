/* A plug-in whose tables are plain arrays of function pointers. Every entry records its own index
 * and its arguments, and returns 100 + its index, so that a test sees which entry a host calls.
 *
 * The objects are laid out as the host's C++ compiler lays out its own: a pointer to the first
 * entry of a table that follows the object's offset from its start and the info of its type. A
 * sanitized host reads that info to check the type of the object that it calls. */
#include "slotplugin.h"

#include <stddef.h>
#include <string.h>

enum { kInstanceEntries = 8, kManagerEntries = 2, kAnswer = 100 };

typedef void (*Entry)(void);

typedef struct Object {
  const Entry* table;
} Object;

/* The info of a class without bases, which points into the table of the C++ run time's class. */
typedef struct TypeInfo {
  const void* const* table;
  const char* name;
} TypeInfo;

extern const void* const _ZTVN10__cxxabiv117__class_type_infoE[];
enum { kTypeInfoTableStart = 2 };

static const TypeInfo kInstanceType = {_ZTVN10__cxxabiv117__class_type_infoE + kTypeInfoTableStart,
                                       "14FilterInstance"};
static const TypeInfo kManagerType = {_ZTVN10__cxxabiv117__class_type_infoE + kTypeInfoTableStart,
                                      "21FilterInstanceManager"};

static SlotCall g_lastCall = {-1, NULL, {NULL, NULL}, {0, 0, 0}, {0, 0, 0}};

static int32_t Record(int32_t entry, const void* self) {
  memset(&g_lastCall, 0, sizeof g_lastCall);
  g_lastCall.entry = entry;
  g_lastCall.self = self;
  return kAnswer + entry;
}

/* Entries that a host never calls, and one past the end of a C++ instance's table. */
static int32_t Plain0(const Object* self) { return Record(0, self); }
static int32_t Plain4(const Object* self) { return Record(4, self); }
static int32_t Plain5(const Object* self) { return Record(5, self); }
static int32_t Plain7(const Object* self) { return Record(7, self); }

/* Entries shaped as the operations that a host calls at 1, 2, 3 and 6, which also keep the
 * arguments. */
static int32_t SetPreset(const Object* self, int32_t preset) {
  const int32_t answer = Record(1, self);
  g_lastCall.ints[0] = preset;
  return answer;
}

static int32_t SetParallelGeometry(const Object* self, float width, float depth) {
  const int32_t answer = Record(2, self);
  g_lastCall.floats[0] = width;
  g_lastCall.floats[1] = depth;
  return answer;
}

static int32_t SetSectorGeometry(const Object* self, float angle, float start, float end) {
  const int32_t answer = Record(3, self);
  g_lastCall.floats[0] = angle;
  g_lastCall.floats[1] = start;
  g_lastCall.floats[2] = end;
  return answer;
}

static int32_t Filter(const Object* self, const void* src, void* dst, int32_t width, int32_t height,
                      int32_t rowGap) {
  const int32_t answer = Record(6, self);
  g_lastCall.pointers[0] = src;
  g_lastCall.pointers[1] = dst;
  g_lastCall.ints[0] = width;
  g_lastCall.ints[1] = height;
  g_lastCall.ints[2] = rowGap;
  return answer;
}

static const struct {
  ptrdiff_t offset;
  const TypeInfo* type;
  Entry entries[kInstanceEntries];
} kInstanceTable = {
    0,
    &kInstanceType,
    {(Entry)Plain0, (Entry)SetPreset, (Entry)SetParallelGeometry, (Entry)SetSectorGeometry,
     (Entry)Plain4, (Entry)Plain5, (Entry)Filter, (Entry)Plain7}};
static const Object kInstance = {kInstanceTable.entries};

static int32_t CreateInstance(const Object* self, const Object** instance) {
  const int32_t answer = Record(0, self);
  g_lastCall.pointers[0] = instance;
  *instance = &kInstance;
  return answer;
}

static int32_t ReleaseInstance(const Object* self, const Object** instance) {
  const int32_t answer = Record(1, self);
  g_lastCall.pointers[0] = *instance;
  *instance = NULL;
  return answer;
}

static const struct {
  ptrdiff_t offset;
  const TypeInfo* type;
  Entry entries[kManagerEntries];
} kManagerTable = {0, &kManagerType, {(Entry)CreateInstance, (Entry)ReleaseInstance}};
static const Object kManager = {kManagerTable.entries};

const char* tomtec_plugin_interfaces(void) { return INTERFACES; }
const char* tomtec_plugin_version(void) { return "0"; }
const void* tomtec_plugin_instance(void) { return &kManager; }
const SlotCall* slot_plugin_last_call(void) { return &g_lastCall; }
