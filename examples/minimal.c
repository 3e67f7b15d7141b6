/* The smallest host: it dehazes one frame. */
#include <stdio.h>
#include <string.h>

#include "qef_filters.h"
#include "qef_host.h"

enum { kWidth = 64, kHeight = 48, kLevel = 1 };

int main(void) {
  static uint8_t frame[kHeight][kWidth];
  static uint8_t dehazed[kHeight][kWidth];
  /* In a flat frame, the one pixel printed and tested below stands for its neighbours too. */
  memset(frame, 200, sizeof frame);

  Tovrand* presets = qef_host_presets_create();
  qef_host_presets_set(presets, "deHazeFilter", "retinex_r_weight", "0.7");
  qef_host_presets_set(presets, "deHazeFilter", "retinex_l_weight", "1.18");

  QEF_deHazeFilter* filter = QEF_deHazeFilter_Create(presets);
  QEF_deHazeFilter_filter(filter, &frame[0][0], &dehazed[0][0], kWidth, kHeight, kLevel);
  /* The filter goes before the presets that it was created from. */
  QEF_deHazeFilter_Delete(filter);
  qef_host_presets_release(presets);

  printf("grey %d became %d\n", frame[0][0], dehazed[0][0]);
  /* The exit status makes this a test: 0 only if 200 became 185. */
  return dehazed[0][0] == 185 ? 0 : 1;
}
