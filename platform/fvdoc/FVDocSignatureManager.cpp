/*
 * Lists, verifies and removes the signatures of an open document. reload copies the engine's
 * signature list into m_infos on first use; both lists share one index, so a removal clears
 * m_loaded and the next query rebuilds the copy. Verification uses the function table of a signing
 * component: it compares the digests of the protected parts, then lets the component check the
 * signature value. The outcome is stored in m_infos and passed on through signals or result
 * records. A page and point are turned into an index by signAt.
 */
#include "FVDocSignatureManager.h"
#include "FVDocument.h"

#include "OESFunctionTable.h"
#include "OESSes.h"
#include "OESUtil.h"

#include <fixdoc/fixdocument.h>

#include <QStringList>
#include <QTextCodec>

namespace {

// A length-first text output of the component.
QByteArray textOut(OES_GetText f, int* rc)
{
    int len = 0;
    *rc = f ? f(nullptr, &len) : -1;
    if (*rc != 0 || len < 0)
        return {};
    QByteArray buf(len + 1, '\0');
    *rc = f(buf.data(), &len);
    buf.truncate(qBound(0, len, buf.size()));
    return QByteArray(buf.constData()); // up to the first NUL
}

// Calls the component twice: a null buffer asks for the length, then the digest is fetched.
// Callers must test *rc first, where 0 means success; a missing function sets -1. The digest is
// binary and may hold zero bytes, so it is cut to the reported length and not at a NUL.
QByteArray hashOut(OES_FunctionTable* t, const QByteArray& data, const QByteArray& method, int* rc)
{
    int len = 0;
    *rc = t->hashData ? t->hashData(reinterpret_cast<const unsigned char*>(data.constData()), data.size(),
                                    method.constData(), method.size(), nullptr, &len)
                      : -1;
    if (*rc != 0 || len <= 0)
        return {};
    QByteArray buf(len + 1, '\0');
    *rc = t->hashData(reinterpret_cast<const unsigned char*>(data.constData()), data.size(), method.constData(),
                      method.size(), reinterpret_cast<unsigned char*>(buf.data()), &len);
    buf.truncate(qBound(0, len, buf.size()));
    return buf;
}

// Gives an empty text when the component has no message function or that function fails;
// verifySign relies on this for its fallback message.
QString errText(OES_FunctionTable* t, int code)
{
    if (!t || !t->getErrMessage)
        return QString();
    int len = 0;
    if (t->getErrMessage(code, nullptr, &len) != 0 || len <= 0)
        return QString();
    QByteArray buf(len + 1, '\0');
    if (t->getErrMessage(code, buf.data(), &len) != 0)
        return QString();
    return OES::util_decode_text(QByteArray(buf.constData()));
}

// Distinct pages in order of first appearance: stamps on pages 3, 1 and 3 give 3,1. Page numbers
// of 0 or less are left out.
QString pagesText(const fixdoc::Signature& s)
{
    QStringList pages;
    for (const fixdoc::SignatureStamp& st : s.stamps)
        if (st.page > 0 && !pages.contains(QString::number(st.page)))
            pages << QString::number(st.page);
    return pages.join(QLatin1Char(','));
}

} // namespace

FVDocSignatureManager::FVDocSignatureManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

