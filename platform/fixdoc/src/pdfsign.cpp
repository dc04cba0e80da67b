// PDF signatures: a signature field whose widgets show the seal, and a detached CMS value
// over every byte of the file but the value itself (/ByteRange), made and checked by the
// seal component through its function table. Each signature is an update of its own.
#include "crypto.h"
#include "der.h"
#include "pdfedit.h"

#include <fvbase/der.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>

namespace fixdoc {

using pdf::Obj;
using pdf::rectArray;
using pdf::rectOf;

namespace {

// The seal component's functions, found by position: 0 gives the provider texts, 5 the date text,
// 10 signs, 11 verifies and 13 explains an error code. Each slot is cast to one of the types
// below, so the compiler cannot notice a wrong index or signature.
struct SealTable {
    void* slot[15];
};
using TextFn = int (*)(char*, int*);
using ProviderFn = int (*)(char*, int*, char*, int*, char*, int*, char*, int*);
using SignFn = int (*)(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, const char*,
                       int, const char*, int, unsigned char*, int*);
using VerifyFn = int (*)(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, const char*,
                         int, const char*, int, const unsigned char*, int, int);
using ErrMsgFn = int (*)(int, char*, int*);

const char kSubFilter[] = "adbe.pkcs7.detached";
// Room for the CMS value: certificate, attributes and signature fit well within it.
const int kContentsBytes = 8192;
// Has to match, character for character, how poppler writes the /ByteRange numbers set in
// addSignature. The closing bracket is left out because it is searched for separately. Ten digits
// per number leave room for the real offsets.
const char kByteRangeHolder[] = "[0 1111111111 2222222222 3333333333";
const double kPtToPx = 96.0 / 72.0;

// Signature methods offered in turn; the component signs with the one its seal's key has.
struct Method {
    // The oid goes to the component, while digest names the hash computed here over the file; the
    // two have to agree.
    const char* oid;
    const char* digest;
};
const Method kMethods[] = {{"1.2.156.10197.1.501", "SM3"}, {"1.2.840.10045.4.3.2", "SHA256"}};

QString componentText(const SealTable* t, int code)
{
    // Asks twice: a call without a buffer gives the length, a second one fills the buffer. A
    // missing function, an error or a length outside 1 to 65536 gives an empty text, which
    // addSignature replaces with a general message.
    auto fn = reinterpret_cast<ErrMsgFn>(t->slot[13]);
    int len = 0;
    if (!fn || fn(code, nullptr, &len) != 0 || len <= 0 || len > 65536)
        return QString();
    QByteArray buf(len, '\0');
    if (fn(code, buf.data(), &len) != 0)
        return QString();
    return QString::fromUtf8(buf.left(len));
}

QByteArray textOut(TextFn fn)
{
    int len = 0;
    if (!fn || fn(nullptr, &len) != 0 || len <= 0 || len > 4096)
        return QByteArray();
    QByteArray buf(len, '\0');
    // The second call may report a shorter length than the first, hence the cut to len.
    return fn(buf.data(), &len) == 0 ? buf.left(len) : QByteArray();
}

QByteArray providerName(const SealTable* t)
{
    auto fn = reinterpret_cast<ProviderFn>(t->slot[0]);
    int n = 0, c = 0, v = 0, e = 0;
    // The component hands out four texts in one call, so all four get buffers although only the
    // name is returned and only its length is checked.
    if (!fn || fn(nullptr, &n, nullptr, &c, nullptr, &v, nullptr, &e) != 0 || n <= 0 || n > 4096)
        return QByteArray();
    QByteArray name(n, '\0'), company(c, '\0'), version(v, '\0'), ext(e, '\0');
    return fn(name.data(), &n, company.data(), &c, version.data(), &v, ext.data(), &e) == 0 ? name.left(n)
                                                                                            : QByteArray();
}

// The digest `name` of the two runs of `data` that `range` gives (offset, length, offset, length).
QByteArray digestOf(const char* name, const QByteArray& data, const qint64 range[4])
{
    // Both runs are hashed as one message: {0, 100, 120, 50} covers bytes 0 to 99 and 120 to 169.
    // The offsets are not checked here, so callers must pass runs that lie inside data.
    return crypto::digest(name, {crypto::Piece{data.constData() + range[0], size_t(range[1])},
                                 crypto::Piece{data.constData() + range[2], size_t(range[3])}});
}

// The DER value at the start of `contents` without the zeros that pad it.
QByteArray derValue(const QByteArray& contents)
{
    fvbase::der::Node n;
    if (!fvbase::der::readElement(reinterpret_cast<const unsigned char*>(contents.constData()), contents.size(), n,
                                  fvbase::der::Lengths::AnyDefinite))
        return QByteArray();
    // The element's own header tells where it ends: a 3000-byte value in an 8192-byte /Contents
    // gives the first 3000 bytes.
    return contents.left(n.totalLen());
}

// The digest algorithm a CMS SignedData names first; empty when it does not read.
QByteArray cmsDigestOid(const QByteArray& cms)
{
    namespace der = fvbase::der;
    const auto lengths = der::Lengths::AnyDefinite;
    der::Node root, wrapped, algs, alg, oid;
    QVector<der::Node> top, inner, sd, set, a;
    // Goes down ContentInfo (type and wrapper), the wrapper's single SignedData, its second child
    // (the set of digest algorithms), the first algorithm in it and that one's first child, the
    // identifier. Any level of another shape ends the walk with an empty result.
    if (!der::readWhole(cms, root, lengths) || !der::children(root, top, lengths) || top.size() != 2
        || !der::children(top[1], inner, lengths) || inner.size() != 1 || !der::children(inner[0], sd, lengths)
        || sd.size() < 4 || !der::children(sd[1], set, lengths) || set.isEmpty() || !der::children(set[0], a, lengths)
        || a.isEmpty())
        return QByteArray();
    QByteArray text;
    return der::toOidText(a[0], text) ? text : QByteArray();
}

// The seal's picture as an RGB image XObject with its alpha as a soft mask.
Obj imageObjects(pdf::File* file, const QImage& picture, qint64* imageNum)
{
    // This format keeps colours unmultiplied by alpha, as the colour image and its separate mask
    // need them.
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray rgb, alpha;
    rgb.reserve(img.width() * img.height() * 3);
    alpha.reserve(img.width() * img.height());
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Samples are packed without row padding, three colour bytes and one alpha byte a
            // pixel: a 2 by 1 picture gives 6 and 2 bytes.
            rgb.append(char(qRed(line[x]))).append(char(qGreen(line[x]))).append(char(qBlue(line[x])));
            alpha.append(char(qAlpha(line[x])));
        }
    }
    auto image = [&](const QByteArray& data, const char* space) {
        Obj o = Obj::makeDict();
        o.type = Obj::Stream;
        o.set("Type", Obj::makeName("XObject"));
        o.set("Subtype", Obj::makeName("Image"));
        o.set("Width", Obj::makeInt(img.width()));
        o.set("Height", Obj::makeInt(img.height()));
        o.set("ColorSpace", Obj::makeName(space));
        o.set("BitsPerComponent", Obj::makeInt(8));
        o.set("Filter", Obj::makeName("FlateDecode")); // where the file lets it be compressed
        o.bytes = data;
        return o;
    };
    // The mask goes in first because the colour image refers to it by number.
    const qint64 mask = file->add(image(alpha, "DeviceGray"));
    Obj main = image(rgb, "DeviceRGB");
    main.set("SMask", Obj::makeRef(mask));
    *imageNum = file->add(main);
    return main;
}

