// The signing verbs of host programs: sign a page, a range of pages or across the pages, remove
// all signatures, and list the signatures as XML.
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVNaviPanel.h"
#include "FVSignTime.h"
#include "Log.h"
#include "OESFunctionTable.h"
#include "OESPluginManager.h"
#include "OESUtil.h"
#include "OfdChildFrame.h"
#include "OfdSignVerbs.h"

#include <QPixmap>
#include <QStringList>
#include <memory>

namespace {

// The seal password lives in the component only for the verb that gave it.
struct LogOutAtEnd {
    // Being a destructor, this runs on every way out of a verb, the failing ones included, so no
    // return path has to remember the logout.
    ~LogOutAtEnd() { OES::OESPluginManager::instance()->oesLogOut(); }
};

struct SealDeleter {
    // Seals come from the component layer and go back through its own release function; a plain
    // delete would bypass it. unique_ptr does not call this for a null seal.
    void operator()(stSeal* s) const { OES::freeSeal(s); }
};
using SealPtr = std::unique_ptr<stSeal, SealDeleter>;

// "x*y" with exactly two parts; a part that is no number counts as 0.
bool parsePosition(const QString& text, int* x, int* y)
{
    // "100*200" gives 100 and 200. "100" and "1*2*3" are refused, and x and y then keep what they
    // held.
    const QStringList parts = text.split(QLatin1Char('*'));
    if (parts.size() != 2)
        return false;
    *x = parts[0].toInt();
    *y = parts[1].toInt();
    return true;
}

QString escaped(const QString& text)
{
    // Quotes are put back because the result is used as element text, where they need no escaping;
    // it would not do inside an attribute. A literal "&quot;" in the input has become "&amp;quot;"
    // by then, which the replacement does not match.
    return text.toHtmlEscaped().replace(QLatin1String("&quot;"), QLatin1String("\""));
}

// A fixed text of this suite, no real company's name.
const char kSignatureUnit[] = "Folvane";

} // namespace

// The checks and the seal every signing verb starts with; null: the verb fails.
stSeal* OfdSignVerbs::sealForVerb(int sealIndex, const QString& password)
{
    // A missing document or right fails without a message; only the unsaved changes below are
    // reported to the user.
    if (!m_w.m_document || !m_w.permitted("PermsEdit") || !m_w.permitted("PermsSignature"))
        return nullptr;
    if (m_w.getDocChanged()) {
        FVMessageBox::information(&m_w, OfdChildFrame::tr("提示"), OfdChildFrame::tr("文档已经修改，请先保存然后签章"),
                                  FVMessageBox::Ok, 1);
        return nullptr;
    }
    // The order matters: the component is loaded first, the password is in place before the seals
    // are listed, and the index is looked up after the list has been loaded.
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    pm->loadOES();
    pm->setPassword(password);
    pm->loadSealList(pm->currentOES());
    // Starting from null makes a seal that was not delivered look like any other failure to the
    // caller. A seal that is returned belongs to the caller, which keeps it in a SealPtr.
    stSeal* seal = nullptr;
    pm->getSealImage(sealIndex, &seal, nullptr);
    return seal;
}

// The seal's size in page units from its picture; invalid when the picture does not load.
QSizeF OfdSignVerbs::sealSizeOf(const stSignature* record) const
{
    // The picture is decoded only to prove that it is readable; the size comes from the record's
    // millimetres, not from pixels. A default QSizeF is invalid, and that is what placeForVerb
    // tests for.
    QPixmap picture;
    if (!record->sealImage || record->sealImageLen <= 0
        || !picture.loadFromData(record->sealImage, uint(record->sealImageLen)) || record->widthMM <= 0
        || record->heightMM <= 0)
        return QSizeF();
    return QSizeF(m_w.m_document->mmConvertToPx(record->widthMM), m_w.m_document->mmConvertToPx(record->heightMM));
}

// Places the record with (x, y) as the seal's centre, or its top-left corner; saves when placed.
bool OfdSignVerbs::placeForVerb(stSignature* record, int page, int x, int y, bool corner, bool straddle, int repaint)
{
    const QSizeF size = sealSizeOf(record);
    if (!size.isValid())
        return false;
    if (!corner) {
        // Moves the point from the centre to the top-left corner, which is what addSignature
        // receives. A seal 41 units wide at x = 100 is half 20.5, cut to 20, so it starts at 80.
        x -= int(size.width() * 0.5);
        y -= int(size.height() * 0.5);
    }
    if (!m_w.m_document->getSignatureManager()->addSignature(page, QPointF(x, y), record, straddle))
        return false;
    // sealForVerb has already turned away a document with unsaved changes, so the change written
    // here is the new signature. Either the window or the document reporting a change is enough to
    // save.
    if (m_w.getDocChanged() || m_w.m_document->isDocModifyed())
        m_w.m_document->save();
    // The single-page verb passes its page number here; the range and cross-page verbs pass -1, as
    // their seal concerns more than one page.
    if (m_w.m_viewScene)
        m_w.m_viewScene->updateView(repaint);
    return true;
}

