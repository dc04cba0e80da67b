/*
 * Lists, finds, verifies, adds and removes a document's signatures through the engine. A signature
 * is known by its index in the engine's list, and the cached infos keep the same order. Adding or
 * removing one clears m_loaded, so the next signCount() or getSignInfo() rebuilds the cache.
 * Verifying turns the engine's check into a state and a text and stores the state in the cache.
 * Adding first works out the seal size, then builds the stamps for the pages and hands them to the
 * engine as one signature.
 */
#include "FVDocSignatureManager.h"
#include "FVDocument.h"

#include "OESCms.h"
#include "OESCrypto.h"
#include "OESFunctionTable.h"
#include "OESSes.h"
#include "OESUtil.h"

#include <fixdoc/fixdocument.h>

#include <QImage>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <QTextCodec>

namespace {

// In bytes. The limit also keeps the lengths within int, to which they are cast later.
const qint64 kMaxSeal = 64 * 1024 * 1024;

// Lists each page once, in stamp order and unsorted: stamps on pages 3, 1 and 3 give "3,1".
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
    // Set before the engine is looked at, so a document without one counts as loaded with an empty
    // list.
    m_loaded = true;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return;
    const QList<fixdoc::Signature> all = eng->signatures();
    OES_FunctionTable* own = FVOES_functionTable();
    for (int i = 0; i < all.size(); ++i) {
        const fixdoc::Signature& s = all[i];
        FVSignatureInfo info;
        // Every reload starts again from this state, so earlier verification results are lost once
        // a signature is added or removed.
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
            // The position comes from the first stamp alone, even when the signature covers
            // several pages.
            info.posX = qRound(s.stamps.first().boundary.x());
            info.posY = qRound(s.stamps.first().boundary.y());
        }
        info.kind = s.type.compare(QLatin1String("Sign"), Qt::CaseInsensitive) == 0 ? 1 : 0;
        // The signer from the signature value (entry 9), when our component can read it.
        const QByteArray value = eng->signedValue(i);
        if (own->getSignatureInfo && !value.isEmpty()) {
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
                // The id from the document wins; the component's entry 0 only fills a gap.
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
    // An index out of range gives a default info, not an error.
    return index >= 0 && index < m_infos.size() ? m_infos[index] : FVSignatureInfo();
}

// Tries three sources in turn: the seal name inside a SES signature value, the owner of the signer
// certificate in a CMS value, and last the signature's id.
QString FVDocSignatureManager::sealName(int index) const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return QString();
    OES::Ses::Signature sig;
    const QByteArray value = eng->signedValue(index);
    if (OES::Ses::parseSignature(reinterpret_cast<const unsigned char*>(value.constData()), value.size(), sig))
        return QString::fromUtf8(sig.seal.nameUtf8);
    // A PDF signature's CMS names its signer: the seal's certificate is issued to the seal's name.
    OES::Cms::SignedData cms;
    if (OES::Cms::parse(reinterpret_cast<const unsigned char*>(value.constData()), value.size(), cms)
        && !cms.signerCert.isEmpty())
        return OES::Crypto::certificateOwner(cms.signerCert);
    const QList<fixdoc::Signature> all = eng->signatures();
    return index >= 0 && index < all.size() ? all[index].id : QString();
}

// `pt` is on the shown page, as the page view gives it.
int FVDocSignatureManager::signAt(int page, const QPointF& pt)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return -1;
    const QList<fixdoc::Signature> all = eng->signatures();
    // Stamps stand in the page's coordinates, whose origin a clipped page no longer shows.
    const QPointF at = pt + eng->pageOrigin(page);
    // Goes from the last signature to the first, so where stamps overlap the one later in the list
    // is found.
    for (int i = all.size() - 1; i >= 0; --i)
        for (const fixdoc::SignatureStamp& st : all[i].stamps)
            if (st.page == page && st.boundary.contains(at))
                return i;
    return -1;
}