// A stand-in picture for a seal whose own picture the engine cannot see: a red ring.
QImage ringPicture()
{
    QImage img(240, 240, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 0, 0), 12));
    // The 12 wide pen reaches 6 beyond the ellipse on each side, so the ring spans 2 to 238 and is
    // not cut off by the 240 pixel edge.
    p.drawEllipse(QRectF(8, 8, 224, 224));
    return img;
}

} // namespace

// Walks the form's field tree and gives one entry per widget of each signature field that holds a
// value. Entries of one field stay next to each other, in form order. The other methods depend on
// this: they tell signatures apart by comparing neighbours, and their index counts along this
// order.
QList<PdfEditBackend::SigField> PdfEditBackend::signatureFields() const
{
    QList<SigField> r;
    const Obj root = file().resolve(file().trailer().get("Root"));
    const Obj form = file().resolve(root.get("AcroForm"));
    std::function<void(const Obj&, int, const QByteArray&)> walk = [&](const Obj& fields, int depth,
                                                                       const QByteArray& ft) {
        // Ends the recursion when the field tree is nested too deep or refers back to itself.
        if (depth > 16)
            return;
        for (const Obj& ref : file().resolve(fields).items) {
            if (ref.type != Obj::Ref)
                continue;
            const Obj f = file().object(ref.num);
            // /FT is inherited, so a field without its own takes the type passed down from its
            // parent.
            const QByteArray type = f.has("FT") ? f.get("FT").bytes : ft;
            const Obj kids = file().resolve(f.get("Kids"));
            bool kidFields = false;
            // A kid with a name (/T) is a field of its own and is walked; kids without one are
            // this field's widgets.
            for (const Obj& k : kids.items)
                kidFields = kidFields || (k.type == Obj::Ref && file().object(k.num).has("T"));
            if (kidFields) {
                walk(f.get("Kids"), depth + 1, type);
                continue;
            }
            if (type != "Sig" || f.get("V").type != Obj::Ref)
                continue;
            QList<qint64> widgets;
            if (f.get("Subtype").bytes == "Widget")
                widgets << ref.num;
            for (const Obj& k : kids.items)
                if (k.type == Obj::Ref)
                    widgets << k.num;
            // Runs at least once, so a signature without any widget is still listed, with widget
            // and page 0.
            for (int i = 0; i < qMax(1, widgets.size()); ++i) {
                SigField s;
                s.field = ref.num;
                s.value = f.get("V").num;
                s.widget = widgets.value(i);
                const Obj w = file().object(s.widget);
                s.page = w.get("P").type == Obj::Ref ? pageOf(w.get("P").num) : 0;
                // Without a usable /P, the pages are searched for the one whose annotations list
                // the widget. The loop stops at the first hit and does not run when the page is
                // already known.
                for (int p = 1; s.widget && s.page <= 0 && p <= m_view->pageCount(); ++p) {
                    qint64 arrayNum = 0;
                    for (const Obj& a : annotsOf(pageObject(p), &arrayNum).items)
                        if (a.type == Obj::Ref && a.num == s.widget)
                            s.page = p;
                }
                r << s;
            }
        }
    };
    walk(form.get("Fields"), 0, QByteArray());
    return r;
}