void FVDocSignatureManager::reload()
{
    m_infos.clear();
    // Set before the engine test, so without an engine the list counts as loaded and empty.
    m_loaded = true;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return;
    const QList<fixdoc::Signature> all = eng->signatures();
    OES_FunctionTable* own = FVOES_functionTable();
    for (int i = 0; i < all.size(); ++i) {
        const fixdoc::Signature& s = all[i];
        FVSignatureInfo info;
        // 2 stands until a verify method stores 1 for valid or 0 for invalid, so a reload forgets
        // earlier results.
        info.verifyState = 2;
        info.text0 = s.id;
        info.company = !s.company.isEmpty() ? s.company : s.providerName;
        info.text2 = s.providerName;
        info.text3 = s.version;
        info.text4 = s.signatureMethod;
        info.text5 = s.checkMethod;
        info.signTime = s.dateTime;
        info.pages = pagesText(s);
        if (!s.stamps.isEmpty()) {
            info.posX = qRound(s.stamps.first().boundary.x());
            info.posY = qRound(s.stamps.first().boundary.y());
        }
        info.kind = s.type.compare(QLatin1String("Sign"), Qt::CaseInsensitive) == 0 ? 1 : 0;
        // The signer from the signature value (entry 9), when our component can read it.
        const QByteArray value = eng->signedValue(i);
        // This only adds to the record: if the function is missing, the value is empty or the call
        // fails, the signer stays unset and the other fields stand.
        if (own->getSignatureInfo && !value.isEmpty()) {
            // Buffer sizes in argument order. Entry 5 has size 0 because null is passed for it.
            // The buffers start zero-filled, and the texts used are read up to the first NUL.
            static const int sizes[11] = {128, 64, 128, 64, 256, 0, 64, 64, 64, 256, 64};
            QByteArray b[11];
            int l[11] = {0};
            for (int k = 0; k < 11; ++k)
                b[k] = QByteArray(sizes[k], '\0');
            auto p = [&](int k) { return sizes[k] ? b[k].data() : nullptr; };
            if (own->getSignatureInfo(reinterpret_cast<const unsigned char*>(value.constData()), value.size(), p(0),
                                      &l[0], p(1), &l[1], p(2), &l[2], p(3), &l[3], p(4), &l[4], nullptr, &l[5],
                                      p(6), &l[6], p(7), &l[7], p(8), &l[8], p(9), &l[9], p(10), &l[10])
                == 0) {
                info.signer = OES::util_decode_text(QByteArray(b[9].constData()));
                // The ID from the document has priority; entry 0 fills in when that is empty.
                if (info.text0.isEmpty())
                    info.text0 = QString::fromLatin1(b[0].constData());
            }
        }
        m_infos << info;
    }
}

int FVDocSignatureManager::signCount()
{
    if (!m_loaded)
        reload();
    return m_infos.size();
}

FVSignatureInfo FVDocSignatureManager::getSignInfo(int index)
{
    if (!m_loaded)
        reload();
    // An index out of range gives a default record.
    return index >= 0 && index < m_infos.size() ? m_infos[index] : FVSignatureInfo();
}

// Prefers the name in the seal inside the signature value. A value that cannot be parsed falls
// back to the signature's ID, or to empty text when the index is out of range.
QString FVDocSignatureManager::sealName(int index) const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return QString();
    OES::Ses::Signature sig;
    const QByteArray value = eng->signedValue(index);
    if (OES::Ses::parseSignature(reinterpret_cast<const unsigned char*>(value.constData()), value.size(), sig))
        return QString::fromUtf8(sig.seal.nameUtf8);
    const QList<fixdoc::Signature> all = eng->signatures();
    return index >= 0 && index < all.size() ? all[index].id : QString();
}

// Searches from the last signature back, so where stamps overlap the later one is found. -1 means
// that no stamp on this page contains the point.
int FVDocSignatureManager::signAt(int page, const QPointF& pt)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return -1;
    const QList<fixdoc::Signature> all = eng->signatures();
    for (int i = all.size() - 1; i >= 0; --i)
        for (const fixdoc::SignatureStamp& st : all[i].stamps)
            if (st.page == page && st.boundary.contains(pt))
                return i;
    return -1;
}