int FVDocSignatureManager::verifySign(int index, void* funcTable, QString* message)
{
    QString text;
    // Invalid and NoSignature below set only a text and keep this starting state.
    int state = FVSignInvalid;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    // A null table means our own component does the check.
    const fixdoc::SignatureCheck c = eng ? eng->checkSignature(index, funcTable ? funcTable : FVOES_functionTable())
                                         : fixdoc::SignatureCheck();
    switch (c.status) {
    case fixdoc::SignatureCheck::Valid:
        state = FVSignValid;
        // A PDF signed before later updates: the signed revision is intact, what came after is not judged.
        if (c.laterUpdates) {
            state = FVSignUnknown;
            text = tr("文档有效性未知");
        }
        break;
    case fixdoc::SignatureCheck::Modified:
        state = FVSignModified;
        text = tr("文档已被修改：%1").arg(c.file);
        break;
    case fixdoc::SignatureCheck::Invalid:
        text = c.message.isEmpty() ? tr("签章无效") : c.message;
        break;
    case fixdoc::SignatureCheck::Unverifiable:
        state = FVSignUnverifiable;
        text = tr("无法验证签章：%1").arg(c.message.isEmpty() ? tr("签名数据格式错误") : c.message);
        break;
    case fixdoc::SignatureCheck::NoComponent:
        state = FVSignUnverifiable;
        text = tr("没有找到签章插件！");
        break;
    case fixdoc::SignatureCheck::NoSignature:
        text = tr("签章不存在！");
        break;
    }
    // The text is empty for a valid signature without later updates; callers may pass null if they
    // don't want it.
    if (message)
        *message = text;
    return state;
}

// Prefers the component whose provider name equals the signature's, then takes the first one with
// a function table. With components A and B, a signature by B gets B's table, and one by C gets
// A's. Null lets verifySign() fall back to our own component.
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

// Builds a new record that holds copies of the seal and signature bytes; nothing here keeps the
// pointer, so the caller has to free it. The index must come from signAt() or signCount(), as the
// engine is used without a check.
stVerifySignData* FVDocSignatureManager::resultFor(int index, int valid, const QString& message)
{
    fixdoc::Document* eng = m_doc->engine();
    const FVSignatureInfo info = getSignInfo(index);
    stVerifySignData* r = new stVerifySignData;
    r->result = valid;
    // True only for a fully valid signature; one followed by later updates has the state
    // FVSignUnknown and gives false.
    r->flag = valid == FVSignValid;
    const QByteArray seal = eng->sealData(index);
    const QByteArray value = eng->signedValue(index);
    r->sealData = stVerifySignData::copyBuffer(reinterpret_cast<const unsigned char*>(seal.constData()), seal.size());
    // The length follows the copy, so a null buffer never comes with a length above 0.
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

// Null means no signature lies under the point. Once one is found, the success signal is sent
// whatever the verdict, which its second argument carries.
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
    // signAt() and verifySign() ask the engine directly, so the cache may still be empty or out of
    // date when the state is stored.
    if (!m_loaded)
        reload();
    m_infos[index].verifyState = valid;
    emit veritySignatureSuccess(sealName(index), valid == FVSignValid);
    return resultFor(index, valid, message);
}

void FVDocSignatureManager::verifyAllSigns(QVector<stOESinterface*>& components)
{
    // signCount() also fills the cache, which the writes to m_infos below need.
    const int n = signCount();
    for (int i = 0; i < n; ++i) {
        QString message;
        // The table is chosen for each signature, as one document can hold signatures of different
        // providers.
        const int valid = verifySign(i, tableFor(components, i), &message);
        m_infos[i].verifyState = valid;
        emit veritySignatureSuccess(sealName(i), valid == FVSignValid);
    }
}

void FVDocSignatureManager::verifyAllSignatures(QVector<stOESinterface*> components)
{
    verifyAllSigns(components);
}

void FVDocSignatureManager::setPrintStatus(int status) { m_printStatus = status; }

// Same round as verifyAllSigns(), but it sends no signals: the records are appended to `results`,
// whose earlier content stays, and pass to the caller.
void FVDocSignatureManager::batchVerifySigns(const QString& providerName, QVector<stOESinterface*>& components,
                                             QVector<stVerifySignData*>& results)
{
    Q_UNUSED(providerName);
    const int n = signCount();
    for (int i = 0; i < n; ++i) {
        QString message;
        const int valid = verifySign(i, tableFor(components, i), &message);
        m_infos[i].verifyState = valid;
        results << resultFor(i, valid, message);
    }
}