bool PdfEditBackend::showsSeal(qint64 widget)
{
    if (!widget)
        return false;
    // The mark is the resource name Seal, which addSignature gives the picture in each appearance
    // it writes; renaming it there breaks this test and sealImage.
    const Obj ap = file().resolve(file().resolve(file().object(widget).get("AP")).get("N"));
    return file().resolve(file().resolve(ap.get("Resources")).get("XObject")).has("Seal");
}

QList<Signature> PdfEditBackend::signatures()
{
    QList<Signature> r;
    qint64 lastField = 0;
    for (const SigField& f : signatureFields()) {
        // A new field number starts a new signature, described by its first widget; further
        // entries of the same field only add stamps to it.
        if (f.field != lastField) {
            const Obj field = file().object(f.field);
            const Obj v = file().object(f.value);
            Signature s;
            s.id = field.get("T").text();
            // A field whose widget shows a seal picture is a seal; the others are signature fields.
            s.type = showsSeal(f.widget) ? QStringLiteral("Seal") : QStringLiteral("Sign");
            s.providerName = v.get("Prop_Build").get("App").get("Name").text();
            s.dateTime = v.get("M").text();
            s.signatureMethod = QString::fromLatin1(v.get("SubFilter").bytes);
            r << s;
            lastField = f.field;
        }
        if (f.widget && f.page > 0) {
            SignatureStamp st;
            st.id = f.widget;
            st.page = f.page;
            // The stored rectangle is in the page's user space; addSignature wrote it through the
            // inverse of this transform.
            st.boundary = toPage(f.page).mapRect(rectOf(file().object(f.widget).get("Rect")));
            r.last().stamps << st;
        }
    }
    return r;
}

