#pragma once

// Builds a function for AVX2 beside the baseline; the loader picks one for the CPU. Both give the
// same bytes. Put it on a file-local row function over plain pointers, and make that noexcept:
// GCC 12 cannot unwind through the dispatcher. The sanitizers start too late for the loader's
// choice, and Clang 14 gives the dispatchers of file-local functions clashing global names.
#if defined(__x86_64__) && !defined(__clang__) && !defined(QEF_SANITIZED)
#define QEF_HOT_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define QEF_HOT_KERNEL
#endif