// `pos` is the seal's top-left corner in page units. A page-range record puts the
// seal at the same place on every page of its range, a cross-page one slices it
// along the right edges of all pages; each makes one signature.
bool FVDocSignatureManager::addSignature(int page, const QPointF& pos, stSignature* record, bool straddle)
{
    QString message;
    // Checks the record as well as measuring it: a valid size means that record, document and
    // engine exist, which the code below and place() rely on.
    const QSizeF size = sealSize(record, &message);
    if (!size.isValid()) {
        emit addSignatureFail(message);
        return false;
    }
    const int count = m_doc ? m_doc->getPageCount() : 0;
    QList<fixdoc::SignatureStamp> stamps;
    auto* straddleRecord = dynamic_cast<stStraddleSignature*>(record);
    // This branch uses neither `page` nor pos.x(): the seal runs over all pages and sits at their
    // right edges.
    if (straddle || (record && record->signKind == 1)) {
        // Shares of the seal width per page, in page order.
        QVector<double> share(count, 0);
        // The first page gets firstShare percent, held within 1 to 99, and the others split the
        // rest evenly. With 40 and 4 pages the shares are 0.4, 0.2, 0.2 and 0.2. A single page
        // goes to the other branch, as the division needs at least two.
        if (straddleRecord && straddleRecord->shareMode == 0 && count > 1) {
            const double first = qBound(1, straddleRecord->firstShare, 99) / 100.0;
            share.fill((1 - first) / (count - 1));
            share[0] = first;
        } else {
            QVector<bool> given(count, false);
            double used = 0;
            const QStringList entries = straddleRecord
                ? straddleRecord->shareList.split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList();
            // More pieces than pages would leave part of the seal off the document.
            if (entries.size() > count) {
                emit addSignatureFail(QStringLiteral("骑缝章比例数多于文档页数"));
                return false;
            }
            for (const QString& entry : entries) {
                // An entry reads page-share: "2-0.3" gives index 1 and a share of 0.3.
                const int i = entry.section(QLatin1Char('-'), 0, 0).trimmed().toInt() - 1;
                const double r = entry.section(QLatin1Char('-'), 1).trimmed().toDouble();
                // An entry is skipped if its page doesn't exist or already has a share, if its
                // share isn't positive, or if the sum would pass 1, with a little room for
                // rounding. In "1-0.5,2-0.6" the second is dropped, as 1.1 is too much.
                if (i >= 0 && i < count && r > 0 && used + r <= 1.0001 && !given[i]) {
                    share[i] = r;
                    given[i] = true;
                    used += r;
                }
            }
            // Pages without an accepted entry split what is left: "1-0.5,3-0.2" on 5 pages leaves
            // 0.3, so pages 2, 4 and 5 get 0.1 each.
            const int rest = int(std::count(given.begin(), given.end(), false));
            for (int i = 0; i < count; ++i)
                if (!given[i])
                    share[i] = rest ? (1 - used) / rest : 0;
        }
        double offset = 0;
        for (int i = 0; i < count; ++i) {
            const double w = share[i] * size.width();
            // A page without a share gets no stamp, and the offset stays for the next one.
            if (w <= 0)
                continue;
            const QSizeF ps = m_doc->getPageSizeF(i + 1);
            fixdoc::SignatureStamp st;
            st.page = i + 1;
            // Keeps the seal within the page's height; one taller than the page starts at the top.
            const double y = qBound(0.0, pos.y(), qMax(0.0, ps.height() - size.height()));
            // The boundary is that of the whole seal, shifted so that the clipped slice ends at
            // the page's right edge. For a seal 100 wide, pages 800 wide and shares 0.4 and 0.6,
            // page 1 has left 760 and clip 0 to 40, page 2 has left 700 and clip 40 to 100, so the
            // slices show at 760 to 800 and 740 to 800.
            st.boundary = QRectF(ps.width() - w - offset, y, size.width(), size.height());
            st.clip = QRectF(offset, 0, w, size.height());
            stamps << st;
            offset += w;
        }
    } else {
        int first = page, last = page;
        auto* normal = dynamic_cast<stNormalSignature*>(record);
        if (normal && normal->signMode == 2) {
            // "2-5" covers pages 2 to 5 and "3" just page 3. Text that isn't a number becomes 0
            // and fails the check below.
            const QStringList range = normal->pageRange.split(QLatin1Char('-'));
            first = range.value(0).trimmed().toInt();
            last = range.size() == 2 ? range.value(1).trimmed().toInt() : first;
        }
        if (first < 1 || last < first || last > count) {
            emit addSignatureFail(QStringLiteral("签章页码无效"));
            return false;
        }
        for (int p = first; p <= last; ++p) {
            fixdoc::SignatureStamp st;
            st.page = p;
            st.boundary = QRectF(pos, size);
            stamps << st;
        }
    }
    // Reached when the document has no pages to slice the seal over.
    if (stamps.isEmpty()) {
        emit addSignatureFail(QStringLiteral("签章页码无效"));
        return false;
    }
    return place(stamps, record);
}

bool FVDocSignatureManager::addSignatureOnAnnot(int page, const QPointF& pos, stSignature* record, void* annotHandle,
                                                int widthMM, int heightMM)
{
    // The caller removes the stamp annotation once this accepted.
    Q_UNUSED(annotHandle);
    if (!record || widthMM <= 0 || heightMM <= 0)
        return addSignature(page, pos, record, false);
    QString message;
    // Called only to check the record; the size comes from widthMM and heightMM instead.
    if (!sealSize(record, &message).isValid()) {
        emit addSignatureFail(message);
        return false;
    }
    const QSizeF ps = m_doc ? m_doc->getPageSizeF(page) : QSizeF();
    if (!ps.isValid()) {
        emit addSignatureFail(QStringLiteral("签章页码无效"));
        return false;
    }
    fixdoc::SignatureStamp st;
    st.page = page;
    st.boundary = QRectF(pos, QSizeF(widthMM, heightMM) * (96 / 25.4));
    return place({st}, record);
}