QByteArray PdfEditBackend::signedValue(int index)
{
    QList<qint64> values;
    for (const SigField& f : signatureFields())
        if (values.isEmpty() || values.last() != f.value)
            values << f.value;
    if (index < 0 || index >= values.size())
        return QByteArray();
    // An empty result means a bad index or contents that do not start with a readable DER element.
    return derValue(file().object(values[index]).get("Contents").bytes);
}

QImage PdfEditBackend::sealImage(int index)
{
    QList<SigField> fields;
    for (const SigField& f : signatureFields())
        if (fields.isEmpty() || fields.last().field != f.field)
            fields << f;
    if (index < 0 || index >= fields.size())
        return QImage();
    // The first widget is enough, as addSignature lets all stamps of a signature share one
    // picture.
    const Obj widget = file().object(fields[index].widget);
    const Obj ap = file().resolve(file().resolve(widget.get("AP")).get("N"));
    const Obj xobjects = file().resolve(file().resolve(ap.get("Resources")).get("XObject"));
    const Obj imageRef = xobjects.get("Seal");
    const Obj image = file().resolve(imageRef);
    const Obj maskRef = image.get("SMask");
    QByteArray rgb, alpha;
    const int w = int(image.get("Width").number()), h = int(image.get("Height").number());
    // The 8192 limit keeps the int arithmetic in range: 8192 * 8192 * 3 is 201326592. streamData
    // takes the reference itself, so imageRef is passed and not the resolved image.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || image.get("BitsPerComponent").number() != 8
        || !file().streamData(imageRef, qint64(w) * h * 3, &rgb) || rgb.size() < w * h * 3)
        return QImage();
    // The mask is optional; without enough mask data the picture is shown fully opaque.
    const bool hasAlpha = file().streamData(maskRef, qint64(w) * h, &alpha) && alpha.size() >= w * h;
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // In a picture 240 wide, pixel (2, 1) has index 242, so its colour starts at byte 726.
            const int i = y * w + x;
            line[x] = qRgba(uchar(rgb[3 * i]), uchar(rgb[3 * i + 1]), uchar(rgb[3 * i + 2]),
                            hasAlpha ? uchar(alpha[i]) : 255);
        }
    }
    return img;
}

