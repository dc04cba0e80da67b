#include "pdfedit.h"

namespace fixdoc {

QList<Signature> PdfEditBackend::signatures() { return {}; }
QByteArray PdfEditBackend::signedValue(int) { return {}; }
QImage PdfEditBackend::sealImage(int) { return {}; }
int PdfEditBackend::addSignature(void*, const QByteArray&, const QList<SignatureStamp>&, QString*) { return -1; }
bool PdfEditBackend::removeSignature(int) { return false; }
SignatureCheck PdfEditBackend::checkSignature(int, void*) { return {}; }

} // namespace fixdoc