// Returns the seal size in page units, 96 to the inch, or an invalid size with the reason in
// `message`. The message is preset to a failure text and stays so on success, so callers must test
// the size and not the text.
QSizeF FVDocSignatureManager::sealSize(const stSignature* record, QString* message) const
{
    *message = QStringLiteral("签章失败！");
    if (!record || !m_doc || !m_doc->engine())
        return QSizeF();
    if (record->sealDataLen > kMaxSeal || record->sealIdLen > kMaxSeal || record->sealImageLen > kMaxSeal) {
        *message = QStringLiteral("印章数据无效");
        return QSizeF();
    }
    // Either the seal data or a seal id is enough.
    if ((!record->sealData || record->sealDataLen <= 0) && (!record->sealId || record->sealIdLen <= 0)) {
        *message = QStringLiteral("没有选择印章");
        return QSizeF();
    }
    QImage picture;
    // The picture is decoded even if the record gives its size in millimetres, so an unreadable
    // one is refused before signing.
    if (record->sealImage && record->sealImageLen > 0
        && !picture.loadFromData(record->sealImage, int(record->sealImageLen))) {
        *message = QStringLiteral("印章图片无法读取");
        return QSizeF();
    }
    // A size in the record goes before the picture's: 25.4 mm becomes 96 units, 40 mm about 151.2.
    if (record->widthMM > 0 && record->heightMM > 0)
        return QSizeF(record->widthMM, record->heightMM) * (96 / 25.4);
    if (!picture.isNull()) {
        // A picture without a resolution counts as 96 dots per inch, so each pixel is one unit:
        // 120 pixels give 120 units. At 300 dots per inch, 300 pixels are 25.4 mm and so 96 units.
        const double dpm = picture.dotsPerMeterX() > 0 ? picture.dotsPerMeterX() : 96 / 0.0254;
        const double dpmY = picture.dotsPerMeterY() > 0 ? picture.dotsPerMeterY() : 96 / 0.0254;
        return QSizeF(picture.width() / dpm * 1000, picture.height() / dpmY * 1000) * (96 / 25.4);
    }
    *message = QStringLiteral("印章尺寸无效");
    return QSizeF();
}

// Needs a record that passed sealSize(), since the document and the seal buffers are used
// unchecked here.
bool FVDocSignatureManager::place(const QList<fixdoc::SignatureStamp>& stamps, stSignature* record)
{
    fixdoc::Document* eng = m_doc->engine();
    // The seal data goes before the id when the record has both.
    const QByteArray seal = record->sealData && record->sealDataLen > 0
        ? QByteArray(reinterpret_cast<const char*>(record->sealData), int(record->sealDataLen))
        : QByteArray(reinterpret_cast<const char*>(record->sealId), int(record->sealIdLen));
    void* table = record->funcTable ? record->funcTable : FVOES_functionTable();
    QString message;
    const int index = eng->addSignature(table, seal, stamps, &message);
    if (index < 0) {
        emit addSignatureFail(message.isEmpty() ? QStringLiteral("签章失败！") : message);
        return false;
    }
    // Cleared before the signals go out, so a listener that asks for the list gets the new one.
    m_loaded = false;
    m_doc->changeDocStatus(true);
    emit addSignatureSuccess(sealName(index));
    return true;
}

// An empty string means success, any other is the text of the error; no failure signal is sent.
QString FVDocSignatureManager::deleteSignAt(int page, const QPoint& pt, stSignature* record)
{
    Q_UNUSED(record);
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    const int index = signAt(page, pt);
    if (!eng || index < 0)
        return QStringLiteral("签章不存在！");
    // Read before the removal, after which the index no longer stands for this signature.
    const QString name = sealName(index);
    if (!eng->removeSignature(index))
        return QStringLiteral("删除签章失败！");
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
    // Works from the end, so a removal doesn't shift the indexes still to come.
    for (int i = eng->signatures().size() - 1; i >= 0; --i) {
        const QString name = sealName(i);
        // Stops at the first signature the engine won't remove; those already removed stay so and
        // have each been signalled.
        if (!eng->removeSignature(i))
            break;
        m_loaded = false;
        m_doc->changeDocStatus(true);
        emit deleteSignatureSuccess(name);
    }
}