// Adds the field, its widgets and a value with placeholders, has poppler write the file, then
// patches the bytes: first /ByteRange, which the digest covers, then /Contents, which it does not.
// Both patches keep the length, since any shift would make the offsets wrong. Returns the new
// signature's index, or -1 with *error set.
int PdfEditBackend::addSignature(void* table, const QByteArray& seal, const QList<SignatureStamp>& stamps,
                                 QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return -1;
    };
    const auto* t = static_cast<const SealTable*>(table);
    auto sign = t ? reinterpret_cast<SignFn>(t->slot[10]) : nullptr;
    if (!sign)
        return fail(QCoreApplication::translate("fixdoc", "签章组件不可用"));
    if (stamps.isEmpty() || seal.isEmpty())
        return fail(QCoreApplication::translate("fixdoc", "签章参数无效"));
    // Checked before the first edit, so these failures have nothing to undo.
    for (const SignatureStamp& st : stamps)
        if (!pageObject(st.page) || st.boundary.isEmpty())
            return fail(QCoreApplication::translate("fixdoc", "签章页码无效"));
    const QByteArray dateTime = textOut(reinterpret_cast<TextFn>(t->slot[5]));
    const QByteArray provider = providerName(t);
    QImage picture = QImage::fromData(derFindPicture(seal));
    if (picture.isNull())
        picture = ringPicture();
    const pdf::File::Snapshot undo = file().snapshot();
    const QList<SigField> before = signatureFields();
    int count = 0;
    // Counts fields, not widgets: entries for fields 7, 7, 9 give 2. The new field goes to the end
    // of the form's list, so this is also its index.
    for (int i = 0; i < before.size(); ++i)
        count += i == 0 || before[i].field != before[i - 1].field;

    // The value: its digest covers the file around /Contents, filled in once the bytes are known.
    Obj v = Obj::makeDict();
    v.set("Type", Obj::makeName("Sig"));
    v.set("Filter", Obj::makeName("Adobe.PPKLite"));
    v.set("SubFilter", Obj::makeName(kSubFilter));
    v.set("M",
          Obj::makeString("D:" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()));
    if (!provider.isEmpty()) {
        Obj app = Obj::makeDict();
        app.set("Name", Obj::makeText(QString::fromUtf8(provider)));
        Obj build = Obj::makeDict();
        build.set("App", app);
        v.set("Prop_Build", build);
    }
    v.set("ByteRange", Obj::makeArray({Obj::makeInt(0), Obj::makeInt(1111111111), Obj::makeInt(2222222222LL),
                                       Obj::makeInt(3333333333LL)}));
    // Written as hex, these 8192 bytes take 16384 digits, and the final value has to fit in them.
    v.set("Contents", Obj::makeString(QByteArray(kContentsBytes, '\0')));
    const qint64 valueNum = file().add(v);

    qint64 imageNum = 0;
    imageObjects(&file(), picture, &imageNum);
    Obj field = Obj::makeDict();
    field.set("FT", Obj::makeName("Sig"));
    field.set("T", Obj::makeText(QStringLiteral("Signature%1").arg(count + 1)));
    field.set("V", Obj::makeRef(valueNum));
    Obj kids = Obj::makeArray();
    // One stamp: the field is its widget too, the form readers check most widely.
    const bool merged = stamps.size() == 1;
    // An empty object reserves the number that the widgets name as /Parent; the finished field
    // replaces it after the loop.
    const qint64 fieldNum = file().add(Obj::makeDict());
    for (const SignatureStamp& st : stamps) {
        const QTransform toUser = toPage(st.page).inverted();
        const QRectF rect = toUser.mapRect(st.boundary);
        // The picture fills the boundary, drawn through the clip when the stamp has one.
        Obj form = Obj::makeDict();
        form.type = Obj::Stream;
        form.set("Type", Obj::makeName("XObject"));
        form.set("Subtype", Obj::makeName("Form"));
        form.set("BBox", rectArray(rect));
        Obj xobjects = Obj::makeDict();
        xobjects.set("Seal", Obj::makeRef(imageNum));
        Obj res = Obj::makeDict();
        res.set("XObject", xobjects);
        form.set("Resources", res);
        QByteArray ops = "q\n";
        if (!st.clip.isEmpty()) {
            // The clip is relative to the stamp's top left corner: with the boundary at (100,
            // 200), a clip of (0, 0, 50, 80) starts at (100, 200) on the page.
            const QRectF c = toUser.mapRect(st.clip.translated(st.boundary.topLeft()));
            ops += pdf::number(c.x()) + ' ' + pdf::number(c.y()) + ' ' + pdf::number(c.width()) + ' '
                   + pdf::number(c.height()) + " re W n\n";
        }
        // An image is drawn into the unit square, so the matrix scales and moves it: a 100 by 100
        // stamp at (50, 60) gives "100 0 0 100 50 60 cm".
        ops += pdf::number(rect.width()) + " 0 0 " + pdf::number(rect.height()) + ' ' + pdf::number(rect.x()) + ' '
               + pdf::number(rect.y()) + " cm /Seal Do\nQ\n";
        form.bytes = ops;
        Obj apDict = Obj::makeDict();
        apDict.set("N", Obj::makeRef(file().add(form)));
        const qint64 pageNum = pageObject(st.page);
        Obj widget = Obj::makeDict();
        widget.set("Type", Obj::makeName("Annot"));
        widget.set("Subtype", Obj::makeName("Widget"));
        widget.set("Rect", rectArray(rect));
        widget.set("F", Obj::makeInt(4 | 128)); // printed, locked
        widget.set("P", Obj::makeRef(pageNum, file().generation(pageNum)));
        widget.set("AP", apDict);
        qint64 widgetNum = fieldNum;
        if (merged) {
            // The field's own keys join the widget, which then takes the field's reserved number.
            for (const auto& e : field.entries)
                widget.set(e.first, e.second);
            field = widget;
        } else {
            widget.set("Parent", Obj::makeRef(fieldNum));
            widgetNum = file().add(widget);
            kids.items.push_back(Obj::makeRef(widgetNum));
        }
        qint64 arrayNum = 0;
        // Fetched anew for each stamp, as an earlier one may have extended the same page's list.
        Obj annots = annotsOf(pageNum, &arrayNum);
        annots.items.push_back(Obj::makeRef(widgetNum));
        putAnnots(pageNum, arrayNum, annots);
    }
    if (!merged)
        field.set("Kids", kids);
    file().put(fieldNum, field);

    // The document's form lists the field and says it holds signatures.
    const Obj rootRef = file().trailer().get("Root");
    Obj root = file().resolve(rootRef);
    const Obj formRef = root.get("AcroForm");
    Obj form = file().resolve(formRef);
    if (!form.isDict())
        form = Obj::makeDict();
    Obj fields = file().resolve(form.get("Fields"));
    if (fields.type != Obj::Array)
        fields = Obj::makeArray();
    fields.items.push_back(Obj::makeRef(fieldNum));
    // An array that is an object of its own is replaced under its number, so the reference in the
    // form stays as it is.
    if (form.get("Fields").type == Obj::Ref)
        file().put(form.get("Fields").num, fields);
    else
        form.set("Fields", fields);
    // Both flag bits are set: signatures exist, and changes are to be appended.
    form.set("SigFlags", Obj::makeInt(3));
    if (formRef.type == Obj::Ref) {
        file().put(formRef.num, form);
    } else {
        root.set("AcroForm", form);
        file().put(rootRef.num, root);
    }

    // The placeholders as poppler wrote them, found in the update only.
    QByteArray bytes = file().bytes();
    const int updateAt = file().original().size();
    const int rangeAt = bytes.indexOf(kByteRangeHolder, updateAt);
    const int rangeEnd = rangeAt < 0 ? -1 : bytes.indexOf(']', rangeAt);
    const QByteArray zeros(2 * kContentsBytes, '0');
    const int contentsAt = bytes.indexOf("<" + zeros + ">", updateAt);
    if (rangeAt < 0 || rangeEnd < 0 || contentsAt < 0) {
        file().restore(undo);
        return fail(QCoreApplication::translate("fixdoc", "签章失败！"));
    }
    // The gap runs from the opening to the closing angle bracket, 16386 bytes. With contentsAt
    // 50000 in a file of 70000 bytes the range is 0 50000 66386 3614.
    const qint64 range[4] = {0, contentsAt, contentsAt + zeros.size() + 2,
                             bytes.size() - (contentsAt + zeros.size() + 2)};
    QByteArray rangeText = "[0 " + QByteArray::number(range[1]) + ' ' + QByteArray::number(range[2]) + ' '
                           + QByteArray::number(range[3]) + ']';
    // Blanks fill the room left by shorter numbers, so nothing after the array moves.
    rangeText = rangeText.leftJustified(rangeEnd + 1 - rangeAt, ' ');
    bytes.replace(rangeAt, rangeText.size(), rangeText);

    QByteArray value;
    QString why;
    for (const Method& m : kMethods) {
        const QByteArray digest = digestOf(m.digest, bytes, range);
        const QByteArray method(m.oid);
        int len = 0;
        auto call = [&](unsigned char* out) {
            return sign(reinterpret_cast<const unsigned char*>(seal.constData()), seal.size(),
                        reinterpret_cast<const unsigned char*>(kSubFilter), int(sizeof kSubFilter) - 1,
                        reinterpret_cast<const unsigned char*>(digest.constData()), digest.size(), method.constData(),
                        method.size(), dateTime.constData(), dateTime.size(), out, &len);
        };
        // The first call asks for the length, the second writes the value. An error or a length
        // beyond the reserved room leaves value empty, and the next method is tried with its own
        // digest.
        int rc = call(nullptr);
        if (rc == 0 && len > 0 && len <= kContentsBytes) {
            value.resize(len);
            rc = call(reinterpret_cast<unsigned char*>(value.data()));
            value.resize(rc == 0 ? len : 0);
        }
        if (!value.isEmpty())
            break;
        if (rc != 0)
            why = componentText(t, rc);
    }
    if (value.isEmpty()) {
        // Back to the document as it was before this signature, its unsaved edits kept.
        file().restore(undo);
        return fail(why.isEmpty() ? QCoreApplication::translate("fixdoc", "签章失败！") : why);
    }
    // The digits after the value are zeros, which derValue cuts off again. Only the gap changes
    // here, so the digest just signed still fits the file.
    const QByteArray hex = value.toHex().leftJustified(zeros.size(), '0');
    bytes.replace(contentsAt + 1, hex.size(), hex);
    // The signed bytes become the file's base: later edits append after them.
    QString err;
    if (!rebase(bytes, &err))
        return fail(err);
    m_unsaved = true;
    return count;
}