// Returns 1 when valid, otherwise 0 with the reason in message, which may be null. The first
// failure ends the checks, which run in this order: digests of the protected parts, form of the
// signature value, then the component's own check.
int FVDocSignatureManager::verifySign(int index, void* funcTable, QString* message)
{
    const auto fail = [&](const QString& text) {
        if (message)
            *message = text;
        return 0;
    };
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return fail(QStringLiteral("签章不存在！"));
    const QList<fixdoc::Signature> all = eng->signatures();
    if (index < 0 || index >= all.size())
        return fail(QStringLiteral("签章不存在！"));
    // Without a table from the caller our own component's is used, so tableFor may return null.
    OES_FunctionTable* t = static_cast<OES_FunctionTable*>(funcTable ? funcTable : FVOES_functionTable());
    if (!t->verify || !t->hashData)
        return fail(QStringLiteral("没有找到签章插件！"));
    const fixdoc::Signature& s = all[index];
    const QByteArray method = s.checkMethod.toLatin1();
    int rc = 0;
    // Every protected part must still have the digest recorded at signing.
    for (const auto& ref : s.references) {
        const QByteArray digest = hashOut(t, eng->partData(ref.first), method, &rc);
        if (rc != 0)
            return fail(errText(t, rc));
        if (digest != ref.second)
            return fail(QStringLiteral("文档已被修改：%1").arg(ref.first));
    }
    const QByteArray value = eng->signedValue(index);
    OES::Ses::Signature ses;
    if (value.isEmpty()
        || !OES::Ses::parseSignature(reinterpret_cast<const unsigned char*>(value.constData()), value.size(), ses)) {
        // Made by another component: our component cannot check its value.
        const QString text = errText(t, t->verify(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                                  reinterpret_cast<const unsigned char*>(value.constData()),
                                                  value.size(), 0));
        // A failure whatever the call above returned: that call just supplies a code for the
        // component to turn into text, and the fixed message serves when there is none.
        return fail(text.isEmpty() ? QStringLiteral("签章数据无法识别") : text);
    }
    // The signature file is hashed with the same method as the parts. The component receives this
    // hash together with the seal, property and time data parsed from the value.
    const QByteArray fileHash = hashOut(t, eng->signatureFile(index), method, &rc);
    if (rc != 0)
        return fail(errText(t, rc));
    const QByteArray signMethod = s.signatureMethod.toLatin1();
    rc = t->verify(reinterpret_cast<const unsigned char*>(ses.seal.der.constData()), ses.seal.der.size(),
                   reinterpret_cast<const unsigned char*>(ses.propertyInfo.constData()), ses.propertyInfo.size(),
                   reinterpret_cast<const unsigned char*>(fileHash.constData()), fileHash.size(), signMethod.constData(),
                   signMethod.size(), ses.timeInfo.constData(), ses.timeInfo.size(),
                   reinterpret_cast<const unsigned char*>(value.constData()), value.size(), 0);
    if (rc != 0)
        return fail(errText(t, rc));
    if (message)
        message->clear();
    return 1;
}

// Looks for the component named as the signature's provider, then settles for the first one that
// has a function table. Null means none has, and verifySign then uses its default.
void* FVDocSignatureManager::tableFor(const QVector<stOESinterface*>& components, int index) const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    const QList<fixdoc::Signature> all = eng ? eng->signatures() : QList<fixdoc::Signature>();
    const QString provider = index >= 0 && index < all.size() ? all[index].providerName : QString();
    for (const stOESinterface* c : components)
        if (c && c->funcTable && c->providerName == provider)
            return c->funcTable;
    for (const stOESinterface* c : components)
        if (c && c->funcTable)
            return c->funcTable;
    return nullptr;
}

// Builds a new record that the caller owns. Seal and value are copied because the byte arrays here
// end with the method, and a length is 0 when its copy is null, so the two agree. m_doc is not
// checked: both callers have reached a signature through the engine first.
stVerifySignData* FVDocSignatureManager::resultFor(int index, int valid, const QString& message)
{
    fixdoc::Document* eng = m_doc->engine();
    const FVSignatureInfo info = getSignInfo(index);
    stVerifySignData* r = new stVerifySignData;
    r->result = valid;
    r->flag = valid != 0;
    const QByteArray seal = eng->sealData(index);
    const QByteArray value = eng->signedValue(index);
    r->sealData = stVerifySignData::copyBuffer(reinterpret_cast<const unsigned char*>(seal.constData()), seal.size());
    r->sealDataLen = r->sealData ? seal.size() : 0;
    r->signData = stVerifySignData::copyBuffer(reinterpret_cast<const unsigned char*>(value.constData()), value.size());
    r->signDataLen = r->signData ? value.size() : 0;
    r->text1 = sealName(index);
    r->text2 = info.signer;
    r->text3 = info.signTime;
    r->text4 = info.company;
    r->text5 = info.text2;
    r->text6 = message;
    return r;
}