// Position modes: 1 page units as given, 2 percent of the page's size.
bool OfdSignVerbs::verbPosition(int page, int mode, const QString& text, int* x, int* y) const
{
    if (!parsePosition(text, x, y))
        return false;
    if (mode == 1)
        return true;
    if (mode != 2)
        return false;
    // Until here x and y hold percentages. "50*25" on a page of 600 by 800 becomes 300 and 200,
    // with fractions cut off.
    const QSize ps = m_w.m_document->getPageSize(page);
    *x = int(*x * 0.01 * ps.width());
    *y = int(*y * 0.01 * ps.height());
    return true;
}

int OfdSignVerbs::CreateSignature(int sealIndex, const QString& password, int pageNo, int posMode, const QString& pos,
                                  const QString& area)
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::CreateSignature: pos %1 area %2").arg(pos, area));
    // Declared before the seal, so it is destroyed after it: the seal is released first and the
    // logout comes last.
    LogOutAtEnd logOut;
    // Pages count from 1. The test comes before the seal is fetched, so a wrong page number never
    // reaches the component.
    if (!m_w.m_document || pageNo <= 0 || pageNo > m_w.m_document->getPageCount())
        return -1;
    SealPtr seal(sealForVerb(sealIndex, password));
    if (!seal)
        return -1;
    stNormalSignature record;
    OES::fillFromSeal(&record, seal.get());
    // The record needs the functions of the component its seal was fetched from, which is the
    // current one. The lookup relies on a seal being in hand and so must stay below the null test.
    record.funcTable = OES::OESPluginManager::instance()->currentOES()->funcTable;
    int x = 0, y = 0;
    if (!verbPosition(pageNo, posMode, pos, &x, &y))
        return -1;
    return placeForVerb(&record, pageNo, x, y, false, false, pageNo) ? 0 : -1;
}

// Both range verbs end up here; the verb name serves the log line alone, and the corner flag is
// what sets them apart.
bool OfdSignVerbs::seriesSign(const char* verb, int first, int last, int sealIndex, const QString& password,
                              int posMode, const QString& pos, const QString& area, bool corner)
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::%1: pos %2 area %3").arg(QLatin1String(verb), pos, area));
    LogOutAtEnd logOut;
    // A range of one page, first equal to last, is accepted; a reversed one is not.
    if (!m_w.m_document || first < 1 || last < first || last > m_w.m_document->getPageCount())
        return false;
    SealPtr seal(sealForVerb(sealIndex, password));
    if (!seal)
        return false;
    stNormalSignature record;
    OES::fillFromSeal(&record, seal.get());
    record.funcTable = OES::OESPluginManager::instance()->currentOES()->funcTable;
    record.signMode = 2;
    // The range travels inside the record, pages 2 to 5 as "2-5", and addSignature is called once,
    // with the first page.
    record.pageRange = OfdChildFrame::tr("%1-%2").arg(first).arg(last);
    int x = 0, y = 0;
    // In percent mode the point is worked out from the first page's size alone and then given once
    // for the whole range.
    if (!verbPosition(first, posMode, pos, &x, &y))
        return false;
    return placeForVerb(&record, first, x, y, corner, false, -1);
}

bool OfdSignVerbs::SeriesSignature(int first, int last, int sealIndex, const QString& password, int posMode,
                                   const QString& pos, const QString& area)
{
    return seriesSign("SeriesSignature", first, last, sealIndex, password, posMode, pos, area, false);
}

bool OfdSignVerbs::FastSeriesSignature(int first, int last, int sealIndex, const QString& password, int posMode,
                                       const QString& pos, const QString& area, int corner)
{
    return seriesSign("FastSeriesSignature", first, last, sealIndex, password, posMode, pos, area, corner != 0);
}

