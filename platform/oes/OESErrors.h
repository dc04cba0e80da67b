#pragma once
// Error codes of the software seal component (texts through slot 13).

#include <QString>

namespace OES {

enum ErrorCode {
    OES_OK = 0,
    OES_ERR_PARAM = 1,
    OES_ERR_BUFFER = 2,
    OES_ERR_METHOD = 3,
    OES_ERR_SEAL_NOT_FOUND = 4,
    OES_ERR_PASSWORD = 5,
    OES_ERR_KEY = 6,
    OES_ERR_SEAL_DATA = 7,
    OES_ERR_SIGN = 8,
    OES_ERR_SIGNATURE_FORMAT = 9,
    OES_ERR_SIGNATURE_INVALID = 10,
    OES_ERR_SEAL_INVALID = 11,
    OES_ERR_HASH_MISMATCH = 12,
    OES_ERR_PROPERTY_MISMATCH = 13,
    OES_ERR_TIME_MISMATCH = 14,
    OES_ERR_SEAL_MISMATCH = 15,
    OES_ERR_CERT = 16,
    OES_ERR_SEAL_EXPIRED = 17,
    OES_ERR_STORE = 18,
    OES_ERR_PICTURE = 19,
    OES_ERR_HASH = 20,
    OES_ERR_NO_CERT = 21,
};

// The Chinese text of a code; empty for a code the component does not know.
QString errorText(int code);

// The code says the value could not be read or uses an algorithm the component does not
// know: the signature is neither shown valid nor invalid.
bool isUnverifiable(int code);

} // namespace OES
