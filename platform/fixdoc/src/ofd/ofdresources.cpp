// New document resources (images) and custom tag files of OFD documents.
#include "paint/imagedecode.h"
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"

#include <QBuffer>
#include <QColor>
#include <QPainterPath>
#include <QImage>
#include <QImageReader>
#include <QCoreApplication>

namespace fixdoc {

namespace {

const char kNs[] = "http://www.ofdspec.org/2016";

// A root element for a new part. Its qname uses the ofd prefix, so the xmlns:ofd attribute must be
// there to declare it, or the written part would not parse with namespaces.
std::shared_ptr<XNode> newRoot(const QString& local)
{
    auto r = std::make_shared<XNode>();
    r->name = local;
    r->qname = QStringLiteral("ofd:") + local;
    r->attrs.push_back({QStringLiteral("xmlns:ofd"), QLatin1String(kNs)});
    return r;
}

// Callers pass on their own optional `error` pointer, so null is accepted here and the text is
// dropped.
void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A file name in `dir` not yet in the package: stem+ext, else stem_1+ext, stem_2+ext...
QString freeName(const Package& pkg, const QString& dir, const QString& stem, const QString& ext)
{
    for (int n = 0;; ++n) {
        const QString name = n == 0 ? stem + ext : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext);
        if (!pkg.contains(resolvePath(dir, name)))
            return name;
    }
}

} // namespace

// Takes an id and commits the document at once. addImageResource() and addGraphicUnit() call
// newId() directly instead, because they commit once themselves after writing their parts.
qint64 OfdBackend::newObjectId()
{
    const qint64 id = newId().toLongLong();
    commitDocument();
    return id;
}

// Hands back the tree and path of the document's resource file without writing either: the caller
// adds its entries, writes the tree to *resPathOut and then calls commitDocument(), which a new
// reference in CommonData also needs. A listed file that is in the package is parsed; a listed
// file that is absent gets a new tree at the same path; with none listed, both a name and a
// reference are made. On false the two outputs are left alone.
bool OfdBackend::documentRes(QString* resPathOut, std::shared_ptr<XNode>* resOut, QString* error)
{
    XNode* cd = docChild(QStringLiteral("CommonData"), true);
    // The document's own resource file: the first one listed, else a new one.
    QString resPath;
    for (const XNode& c : cd->children)
        if (c.name == QLatin1String("DocumentRes") && !c.text.trimmed().isEmpty()) {
            resPath = resolvePath(m_docDir, c.text);
            break;
        }
    std::shared_ptr<XNode> res;
    bool addRef = false;
    if (!resPath.isEmpty() && m_pkg.contains(resPath)) {
        // A damaged file stops the edit. Going on with a new tree would overwrite the file and
        // lose the resources it lists.
        res = parseXml(m_pkg.read(resPath), nullptr);
        if (!res) {
            fail(error, QCoreApplication::translate("fixdoc", "文档资源文件已损坏"));
            return false;
        }
    } else {
        if (resPath.isEmpty()) {
            resPath = resolvePath(m_docDir, freeName(m_pkg, m_docDir, QStringLiteral("DocumentRes"), QStringLiteral(".xml")));
            addRef = true;
        }
        res = newRoot(QStringLiteral("Res"));
        // Files of a new list go into a Res directory beside it: with the list in Doc_0,
        // image_12.png is stored as Doc_0/Res/image_12.png.
        res->setAttr(QStringLiteral("BaseLoc"), QStringLiteral("Res"));
    }
    if (addRef) {
        // After the other resource files, before templates and the default colour space.
        size_t at = cd->children.size();
        // With children PageArea, PublicRes, TemplatePage the loop stops at 2 and the reference
        // lands between the last two. If neither name occurs, `at` stays at the end and the
        // reference is appended.
        for (size_t i = 0; i < cd->children.size(); ++i) {
            const QString& n = cd->children[i].name;
            if (n == QLatin1String("TemplatePage") || n == QLatin1String("DefaultCS")) {
                at = i;
                break;
            }
        }
        XNode ref;
        ref.name = QStringLiteral("DocumentRes");
        // The prefix comes from CommonData, since an existing document may use another one than
        // ofd.
        ref.qname = cd->prefix() + ref.name;
        // A bare name is read relative to the document's directory; the leading slash of the other
        // form makes resolvePath() start at the package root.
        ref.text = dirOf(resPath).compare(m_docDir, Qt::CaseInsensitive) == 0
                       ? resPath.mid(resPath.lastIndexOf(QLatin1Char('/')) + 1)
                       : QLatin1Char('/') + resPath;
        cd->children.insert(cd->children.begin() + long(at), std::move(ref));
    }
    *resPathOut = resPath;
    *resOut = res;
    return true;
}

