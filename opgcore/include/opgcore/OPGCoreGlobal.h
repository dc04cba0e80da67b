/*
 * Switches the library's public symbols between export and import.
 */
#ifndef OPGCOREGLOBAL_H
#define OPGCOREGLOBAL_H

#include <QtGlobal>

#if defined(FVOPGCORE_LIBRARY)
#define FVOPGCORE_EXPORT Q_DECL_EXPORT
#else
/* Taken by code that links against the library. */
#define FVOPGCORE_EXPORT Q_DECL_IMPORT
#endif

#endif
