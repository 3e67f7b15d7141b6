/* The image-processing library of an ultrasound scanner. This header and those that it includes are
 * its manual; they compile as C11 and as C++.
 *
 * Objects. A family with state has a creator, which returns a handle or null, and a release
 * function, which accepts null. A creator's `Tovrand` must outlive the object.
 *
 * Buffers. Images are the caller's memory, row-major with the top row first, and are not kept after
 * a call unless its comment says so. "Packed" rows have no gaps; a stride or pitch counts bytes.
 *
 * Failures. No exception leaves a call. It goes to the platform's log as an exception report, and
 * the call returns its failure value: null, false or 0 unless its comment names another.
 *
 * Refusals. A null pointer, or a size, count, index or preset that cannot work, is refused: the
 * call returns its failure value after one report that names the culprit, unless its comment gives
 * another result. Its outputs are then untouched and the object is as usable as before.
 *
 * Threads. Every call returns when its work is done; nothing of it runs later. The work runs on the
 * caller's thread, with two exceptions. The speckle strips run on their filter's own threads
 * (speckle.h). And some calls hand parts of their steps to OpenCV's pool of threads, which starts
 * on its first use and has one thread a core, the caller's among them, unless QEF_OpenCvThreads
 * sets another number; 1 keeps all of OpenCV's work on the calling thread. These calls are the
 * dynamic-range frame call with `gammaOn`, compounding while it searches for a needle, both
 * contrast-guide calls, the time filter's start mode, accumulation and motion estimate, the SLX
 * maps and measurement image, the reduction of collected SLX packets, and the SLX measurements of
 * an ellipse area and the mean curvature.
 *
 * One object serves one thread at a time; different objects may serve different threads unless a
 * comment says otherwise. */
#ifndef QEF_FILTERS_H
#define QEF_FILTERS_H

#include "qef/common.h"
#include "qef/contrast.h"
#include "qef/slx.h"
#include "qef/slxmeasure.h"
#include "qef/speckle.h"
#include "qef/stic.h"
#include "qef/tissue.h"

#endif /* QEF_FILTERS_H */
