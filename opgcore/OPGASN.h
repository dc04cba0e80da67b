#ifndef OPGASN_H
#define OPGASN_H

/* A small DER (X.690) reader and writer: one heap block per element, built from
 * octets or by hand, lengths recomputed bottom-up by OPGASNUpdate and written back
 * with OPGASNBuildData. Blocks, links and contents live on the C heap. Results that
 * are not blocks are 1 for success and 0 for failure unless said otherwise. */

#include "OPGCoreGlobal.h"
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OPGASNBlock OPGASNBlock;

typedef struct OPGASNChild
{
    OPGASNBlock* block;
    struct OPGASNChild* next;
} OPGASNChild;

struct OPGASNBlock
{
    unsigned char tag;               /* identifier octet; bit 0x20 = constructed */
    unsigned char lengthOctets[5];   /* length field as written, after OPGASNUpdate */
    unsigned char lengthOctetCount;  /* 1..5, 0 before OPGASNUpdate */
    unsigned long long totalLength;  /* identifier + length field + content */
    /* primitive blocks */
    unsigned char* content;          /* owned; null when empty */
    unsigned long long contentLength;
    /* constructed blocks */
    OPGASNBlock* parent;             /* not owned; null for a root */
    OPGASNChild* firstChild;         /* owned links, document order */
    OPGASNChild* lastChild;
};

typedef struct OPGASNBitString
{
    unsigned char unusedBits;
    unsigned long long length;
    unsigned char* data;
} OPGASNBitString;

/* Deeper nesting stops parsing like a malformed child. */
#define OPGASN_MAX_DEPTH 64

FVOPGCORE_EXPORT OPGASNBlock* OPGASNAddByData(OPGASNBlock* parent, const unsigned char* data, long count);
FVOPGCORE_EXPORT long OPGASNUpdate(OPGASNBlock* block);
FVOPGCORE_EXPORT long OPGASNBuildData(OPGASNBlock* block, unsigned char* out, long capacity);
FVOPGCORE_EXPORT long OPGASNGetBlockLength(OPGASNBlock* block);
FVOPGCORE_EXPORT long OPGASNCalcLengthBytes(unsigned long long contentLength);
FVOPGCORE_EXPORT long OPGASNCalcBlockLength(const unsigned char* data, long count);
FVOPGCORE_EXPORT long OPGASNGetDataLength(OPGASNBlock* block);

FVOPGCORE_EXPORT OPGASNBlock* OPGASNAddStruct(unsigned char tag, OPGASNBlock* parent);
FVOPGCORE_EXPORT OPGASNBlock* OPGASNAddSample(unsigned char tag, OPGASNBlock* parent);
FVOPGCORE_EXPORT long OPGASNAppendChild(OPGASNBlock* parent, OPGASNBlock* child);
FVOPGCORE_EXPORT long OPGASNSetBlockData(OPGASNBlock* block, const unsigned char* data, long count);
FVOPGCORE_EXPORT OPGASNBlock* OPGASNGetChild(OPGASNBlock* block, long index);
FVOPGCORE_EXPORT long OPGASNRemoveChild(OPGASNBlock* block, long index);
FVOPGCORE_EXPORT void OPGASNDeleteBlock(OPGASNBlock* block);

/* Seconds since 1970 UTC; error 0 ok, 1 bad format or field, 2 out of range. */
FVOPGCORE_EXPORT time_t OPGASNGetTime(OPGASNBlock* block, int* error);
FVOPGCORE_EXPORT long mypint(const char** cursor, int digits, int minimum, int maximum, int* error);

FVOPGCORE_EXPORT long OPGASNGetBitStringData(OPGASNBlock* block, OPGASNBitString* bits);
FVOPGCORE_EXPORT long OPGASNSetBitStringDataEx(OPGASNBlock* block, const OPGASNBitString* bits);
FVOPGCORE_EXPORT long OPGASNSetBitStringData(OPGASNBlock* block, const unsigned char* data,
                                             unsigned long long length, unsigned char unusedBits);

/* Both answer 0 when nothing was stored (null buffer, too small a size, bad input). */
FVOPGCORE_EXPORT long OPGASNGetOIDData(const char* text, unsigned char* out, long* size);
FVOPGCORE_EXPORT long OPGASNGetOIDName(const unsigned char* content, long count, char* out, long* size);

#ifdef __cplusplus
}
#endif

#endif
