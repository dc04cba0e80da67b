/*
 * Keeps marked symbols exported when the build hides symbols by default.
 */
#pragma once

#if defined(__GNUC__)
#define FVBASE_EXPORT __attribute__((visibility("default")))
#else
#define FVBASE_EXPORT
#endif
