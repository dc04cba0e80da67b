// libFuzzer over the readers of seal and signature values that documents carry (SES seals and
// seal signatures of either layout, CMS signed data): parse, then what is shown or checked of
// a parsed value.
// Run: fuzz_seal corpus/ tests/oes/fuzz-seeds/
#include "OESCms.h"
#include "OESSes.h"
#include "OESVerify.h"

#include <QtGlobal>
#include <climits>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int n = int(qMin<size_t>(size, INT_MAX));
    OES::Ses::Signature sig;
    if (OES::Ses::parseSignature(data, n, sig)) {
        OES::Ses::sealAllowsCertificate(sig.seal, sig.cert);
        OES::signedTimeText(sig);
        OES::timesDiffer("2024-01-02 03:04:05", sig);
        // The seal inside, read again on its own as a seal store would.
        OES::Ses::Seal inner;
        OES::Ses::parseSeal(reinterpret_cast<const unsigned char*>(sig.seal.der.constData()), sig.seal.der.size(),
                            inner);
    }
    OES::Ses::Seal seal;
    if (OES::Ses::parseSeal(data, n, seal))
        OES::Ses::sealAllowsCertificate(seal, seal.makerCert);
    OES::Cms::isSignedData(data, n);
    OES::Cms::isBareSignature(data, n);
    OES::Cms::SignedData cms;
    OES::Cms::parse(data, n, cms);
    return 0;
}
