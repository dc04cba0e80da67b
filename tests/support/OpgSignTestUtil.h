#ifndef OPGSIGNTESTUTIL_H
#define OPGSIGNTESTUTIL_H

// Helpers for the package signature tests: the software seal component behind a
// recording table, its demo seal, and a plain page mapping over a package's OFD components.

#include "AbstractComponent.h"
#include "OFDComponent.h"
#include "OPGComponent.h"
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

// Package pages: the pages of the root's OFD and PDF components, one after another.
class PageMap : public OPGSignPageMap
{
public:
    explicit PageMap(OPGComponent* root) : root(root) {}

    QList<OFDComponent*> documents() const
    {
        QList<OFDComponent*> docs;
        for (AbstractComponent* c : root->childrenComponent()) {
            auto* f = qobject_cast<OFDComponent*>(c);
            if (f && f->getDoc())
                docs.append(f);
        }
        return docs;
    }
    vdx_document_s* getFileDocByPageNo(int page, int& inner) override
    {
        int first = 1;
        for (OFDComponent* f : documents()) {
            const int count = vdx_count_pages(f->getDoc());
            if (page >= first && page < first + count) {
                inner = page - first + 1;
                return f->getDoc();
            }
            first += count;
        }
        return nullptr;
    }
    AbstractComponent* getComponentByPageNo(int page) override
    {
        int first = 1;
        for (OFDComponent* f : documents()) {
            const int count = vdx_count_pages(f->getDoc());
            if (page >= first && page < first + count)
                return f;
            first += count;
        }
        return nullptr;
    }
    vdx_document_s* getVdxDoc(AbstractComponent* component) override
    {
        auto* f = qobject_cast<OFDComponent*>(component);
        return f ? f->getDoc() : nullptr;
    }
    int innerPageNoToPageNo(vdx_document_s* doc, int inner) override
    {
        int first = 1;
        for (OFDComponent* f : documents()) {
            if (f->getDoc() == doc)
                return first + inner - 1;
            first += vdx_count_pages(f->getDoc());
        }
        return inner - 1;
    }

private:
    OPGComponent* root;
};

}

#endif
