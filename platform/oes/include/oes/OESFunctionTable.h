#pragma once
/* The seal component's C function table. Every function returns 0 on success,
 * any other value is an error code (texts through getErrMessage). Outputs are
 * (buffer, int* length) pairs called length first: a null buffer only sets the
 * length; a buffer receives that many octets (no terminating zero). */

#ifdef __cplusplus
extern "C" {
#endif

struct remoteContext {
    char* clientCode;     /* malloc'ed; the component keeps it */
    int remoteSigning;    /* 1 switches remote signing on */
    long parentWindowId;  /* native id of the top-level window */
};

typedef int (*OES_GetProviderInfo)(char* name, int* nameLen, char* company, int* companyLen,
                                   char* version, int* versionLen, char* ext, int* extLen);
typedef int (*OES_GetText)(char* out, int* outLen);
typedef int (*OES_HashData)(const unsigned char* data, int dataLen, const char* method, int methodLen,
                            unsigned char* out, int* outLen);
typedef int (*OES_GetSignatureInfo)(const unsigned char* signData, int signLen,
                                    char* b1, int* l1, char* b2, int* l2, char* b3, int* l3,
                                    char* b4, int* l4, char* b5, int* l5, char* b6, int* l6,
                                    char* b7, int* l7, char* b8, int* l8, char* b9, int* l9,
                                    char* b10, int* l10, char* b11, int* l11);
typedef int (*OES_Sign)(const unsigned char* sealData, int sealLen, const unsigned char* docProperty, int propLen,
                        const unsigned char* hash, int hashLen, const char* signMethod, int methodLen,
                        const char* dateTime, int dateTimeLen, unsigned char* out, int* outLen);
typedef int (*OES_Verify)(const unsigned char* sealData, int sealLen, const unsigned char* docProperty, int propLen,
                          const unsigned char* hash, int hashLen, const char* signMethod, int methodLen,
                          const char* dateTime, int dateTimeLen, const unsigned char* signValue, int valueLen,
                          int online);
typedef int (*OES_GetErrMessage)(int code, char* out, int* outLen);

/* Pointer-sized members in slot order 0..14; unused slots are null. */
struct OES_FunctionTable {
    OES_GetProviderInfo getProviderInfo;    /* 0 */
    void* slot1;
    void* slot2;
    void* slot3;
    void* slot4;
    OES_GetText getSignDateTime;            /* 5 */
    OES_GetText getSignMethod;              /* 6 */
    OES_GetText getCheckMethod;             /* 7 */
    OES_HashData hashData;                  /* 8 */
    OES_GetSignatureInfo getSignatureInfo;  /* 9 */
    OES_Sign sign;                          /* 10 */
    OES_Verify verify;                      /* 11 */
    void* slot12;
    OES_GetErrMessage getErrMessage;        /* 13 */
    struct remoteContext* remoteContext;    /* 14 */
};

/* The software seal component's table; static, never freed. */
struct OES_FunctionTable* FVOES_functionTable(void);

#ifdef __cplusplus
}
#endif