// Checks the picture, settles its format, then stores the bytes and a MultiMedia entry that names
// them. Returns the new resource id, or 0 with *error set. The package is not written until the
// picture and the resource list have both been accepted.
qint64 OfdBackend::addImageResource(const QByteArray& data, QString* error)
{
    // Keep the bytes of formats every reader knows; store anything else as PNG.
    if (!pictureLengthsBounded(data)) {
        fail(error, QCoreApplication::translate("fixdoc", "无法识别的图片"));
        return 0;
    }
    // The reader keeps a pointer to this buffer, so the buffer has to outlive it.
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QByteArray kind = reader.format().toLower();
    const QSize size = reader.size();
    if (kind.isEmpty() || !reader.canRead()) {
        fail(error, QCoreApplication::translate("fixdoc", "无法识别的图片"));
        return 0;
    }
    // Counted in 64 bits, since a product such as 50000 x 50000 overflows int. 20000 x 10000 is
    // exactly at the limit and passes.
    if (size.isValid() && qint64(size.width()) * size.height() > 200LL * 1000 * 1000) {
        fail(error, QCoreApplication::translate("fixdoc", "图片过大"));
        return 0;
    }
    QByteArray bytes = data;
    QString format, ext;
    if (kind == "png")
        format = QStringLiteral("PNG"), ext = QStringLiteral("png");
    else if (kind == "jpeg" || kind == "jpg")
        format = QStringLiteral("JPEG"), ext = QStringLiteral("jpg");
    else if (kind == "bmp")
        format = QStringLiteral("BMP"), ext = QStringLiteral("bmp");
    else if (kind == "gif")
        format = QStringLiteral("GIF"), ext = QStringLiteral("gif");
    else if (kind == "tif" || kind == "tiff")
        format = QStringLiteral("TIFF"), ext = QStringLiteral("tif");
    // Pixels are decoded only on this path. The buffer writes straight into `bytes`, which is
    // emptied first because it still holds the source data.
    if (format.isEmpty()) {
        const QImage img = reader.read();
        bytes.clear();
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        if (img.isNull() || !img.save(&out, "PNG")) {
            fail(error, QCoreApplication::translate("fixdoc", "无法识别的图片"));
            return 0;
        }
        format = QStringLiteral("PNG"), ext = QStringLiteral("png");
    }

    QString resPath;
    std::shared_ptr<XNode> res;
    if (!documentRes(&resPath, &res, error))
        return 0;
    // BaseLoc is relative to the resource file's own directory, and MediaFile is in turn relative
    // to BaseLoc, so only the bare file name is recorded below.
    const QString base = resolvePath(dirOf(resPath), res->attr(QStringLiteral("BaseLoc")));
    const QString id = newId();
    // Id 42 with a PNG gives image_42.png, or image_42_1.png if that name is taken.
    const QString file = freeName(m_pkg, base, QStringLiteral("image_") + id, QLatin1Char('.') + ext);

    XNode* group = res->child(QStringLiteral("MultiMedias"));
    if (!group)
        group = &res->addChild(QStringLiteral("MultiMedias"));
    XNode& m = group->addChild(QStringLiteral("MultiMedia"));
    m.setAttr(QStringLiteral("ID"), id);
    m.setAttr(QStringLiteral("Type"), QStringLiteral("Image"));
    m.setAttr(QStringLiteral("Format"), format);
    m.addChild(QStringLiteral("MediaFile")).text = file;

    // The picture goes in before the list that names it, and the document that refers to the list
    // is committed last.
    m_pkg.write(resolvePath(base, file), bytes);
    m_pkg.write(resPath, writeXml(*res));
    commitDocument();
    // Document resources are read again now: pages already loaded look them up there.
    m_docRes = ResSet();
    m_resLoaded = false;
    ensureResources();
    return id.toLongLong();
}

