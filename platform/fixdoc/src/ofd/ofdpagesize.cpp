// Page sizes without parsing whole pages: the page's own area comes before its
// content, so a stream reader over the file's first bytes usually decides it.
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"

#include "core/expatread.h"

#include <QXmlStreamReader>

#include <cstring>
#include <string>

namespace fixdoc {

namespace {

enum class Area { Found, None, Undecided };

// The PhysicalBox of the page's own Area element (a direct child of the root), by Qt's reader:
// for what expat leaves to it (an encoding expat lacks, a document type declaration).
Area pageAreaByQt(const QByteArray& xml, QRectF* box)
{
    QXmlStreamReader r(xml);
    int depth = 0;
    bool inArea = false;
    while (!r.atEnd()) {
        const auto tok = r.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringRef name = r.name();
            if (depth == 2) {
                if (name == QLatin1String("Area"))
                    inArea = true;
                else if (name == QLatin1String("Content"))
                    return Area::None;  // the area precedes the content
            } else if (depth == 3 && inArea && name == QLatin1String("PhysicalBox")) {
                const QString text = r.readElementText();
                --depth;
                QRectF b;
                if (parseBox(text, &b) && b.width() > 0 && b.height() > 0) {
                    *box = b;
                    return Area::Found;
                }
                return Area::None;
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            if (depth == 2 && inArea)
                return Area::None;  // an area without a physical box
            --depth;
        }
    }
    return r.error() == QXmlStreamReader::PrematureEndOfDocumentError ? Area::Undecided : Area::None;
}

// The same scan by expat, stopped as soon as the head decides.
struct AreaScan : ExpatRead {
    QRectF* box = nullptr;
    int depth = 0;
    bool inArea = false, inBox = false;
    std::string text; // of the physical box, UTF-8
    Area result = Area::Undecided;

    void decide(Area a)
    {
        result = a;
        stop();
    }
    // The box's text is complete: at its end, or at an element inside it, as Qt's reader took it.
    void decideBox()
    {
        QRectF b;
        const bool ok =
            parseBox(QString::fromUtf8(text.data(), int(text.size())), &b) && b.width() > 0 && b.height() > 0;
        if (ok)
            *box = b;
        decide(ok ? Area::Found : Area::None);
    }
    bool done() const { return refused() || result != Area::Undecided; }
};

const char* localOf(const char* qname)
{
    const char* colon = strchr(qname, ':');
    return colon ? colon + 1 : qname;
}

void XMLCALL areaStart(void* data, const XML_Char* name, const XML_Char**)
{
    auto* s = ExpatRead::of<AreaScan>(data);
    if (s->done())
        return;
    if (s->inBox)
        return s->decideBox();
    const char* local = localOf(name);
    ++s->depth;
    if (s->depth == 2) {
        if (strcmp(local, "Area") == 0)
            s->inArea = true;
        else if (strcmp(local, "Content") == 0)
            s->decide(Area::None); // the area precedes the content
    } else if (s->depth == 3 && s->inArea && strcmp(local, "PhysicalBox") == 0) {
        s->inBox = true;
    }
}

void XMLCALL areaEnd(void* data, const XML_Char*)
{
    auto* s = ExpatRead::of<AreaScan>(data);
    if (s->done())
        return;
    if (s->inBox)
        return s->decideBox();
    if (s->depth == 2 && s->inArea)
        return s->decide(Area::None); // an area without a physical box
    --s->depth;
}

void XMLCALL areaText(void* data, const XML_Char* text, int len)
{
    auto* s = ExpatRead::of<AreaScan>(data);
    if (s->inBox && !s->done())
        s->text.append(text, size_t(len));
}

// The PhysicalBox of the page's own Area element; Undecided when `xml`, the head of the part,
// ends before it tells.
Area pageArea(const QByteArray& xml, QRectF* box)
{
    AreaScan s;
    s.box = box;
    // Not the final piece: a head that stops short is no error, only undecided.
    const XML_Status status = s.read(xml.constData(), xml.size(), false, areaStart, areaEnd, areaText);
    if (s.refused() || (status != XML_STATUS_OK && s.result == Area::Undecided))
        return pageAreaByQt(xml, box);
    return s.result;
}

} // namespace

QPointF OfdBackend::pageOrigin(int pageNo)
{
    if (pageNo < 1 || pageNo > m_pages.size())
        return QPointF();
    const auto lp = page(pageNo - 1, nullptr);
    return lp ? lp->box.topLeft() * kMmToPx : QPointF();
}

QSizeF OfdBackend::pageSize(int page) const
{
    if (page < 1 || page > m_pages.size())
        return QSizeF();
    QMutexLocker lock(&m_lazy);
    for (const auto& e : m_pageCache)
        if (e.first == page - 1)
            return e.second->box.size() * kMmToPx;
    const QString path = pagePath(page - 1);
    // Parts edited since opening may change again: only original parts are cached.
    const bool original = !m_pkg.isChanged(path);
    if (original) {
        auto it = m_sizeCache.constFind(path);
        if (it != m_sizeCache.constEnd())
            return it.value();
    }
    QRectF box = m_defaultBox;
    QRectF found;
    Area a = Area::Undecided;
    bool complete = false;
    // The area sits in the first few hundred bytes as a rule: a longer head only where it does not.
    for (const int head : {1024, 16384}) {
        a = pageArea(m_pkg.readPrefix(path, head, &complete), &found);
        if (a != Area::Undecided || complete)
            break;
    }
    if (a == Area::Undecided && !complete)
        a = pageArea(m_pkg.read(path), &found);
    if (a == Area::Found)
        box = found;
    const QSizeF size = QSizeF(qMin(box.width(), 5000.0), qMin(box.height(), 5000.0)) * kMmToPx;
    if (original)
        m_sizeCache.insert(path, size);
    return size;
}

} // namespace fixdoc