// Returns null, with the failure signal, when no stamp lies at the point. Otherwise the caller
// gets a record even if the signature is invalid.
stVerifySignData* FVDocSignatureManager::verifySignAt(int page, const QPoint& pt, stSignature* record, bool online)
{
    Q_UNUSED(online);
    const int index = signAt(page, pt);
    if (index < 0) {
        emit veritySignatureFail(QStringLiteral("签章不存在！"));
        return nullptr;
    }
    QString message;
    const int valid = verifySign(index, record ? record->funcTable : nullptr, &message);
    // signAt and verifySign read the engine directly, so m_infos may still be unfilled and must be
    // loaded before it is indexed.
    if (!m_loaded)
        reload();
    m_infos[index].verifyState = valid ? 1 : 0;
    // Sent for an invalid signature as well; the second argument carries the outcome.
    emit veritySignatureSuccess(sealName(index), valid != 0);
    return resultFor(index, valid, message);
}

void FVDocSignatureManager::verifyAllSigns(QVector<stOESinterface*>& components)
{
    // signCount loads m_infos if needed, so the indexing below has entries to write to. An invalid
    // signature does not stop the loop.
    const int n = signCount();
    for (int i = 0; i < n; ++i) {
        QString message;
        const int valid = verifySign(i, tableFor(components, i), &message);
        m_infos[i].verifyState = valid ? 1 : 0;
        emit veritySignatureSuccess(sealName(i), valid != 0);
    }
}

void FVDocSignatureManager::verifyAllSignatures(QVector<stOESinterface*> components)
{
    verifyAllSigns(components);
}

void FVDocSignatureManager::setPrintStatus(int status) { m_printStatus = status; }

// Does the work of verifyAllSigns without its signals: a record per signature is appended to
// results, which is not cleared first, and the caller owns the records. tableFor picks the
// component for each signature.
void FVDocSignatureManager::batchVerifySigns(const QString& providerName, QVector<stOESinterface*>& components,
                                             QVector<stVerifySignData*>& results)
{
    Q_UNUSED(providerName);
    const int n = signCount();
    for (int i = 0; i < n; ++i) {
        QString message;
        const int valid = verifySign(i, tableFor(components, i), &message);
        m_infos[i].verifyState = valid ? 1 : 0;
        results << resultFor(i, valid, message);
    }
}

bool FVDocSignatureManager::addSignature(int page, const QPointF& pos, stSignature* record, bool straddle)
{
    Q_UNUSED(page);
    Q_UNUSED(pos);
    Q_UNUSED(record);
    Q_UNUSED(straddle);
    // The engine cannot write signatures yet.
    emit addSignatureFail(QStringLiteral("签章失败！"));
    return false;
}

bool FVDocSignatureManager::addSignatureOnAnnot(int page, const QPointF& pos, stSignature* record, void* annotHandle,
                                                int widthMM, int heightMM)
{
    Q_UNUSED(annotHandle);
    Q_UNUSED(widthMM);
    Q_UNUSED(heightMM);
    return addSignature(page, pos, record, false);
}

// Empty text means success; otherwise the returned text is the error message.
QString FVDocSignatureManager::deleteSignAt(int page, const QPoint& pt, stSignature* record)
{
    Q_UNUSED(record);
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    const int index = signAt(page, pt);
    if (!eng || index < 0)
        return QStringLiteral("签章不存在！");
    // Read before the removal, because afterwards the index stands for another signature or for
    // none.
    const QString name = sealName(index);
    if (!eng->removeSignature(index))
        return QStringLiteral("删除签章失败！");
    // Later indexes have shifted, so the copied list is dropped. The next query rebuilds it with
    // the verify states back at 2.
    m_loaded = false;
    m_doc->changeDocStatus(true);
    emit deleteSignatureSuccess(name);
    return QString();
}

void FVDocSignatureManager::deleteAllSigns(QVector<stOESinterface*>& components)
{
    Q_UNUSED(components);
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return;
    // Goes from last to first, so a removal does not shift those still to come: three signatures
    // go in the order 2, 1, 0. A failure stops the loop and leaves the remaining ones in place.
    for (int i = eng->signatures().size() - 1; i >= 0; --i) {
        const QString name = sealName(i);
        if (!eng->removeSignature(i))
            break;
        // Done inside the loop, so removals that succeeded are recorded even when a later one
        // fails.
        m_loaded = false;
        m_doc->changeDocStatus(true);
        emit deleteSignatureSuccess(name);
    }
}

bool FVDocSignatureManager::sign(int, const QRectF&, const QList<int>&, stSignature*, QString* message)
{
    if (message)
        *message = QStringLiteral("签章失败！");
    return false;
}
