// The engine's table of libFVCrypto.so (fixdoc's crypto.h), on the primitives the seal
// component's table shares.
#include "sign/crypto.h"
#include "primitives.h"

#include <vector>

namespace {

using fixdoc::crypto::Piece;

QByteArray digest(const char* name, const Piece* pieces, int count)
{
    std::vector<fvcrypto::Span> spans;
    spans.reserve(size_t(qMax(count, 0)));
    for (int i = 0; i < count; ++i)
        spans.push_back({pieces[i].data, pieces[i].size});
    return fvcrypto::digest(name, spans.data(), int(spans.size()));
}

const fixdoc::crypto::Table kTable = {&digest, &fvcrypto::aesCbc, &fvcrypto::randomBytes, &fvcrypto::hasDigest};

} // namespace

extern "C" Q_DECL_EXPORT const fixdoc::crypto::Table* fixdocCryptoTable() { return &kTable; }