// Share checks of the cross-page verb, filling the record; false after the message.
bool OfdSignVerbs::straddleShares(stStraddleSignature* record, int shareMode, const QString& shares)
{
    // Empty parts are dropped, so "30,,70" counts as two shares and pages are numbered by what
    // remains.
    const QStringList list = shares.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto refuse = [this](const QString& text) {
        FVMessageBox::information(&m_w, OfdChildFrame::tr("错误"), text, FVMessageBox::Ok, 1);
        return false;
    };
    // Accepts 0.03 to 0.97 with a small tolerance, because 3 * 0.01f is not exactly 0.03. 2 %
    // misses the lower limit by 0.01, far beyond the tolerance, and is refused.
    const auto outOfRange = [](float r) { return double(r) - 0.03 < -0.0001 || double(r) - 0.97 > 0.0001; };
    // The verb's mode numbers are not the record's: 2 is stored as 0, and every other value as 5.
    // In mode 2 only the first entry of the list is read.
    if (shareMode == 2) {
        record->shareMode = 0;
        if (list.isEmpty())
            return refuse(OfdChildFrame::tr("请设置首页占比！"));
        const float r = list.first().toInt() * 0.01f;
        if (outOfRange(r))
            return refuse(OfdChildFrame::tr("印章显示比例必须在3%至97%区间！"));
        // Rounded: 20 % is 0.19999999 in single precision and must not become 19.
        record->firstShare = qRound(r * 100);
        return true;
    }
    record->shareMode = 5;
    if (list.isEmpty())
        return refuse(OfdChildFrame::tr("所有比例之和不是100%！"));
    float sum = 0;
    QStringList entries;
    for (int i = 0; i < list.size(); ++i) {
        const float r = list[i].toInt() * 0.01f;
        if (outOfRange(r))
            return refuse(OfdChildFrame::tr("印章显示比例必须在3%至97%区间！"));
        sum += r;
        // Each entry is the page number and its fraction: "30,30,40" becomes "1-0.3,2-0.3,3-0.4".
        // Two significant digits are enough for whole percents and hide the rounding noise of
        // single precision.
        entries << QStringLiteral("%1-%2").arg(i + 1).arg(double(r), 0, 'g', 2);
    }
    // The sum is built from rounded floats, so it is compared with a tolerance. "30,30,30" adds up
    // to 0.9 and is refused.
    if (qAbs(sum - 1.0) > 0.0001)
        return refuse(OfdChildFrame::tr("所有比例之和不是100%！"));
    // A seal missing a piece would be a wrong result.
    if (list.size() > m_w.m_document->getPageCount())
        return refuse(OfdChildFrame::tr("骑缝章比例数多于文档页数"));
    // Written only once every check has passed, so a refused list never reaches the record.
    record->shareList = entries.join(QLatin1Char(','));
    return true;
}

int OfdSignVerbs::CreateStraddleSignature(int sealIndex, const QString& password, const QString& pos, int shareMode,
                                          int page, const QString& shares, const QString& area)
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::CreateStraddleSignature: pos %1 area %2").arg(pos, area));
    LogOutAtEnd logOut;
    // This call is also the verb's document check. straddleShares and placeForVerb use the
    // document without testing it, so they must stay behind the null test.
    SealPtr seal(sealForVerb(sealIndex, password));
    if (!seal)
        return -1;
    stStraddleSignature record;
    OES::fillFromSeal(&record, seal.get());
    record.funcTable = OES::OESPluginManager::instance()->currentOES()->funcTable;
    if (!straddleShares(&record, shareMode, shares))
        return -1;
    // The verb counts pages from 1, the record from 0: page 1 is stored as 0.
    record.pageValue = page - 1;
    int x = 0, y = 0;
    // There is no position mode here: the point is in page units, and as corner is false below it
    // means the seal's centre.
    if (!parsePosition(pos, &x, &y))
        return -1;
    return placeForVerb(&record, 0, x, y, false, true, -1) ? 0 : -1;
}

bool OfdSignVerbs::DestroySignature()
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::DestroySignature"));
    // Removing signatures is the revoke right.
    if (!m_w.m_document || !m_w.setting(QStringLiteral("DeleteSignEnable")).toBool())
        return false;
    OES::OESPluginManager::instance()->loadOES();
    // The list and its entries belong to the caller. They have to last through deleteAllSigns and
    // are freed straight after it.
    QVector<stOESinterface*> list = OfdChildFrame::componentList(OfdChildFrame::NoDefault);
    m_w.m_document->getSignatureManager()->deleteAllSigns(list);
    qDeleteAll(list);
    if (m_w.m_viewScene)
        m_w.m_viewScene->updateView(-1);
    return true;
}