// Stores `xml` byte for byte as a part of its own and lists it under `nameSpace`. Returns the
// zero-based position of the new tag among the CustomTag elements, or -1 with *error set, in which
// case nothing has been written.
int OfdBackend::addCustomTag(const QByteArray& xml, const QString& nameSpace, QString* error)
{
    if (!parseXml(xml, nullptr)) {
        fail(error, QCoreApplication::translate("fixdoc", "自定义标引不是有效的 XML"));
        return -1;
    }
    QString listPath;
    std::shared_ptr<XNode> list;
    bool addRef = false;
    // Only looked up here; the element is created at the end, so a failure leaves the document
    // tree as it was.
    const XNode* ref = m_doc->child(QStringLiteral("CustomTags"));
    if (ref && !ref->text.trimmed().isEmpty())
        listPath = resolvePath(m_docDir, ref->text);
    if (!listPath.isEmpty() && m_pkg.contains(listPath)) {
        list = parseXml(m_pkg.read(listPath), nullptr);
        if (!list) {
            fail(error, QCoreApplication::translate("fixdoc", "自定义标引列表已损坏"));
            return -1;
        }
    } else {
        if (listPath.isEmpty()) {
            const QString dir = resolvePath(m_docDir, QStringLiteral("Tags"));
            listPath = resolvePath(dir, freeName(m_pkg, dir, QStringLiteral("CustomTags"), QStringLiteral(".xml")));
            addRef = true;
        }
        // Also reached when the document names a list that the package does not hold: the list is
        // then made at that path and the existing reference stays.
        list = newRoot(QStringLiteral("CustomTags"));
    }
    // Tag files sit beside the list, wherever that is, so FileLoc can be a bare name.
    const QString dir = dirOf(listPath);
    const QString file = freeName(m_pkg, dir, QStringLiteral("CustomTag"), QStringLiteral(".xml"));
    XNode& t = list->addChild(QStringLiteral("CustomTag"));
    t.setAttr(QStringLiteral("TypeID"), nameSpace);   // the format's required name for the tag's type
    t.addChild(QStringLiteral("FileLoc")).text = file;

    m_pkg.write(resolvePath(dir, file), xml);
    m_pkg.write(listPath, writeXml(*list));
    if (addRef) {
        // Doc_0/Tags/CustomTags.xml with document directory Doc_0 becomes Tags/CustomTags.xml; the
        // + 1 drops the slash. The document is committed only in this branch, as nothing else here
        // changes it.
        docChild(QStringLiteral("CustomTags"), true)->text = listPath.startsWith(m_docDir + QLatin1Char('/'))
                                                                  ? listPath.mid(m_docDir.size() + 1)
                                                                  : QLatin1Char('/') + listPath;
        commitDocument();
    }
    return int(list->childrenNamed(QStringLiteral("CustomTag")).size()) - 1;
}

} // namespace fixdoc

namespace fixdoc {

using namespace ofdwrite;

// Stores `path` as a reusable filled shape and returns its id, or 0 with *error set. The path is
// in page units and is written in millimetres, moved so that its bounding box starts at 0 0. *box
// receives the box in page units, which tells the caller where the shape stood.
qint64 OfdBackend::addGraphicUnit(const QPainterPath& path, const QColor& fill, QRectF* box, QString* error)
{
    const QRectF b = path.boundingRect();
    // A box without width or height is refused too, so a single straight horizontal or vertical
    // line does not make a unit.
    if (path.isEmpty() || b.isEmpty()) {
        fail(error, QStringLiteral("图形为空"));
        return 0;
    }
    QString resPath;
    std::shared_ptr<XNode> res;
    if (!documentRes(&resPath, &res, error))
        return 0;
    const QString id = newId();
    // The unit and the path object inside it each need an id of their own.
    const QString objectId = newId();
    XNode* group = res->child(QStringLiteral("CompositeGraphicUnits"));
    if (!group)
        group = &res->addChild(QStringLiteral("CompositeGraphicUnits"));
    XNode& u = group->addChild(QStringLiteral("CompositeGraphicUnit"));
    u.setAttr(QStringLiteral("ID"), id);
    // 96 page units come out as 25.4.
    u.setAttr(QStringLiteral("Width"), numText(b.width() / kMmToPx));
    u.setAttr(QStringLiteral("Height"), numText(b.height() / kMmToPx));
    XNode& o = u.addChild(QStringLiteral("Content")).addChild(QStringLiteral("PathObject"));
    o.setAttr(QStringLiteral("ID"), objectId);
    o.setAttr(QStringLiteral("Boundary"), boxOf(QRectF(0, 0, b.width() / kMmToPx, b.height() / kMmToPx)));
    o.setAttr(QStringLiteral("Fill"), QStringLiteral("true"));
    o.setAttr(QStringLiteral("Stroke"), QStringLiteral("false"));
    const QColor c = fill.isValid() ? fill : QColor(Qt::black);
    o.addChild(QStringLiteral("FillColor")).setAttr(QStringLiteral("Value"), colourValue(c));
    o.addChild(QStringLiteral("AbbreviatedData")).text = pathData(path, b.topLeft(), 1 / kMmToPx);
    m_pkg.write(resPath, writeXml(*res));
    commitDocument();
    m_docRes = ResSet();
    // Clearing the flag makes ensureResources() read the list again, so the new unit can be found.
    m_resLoaded = false;
    ensureResources();
    if (box)
        *box = b;
    return id.toLongLong();
}

// Bytes of a media entry of the document resources. An unknown id and an entry without a file both
// give an empty array and the same message; a failed read reports through `error` itself.
QByteArray OfdBackend::resourceData(qint64 id, QString* error)
{
    ensureResources();
    const auto it = m_docRes.media.constFind(id);
    if (it == m_docRes.media.constEnd() || it.value().file.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "文档中没有资源 %1").arg(id);
        return QByteArray();
    }
    return m_pkg.read(it.value().file, error);
}

// Empty when the document names no cover. The read gets no error pointer, so a failure is not
// explained to the caller.
QByteArray OfdBackend::coverData()
{
    const QString cover = docInfo().cover;
    return cover.isEmpty() ? QByteArray() : m_pkg.read(cover);
}

} // namespace fixdoc
