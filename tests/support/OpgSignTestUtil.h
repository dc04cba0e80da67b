#ifndef OPGSIGNTESTUTIL_H
#define OPGSIGNTESTUTIL_H

// Helpers for the package signature tests: the software seal component behind a
// recording table and its demo seal.

#include "OPGDocument.h"
#include "OPGSignManager.h"
#include "OESFunctionTable.h"
#include "OESSealStore.h"

#include <QByteArray>
#include <QList>
#include <vdx.h>

namespace OpgSignTest {

// Slots called with an output buffer (or verify), in call order; an injected failure
// makes one slot answer a code.
struct Recorder
{
    QList<int> calls;
    int failSlot = -1;
    int failCode = 0;
    int hashLength = -1; // >= 0: slot 8 reports this length
    int lastCode = 0;
};

inline Recorder& recorder()
{
    static Recorder r;
    return r;
}

inline OES_FunctionTable* real()
{
    return FVOES_functionTable();
}

inline int note(int slot, bool filled)
{
    Recorder& r = recorder();
    if (filled)
        r.calls.append(slot);
    return r.failSlot == slot ? r.failCode : 0;
}

inline int keep(int code)
{
    if (code)
        recorder().lastCode = code;
    return code;
}

extern "C" {
inline int recProvider(char* a, int* al, char* b, int* bl, char* c, int* cl, char* d, int* dl)
{
    if (int rc = note(0, a != nullptr))
        return rc;
    return keep(real()->getProviderInfo(a, al, b, bl, c, cl, d, dl));
}
inline int recDate(char* o, int* l)
{
    if (int rc = note(5, o != nullptr))
        return rc;
    return keep(real()->getSignDateTime(o, l));
}
inline int recMethod(char* o, int* l)
{
    if (int rc = note(6, o != nullptr))
        return rc;
    return keep(real()->getSignMethod(o, l));
}
inline int recCheck(char* o, int* l)
{
    if (int rc = note(7, o != nullptr))
        return rc;
    return keep(real()->getCheckMethod(o, l));
}
inline int recHash(const unsigned char* d, int dl, const char* m, int ml, unsigned char* o, int* ol)
{
    if (int rc = note(8, o != nullptr))
        return rc;
    if (recorder().hashLength >= 0 && !o) {
        *ol = recorder().hashLength;
        return 0;
    }
    return keep(real()->hashData(d, dl, m, ml, o, ol));
}
inline int recSign(const unsigned char* s, int sl, const unsigned char* p, int pl, const unsigned char* h, int hl,
                   const char* m, int ml, const char* t, int tl, unsigned char* o, int* ol)
{
    if (int rc = note(10, o != nullptr))
        return rc;
    return keep(real()->sign(s, sl, p, pl, h, hl, m, ml, t, tl, o, ol));
}
inline int recVerify(const unsigned char* s, int sl, const unsigned char* p, int pl, const unsigned char* h, int hl,
                     const char* m, int ml, const char* t, int tl, const unsigned char* v, int vl, int online)
{
    if (int rc = note(11, true))
        return rc;
    return keep(real()->verify(s, sl, p, pl, h, hl, m, ml, t, tl, v, vl, online));
}
inline int recMessage(int code, char* o, int* l)
{
    note(13, o != nullptr);
    return real()->getErrMessage(code, o, l);
}
}

// The real component behind a table that records and can fail; reset before each use.
inline void* recordingTable()
{
    static OES_FunctionTable table = {recProvider, nullptr, nullptr, nullptr, nullptr, recDate, recMethod,
                                      recCheck,    recHash, nullptr, recSign, recVerify, nullptr, recMessage,
                                      nullptr};
    recorder() = Recorder();
    return &table;
}

// The component's text for a code, as slot 13 gives it.
inline QString componentMessage(int code)
{
    int len = 0;
    if (real()->getErrMessage(code, nullptr, &len) != 0)
        return QString();
    QByteArray buf(len + 1, '\0');
    real()->getErrMessage(code, buf.data(), &len);
    return QString::fromUtf8(buf.constData());
}

// The identifier of the store's first seal (the demo seal of a new store).
inline QByteArray sealId()
{
    const QList<OES::SealEntry> seals = OES::SealStore::listSeals();
    return seals.isEmpty() ? QByteArray() : seals.first().id.toLatin1();
}

// Signs page 1 of the package at `path` with `seal` through the real component, the mark at
// (20, 30) 40 x 40, and saves it; what failed, empty when it is signed and saved.
inline QString signFirstPage(const QString& path, const QByteArray& seal)
{
    OPGDocument doc;
    if (!doc.open(path))
        return QStringLiteral("<did not open>");
    const QString signError = doc.signManager()->addSignature(1, QRectF(20, 30, 40, 40), real(), seal);
    if (!signError.isEmpty())
        return signError;
    return doc.save(QString()) ? QString() : QStringLiteral("<not saved>");
}
}

#endif