// Takes the widgets off their pages and the field out of the list that holds it. The field and
// value objects themselves are not deleted, they just lose these references.
bool PdfEditBackend::removeSignature(int index)
{
    QList<qint64> order;
    const QList<SigField> all = signatureFields();
    for (const SigField& f : all)
        if (order.isEmpty() || order.last() != f.field)
            order << f.field;
    if (index < 0 || index >= order.size())
        return false;
    const qint64 field = order[index];
    for (const SigField& f : all) {
        if (f.field != field || !f.widget || f.page <= 0)
            continue;
        const qint64 pageNum = pageObject(f.page);
        qint64 arrayNum = 0;
        Obj annots = annotsOf(pageNum, &arrayNum);
        auto& items = annots.items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const Obj& o) { return o.type == Obj::Ref && o.num == f.widget; }),
                    items.end());
        putAnnots(pageNum, arrayNum, annots);
    }
    // Out of the form's field list, or out of the parent field that holds it.
    const Obj parent = file().object(field).get("Parent");
    const Obj rootRef = file().trailer().get("Root");
    Obj root = file().resolve(rootRef);
    Obj holder = parent.type == Obj::Ref ? file().object(parent.num) : file().resolve(root.get("AcroForm"));
    const QByteArray key = parent.type == Obj::Ref ? "Kids" : "Fields";
    Obj list = file().resolve(holder.get(key));
    list.items.erase(std::remove_if(list.items.begin(), list.items.end(),
                                    [&](const Obj& o) { return o.type == Obj::Ref && o.num == field; }),
                     list.items.end());
    // The shortened list goes back where it was found: into its own object, the parent field, the
    // form's object, or the document root when the form is written directly in it.
    if (holder.get(key).type == Obj::Ref) {
        file().put(holder.get(key).num, list);
    } else {
        holder.set(key, list);
        if (parent.type == Obj::Ref)
            file().put(parent.num, holder);
        else if (root.get("AcroForm").type == Obj::Ref)
            file().put(root.get("AcroForm").num, holder);
        else {
            root.set("AcroForm", holder);
            file().put(rootRef.num, root);
        }
    }
    return refresh();
}