// One "<Item>" of the list from the component's fields of the signature; empty when the
// component cannot read it or it belongs to another seal than `sealId` (empty: any).
static QString signatureItem(const stVerifySignData* r, void* funcTable, const QByteArray& sealId)
{
    auto* table = static_cast<OES_FunctionTable*>(funcTable);
    if (!table || !table->getSignatureInfo || !r->signData || r->signDataLen <= 0)
        return QString();
    // Buffer sizes for the eleven fields, in the order of the call below. Field 5 has size 0 and
    // is passed as a null pointer, so its text must never be asked for.
    static const int sizes[11] = {128, 64, 128, 64, 256, 0, 64, 64, 64, 256, 64};
    QByteArray b[11];
    int l[11] = {0};
    for (int k = 0; k < 11; ++k)
        b[k] = QByteArray(sizes[k], '\0');
    const auto p = [&](int k) { return sizes[k] ? b[k].data() : nullptr; };
    if (table->getSignatureInfo(r->signData, int(r->signDataLen), p(0), &l[0], p(1), &l[1], p(2), &l[2], p(3), &l[3],
                                p(4), &l[4], nullptr, &l[5], p(6), &l[6], p(7), &l[7], p(8), &l[8], p(9), &l[9], p(10),
                                &l[10])
        != 0)
        return QString();
    const auto text = [&](int k) {
        // The reported length is limited to the buffer, so 300 for the 64 bytes of field 1 reads
        // 64. The text then ends at the first zero byte; split gives at least one part, so first()
        // is valid even for an empty field.
        return QByteArray(b[k].constData(), qBound(0, l[k], sizes[k])).split('\0').first();
    };
    // Compared as raw bytes, before any decoding, because the wanted id is taken undecoded from
    // the seal as well.
    if (!sealId.isEmpty() && text(0) != sealId)
        return QString();
    // Decoding comes first and escaping last, so that markup characters which appear only through
    // decoding are escaped too.
    const auto field = [&](int k) { return escaped(OES::util_decode_text(text(k))); };
    QStringList lines;
    // Name, user, serial number and type come from the component's fields 4, 9, 0 and 3. The date
    // and the result come from the verification record instead, and the remaining elements are
    // fixed texts.
    lines << QStringLiteral("<Item>") << QStringLiteral("<SignatureName>%1</SignatureName>").arg(field(4))
          << QStringLiteral("<SignatureApp>Folvane办公套件</SignatureApp>")
          << QStringLiteral("<SignatureUnit>%1</SignatureUnit>").arg(QLatin1String(kSignatureUnit))
          << QStringLiteral("<SignatureUser>%1</SignatureUser>").arg(field(9))
          << QStringLiteral("<SignatureKeySN></SignatureKeySN>")
          << QStringLiteral("<SignatureSN>%1</SignatureSN>").arg(field(0))
          << QStringLiteral("<SignatureDate>%1</SignatureDate>").arg(escaped(formatSignTime(r->text3)))
          << QStringLiteral("<SignatureType>%1</SignatureType>").arg(field(3))
          << QStringLiteral("<SignatureLocked>False</SignatureLocked>")
          << QStringLiteral("<SignatureCert>False</SignatureCert>")
          << QStringLiteral("<SignatureCertContext>False</SignatureCertContext>")
          << QStringLiteral("<SignatureProtect>True</SignatureProtect>")
          << QStringLiteral("<SignatureResult>%1</SignatureResult>").arg(r->flag ? "True" : "False")
          << QStringLiteral("</Item>");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString OfdSignVerbs::SignatureItem(int index)
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::SignatureItem index %1").arg(index));
    if (!m_w.m_document)
        return QString();
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    pm->loadOES();
    QByteArray sealId;
    // -1 lists the signatures of every seal. For another index the seal is fetched just for its
    // id, which is copied before the seal is freed; an index without a seal gives an empty string,
    // not an empty list.
    if (index != -1) {
        pm->loadSealList(pm->currentOES());
        stSeal* seal = nullptr;
        pm->getSealImage(index, &seal, nullptr);
        if (!seal)
            return QString();
        sealId = QByteArray::fromStdString(seal->sealId);
        OES::freeSeal(seal);
    }
    QVector<stOESinterface*> list = OfdChildFrame::componentList(OfdChildFrame::NoDefault);
    QVector<stVerifySignData*> results;
    // Fills results with records this method has to delete. The component list can go right after
    // the call, since the function table used below comes from the manager's current component and
    // not from this list.
    m_w.m_document->getSignatureManager()->batchVerifySigns(m_w.setting(QStringLiteral("OESProviderName")).toString(),
                                                            list, results);
    qDeleteAll(list);
    m_w.repaintAfterVerify();
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Signature_OFD>\n");
    void* table = pm->currentOES() ? pm->currentOES()->funcTable : nullptr;
    // Null results are skipped, and a signature that cannot be read or belongs to another seal
    // adds nothing. If none is left the answer is still a complete document with an empty root
    // element.
    for (stVerifySignData* r : results)
        if (r)
            out += signatureItem(r, table, sealId);
    qDeleteAll(results);
    return out + QStringLiteral("</Signature_OFD>\n");
}
