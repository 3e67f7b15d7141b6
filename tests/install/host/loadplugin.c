/* Succeeds when the library finds and loads its plug-in. */
#include "qef_filters.h"

int main(void) {
  FilterInstanceManager* manager = NULL;
  return QEF_KSpeckle2_CreateFilterInstanceManager(&manager) == 0 && manager != NULL ? 0 : 1;
}