// Checks in steps: the range has to leave out exactly the value, the digest algorithm named in the
// value has to be supported, and the component has to accept digest and value. A bad index returns
// the default result.
SignatureCheck PdfEditBackend::checkSignature(int index, void* table)
{
    SignatureCheck r;
    QList<SigField> fields;
    for (const SigField& f : signatureFields())
        if (fields.isEmpty() || fields.last().field != f.field)
            fields << f;
    if (index < 0 || index >= fields.size())
        return r;
    const auto* t = static_cast<const SealTable*>(table);
    auto verify = t ? reinterpret_cast<VerifyFn>(t->slot[11]) : nullptr;
    if (!verify) {
        r.status = SignatureCheck::NoComponent;
        return r;
    }
    // Stands for every early return below that sets no other status.
    r.status = SignatureCheck::Invalid;
    const Obj v = file().object(fields[index].value);
    const QByteArray value = derValue(v.get("Contents").bytes);
    // Unsaved edits come after the original bytes, so the signed offsets still point to the same
    // data.
    const QByteArray data = file().bytes();
    const Obj& br = v.get("ByteRange");
    qint64 range[4] = {-1, -1, -1, -1};
    // A missing or malformed array leaves -1 in place, which fails the range test.
    for (int i = 0; br.type == Obj::Array && br.items.size() == 4 && i < 4; ++i)
        range[i] = br.items[size_t(i)].type == Obj::Int ? br.items[size_t(i)].num : -1;
    // The gap has to be exactly this value's /Contents, so that nothing else goes unsigned.
    const bool rangeOk =
        range[0] == 0 && range[1] > 0 && range[2] > range[1] && range[3] >= 0 && range[2] + range[3] <= data.size()
        && data.at(int(range[1])) == '<' && data.at(int(range[2] - 1)) == '>'
        && QByteArray::fromHex(data.mid(int(range[1] + 1), int(range[2] - range[1] - 2))) == v.get("Contents").bytes;
    // digestOf does not check its offsets, so an unfit range has to end here.
    if (!rangeOk || value.isEmpty()) {
        r.message = QCoreApplication::translate("fixdoc", "签名范围无效");
        return r;
    }
    // The value itself says how it was hashed, so signatures made with a digest other than the two
    // used for signing can be checked too.
    const QByteArray digestOid = cmsDigestOid(value);
    const char* md = digestOid == "2.16.840.1.101.3.4.2.1"   ? "SHA256"
                     : digestOid == "1.2.156.10197.1.401"    ? "SM3"
                     : digestOid == "2.16.840.1.101.3.4.2.2" ? "SHA384"
                     : digestOid == "2.16.840.1.101.3.4.2.3" ? "SHA512"
                     : digestOid == "1.3.14.3.2.26"          ? "SHA1"
                                                             : nullptr;
    if (!md) {
        // An unknown algorithm proves nothing about the signature, so it is reported apart from
        // Invalid.
        r.status = SignatureCheck::Unverifiable;
        r.message = QCoreApplication::translate("fixdoc", "不支持的摘要算法：%1").arg(QString::fromLatin1(digestOid));
        return r;
    }
    const QByteArray digest = digestOf(md, data, range);
    const QByteArray dateTime = v.get("M").bytes;
    const int rc = verify(nullptr, 0, reinterpret_cast<const unsigned char*>(kSubFilter), int(sizeof kSubFilter) - 1,
                          reinterpret_cast<const unsigned char*>(digest.constData()), digest.size(), nullptr, 0,
                          dateTime.constData(), dateTime.size(),
                          reinterpret_cast<const unsigned char*>(value.constData()), value.size(), 0);
    if (rc != 0) {
        r.componentCode = rc;
        r.message = componentText(t, rc);
        return r;
    }
    r.status = SignatureCheck::Valid;
    // A signature up to byte 70000 in a file of 75000 is still valid for its part, but later bytes
    // were added that it does not cover.
    r.laterUpdates = range[2] + range[3] < data.size();
    return r;
}

} // namespace fixdoc
