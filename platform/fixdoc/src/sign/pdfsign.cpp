// PDF signatures: a signature field whose widgets show the seal, and a detached CMS value
// over every byte of the file but the value itself (/ByteRange), made and checked by the
// seal component through its function table. Each signature is an update of its own.
#include "sign/crypto.h"
#include "sign/der.h"
#include "pdf/pdfedit.h"

#include <fvbase/der.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>

namespace fixdoc {

using pdf::get;
using pdf::has;
using pdf::rectArray;
using pdf::rectOf;

namespace {

// Makes, lists, checks and removes seal signatures in a PDF. signatureFields walks the form and
// gives an entry per widget, with those of one field side by side; the other methods collapse them
// to number the signatures. addSignature builds the objects with placeholders, writes the file,
// fills in the byte range, has the component sign the digest and puts the value into the reserved
// gap without moving a byte. checkSignature goes the other way: it proves that the range leaves
// out only the value, digests the rest and asks the component.
struct SealTable {
    // The slots are untyped and cast where they are used: 0 gives the provider, 5 the time text,
    // 10 signs, 11 verifies and 13 explains an error code. The function types below must match the
    // component's own, as the compiler cannot check the casts.
    void* slot[15];
};
using TextFn = int (*)(char*, int*);
using ProviderFn = int (*)(char*, int*, char*, int*, char*, int*, char*, int*);
using SignFn = int (*)(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, const char*,
                       int, const char*, int, unsigned char*, int*);
using VerifyFn = int (*)(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, const char*,
                         int, const char*, int, const unsigned char*, int, int);
using ErrMsgFn = int (*)(int, char*, int*);

// Written as the value's SubFilter and also handed to the component when signing and when
// verifying, without its terminating null. Both calls must pass the same bytes.
const char kSubFilter[] = "adbe.pkcs7.detached";
// Room for the CMS value: certificate, attributes and signature fit well within it.
const int kContentsBytes = 8192;
// The start of the ByteRange array as it appears in the written file, by which addSignature finds
// it again. Ten digits per number leave room for real offsets up to 9999999999. The closing
// bracket is searched for separately.
const char kByteRangeHolder[] = "[0 1111111111 2222222222 3333333333";
const double kPtToPx = 96.0 / 72.0;

// Signature methods offered in turn; the component signs with the one its seal's key has.
struct Method {
    const char* oid;
    const char* digest;
};
const Method kMethods[] = {{"1.2.156.10197.1.501", "SM3"}, {"1.2.840.10045.4.3.2", "SHA256"}};

// Asks twice: with a null buffer for the length, then with a buffer of that size for the text. A
// missing function, an error or a length outside 1 to 65536 gives an empty string, so callers must
// cope with having no message.
QString componentText(const SealTable* t, int code)
{
    auto fn = reinterpret_cast<ErrMsgFn>(t->slot[13]);
    int len = 0;
    if (!fn || fn(code, nullptr, &len) != 0 || len <= 0 || len > 65536)
        return QString();
    QByteArray buf(len, '\0');
    if (fn(code, buf.data(), &len) != 0)
        return QString();
    return QString::fromUtf8(buf.left(len));
}

// The same two calls as in componentText, with a limit of 4096 bytes. The second call may shorten
// the length, hence the cut to len.
QByteArray textOut(TextFn fn)
{
    int len = 0;
    if (!fn || fn(nullptr, &len) != 0 || len <= 0 || len > 4096)
        return QByteArray();
    QByteArray buf(len, '\0');
    return fn(buf.data(), &len) == 0 ? buf.left(len) : QByteArray();
}

// The component hands out four texts in one call, so buffers for company, version and extension
// are needed although only the name is returned.
QByteArray providerName(const SealTable* t)
{
    auto fn = reinterpret_cast<ProviderFn>(t->slot[0]);
    int n = 0, c = 0, v = 0, e = 0;
    if (!fn || fn(nullptr, &n, nullptr, &c, nullptr, &v, nullptr, &e) != 0 || n <= 0 || n > 4096)
        return QByteArray();
    QByteArray name(n, '\0'), company(c, '\0'), version(v, '\0'), ext(e, '\0');
    return fn(name.data(), &n, company.data(), &c, version.data(), &v, ext.data(), &e) == 0 ? name.left(n)
                                                                                            : QByteArray();
}

// The digest `name` of the two runs of `data` that `range` gives (offset, length, offset, length).
QByteArray digestOf(const char* name, const QByteArray& data, const qint64 range[4])
{
    // The offsets are not checked here. addSignature takes them from the bytes it has just
    // searched, and checkSignature calls this only after covers has accepted the range.
    return crypto::digest(name, {crypto::Piece{data.constData() + range[0], size_t(range[1])},
                                 crypto::Piece{data.constData() + range[2], size_t(range[3])}});
}

// The DER value at the start of `contents` without the zeros that pad it.
QByteArray derValue(const QByteArray& contents)
{
    // The length in the element's header tells where the value ends: for 30 03 02 01 05 00 00 it
    // is two header bytes plus three of content, so the last two zeros go. Trailing zeros cannot
    // simply be trimmed, since a value may itself end in a zero byte.
    fvbase::der::Node n;
    if (!fvbase::der::readElement(reinterpret_cast<const unsigned char*>(contents.constData()), contents.size(), n,
                                  fvbase::der::Lengths::AnyDefinite))
        return QByteArray();
    return contents.left(n.totalLen());
}

// The digest algorithm a CMS SignedData names first; empty when it does not read.
QByteArray cmsDigestOid(const QByteArray& cms)
{
    namespace der = fvbase::der;
    const auto lengths = der::Lengths::AnyDefinite;
    der::Node root, wrapped, algs, alg, oid;
    QVector<der::Node> top, inner, sd, set, a;
    // Goes down through the content type and its wrapped content to SignedData, whose second child
    // is the set of digest algorithms. The first child of the set's first entry is the OID. Every
    // level is checked before it is indexed, so a malformed value ends in an empty result.
    if (!der::readWhole(cms, root, lengths) || !der::children(root, top, lengths) || top.size() != 2
        || !der::children(top[1], inner, lengths) || inner.size() != 1 || !der::children(inner[0], sd, lengths)
        || sd.size() < 4 || !der::children(sd[1], set, lengths) || set.isEmpty() || !der::children(set[0], a, lengths)
        || a.isEmpty())
        return QByteArray();
    QByteArray text;
    return der::toOidText(a[0], text) ? text : QByteArray();
}

// The seal's picture as an RGB image XObject with its alpha as a soft mask; the image's number.
int imageObjects(pdf::File* file, const QImage& picture)
{
    // The colours must not be premultiplied, because the soft mask applies the alpha when the
    // image is drawn. Half-transparent red is stored as 255, 0, 0 with mask 128; premultiplied it
    // would be about 128, 0, 0 and be weakened a second time.
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray rgb, alpha;
    rgb.reserve(img.width() * img.height() * 3);
    alpha.reserve(img.width() * img.height());
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            rgb.append(char(qRed(line[x]))).append(char(qGreen(line[x]))).append(char(qBlue(line[x])));
            alpha.append(char(qAlpha(line[x])));
        }
    }
    auto image = [&](const char* space) {
        Object o = pdf::dict(file->xref());
        o.dictSet("Type", pdf::nameObject("XObject"));
        o.dictSet("Subtype", pdf::nameObject("Image"));
        o.dictSet("Width", Object(img.width()));
        o.dictSet("Height", Object(img.height()));
        o.dictSet("ColorSpace", pdf::nameObject(space));
        o.dictSet("BitsPerComponent", Object(8));
        o.dictSet("Filter", pdf::nameObject("FlateDecode"));
        return o;
    };
    // The mask is added first because the main image refers to it by object number.
    const int mask = file->add(file->stream(image("DeviceGray"), alpha));
    Object main = image("DeviceRGB");
    main.dictSet("SMask", Object(Ref{mask, 0}));
    return file->add(file->stream(std::move(main), rgb));
}

// A stand-in picture for a seal whose own picture the engine cannot see: a red ring.
QImage ringPicture()
{
    QImage img(240, 240, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 0, 0), 12));
    // The 12 pixel pen reaches 6 pixels beyond the circle, whose edge lies 8 pixels inside the
    // image, so 2 pixels stay free and the ring is not cut off.
    p.drawEllipse(QRectF(8, 8, 224, 224));
    return img;
}

} // namespace

// The result follows the order of the form's field list, and the entries of one field are
// adjacent. Callers compare neighbours to count signatures, so this order has to be kept.
QList<PdfEditBackend::SigField> PdfEditBackend::signatureFields() const
{
    QList<SigField> r;
    const Object root = file().resolve(get(file().trailer(), "Root"));
    const Object form = file().resolve(get(root, "AcroForm"));
    std::function<void(const Object&, int, const QByteArray&)> walk = [&](const Object& fields, int depth,
                                                                          const QByteArray& ft) {
        // Ends the walk when a damaged form has Kids that lead back to an ancestor.
        if (depth > 16)
            return;
        const Object list = file().resolve(fields);
        for (int i = 0; list.isArray() && i < list.arrayGetLength(); ++i) {
            // Fields are identified by object number from here on, so an entry that is not a
            // reference is passed over.
            const int num = pdf::refNum(list.arrayGetNF(i));
            if (!num)
                continue;
            const Object f = file().object(num);
            // The field type is inherited: a field without FT of its own takes the one of the
            // nearest ancestor that has it.
            const QByteArray type = has(f, "FT") ? pdf::name(get(f, "FT")) : ft;
            const Object kids = file().resolve(get(f, "Kids"));
            const int kidCount = kids.isArray() ? kids.arrayGetLength() : 0;
            bool kidFields = false;
            for (int k = 0; k < kidCount; ++k) {
                const int kid = pdf::refNum(kids.arrayGetNF(k));
                // Kids holds either child fields or the field's widgets. A kid with a name of its
                // own (T) is a field, one without is only a widget.
                kidFields = kidFields || (kid && has(file().object(kid), "T"));
            }
            if (kidFields) {
                walk(get(f, "Kids"), depth + 1, type);
                continue;
            }
            // A signature field without a value is still unsigned. The value has to be a
            // reference, because its object number is what the entry stores.
            if (type != "Sig" || !get(f, "V").isRef())
                continue;
            QList<int> widgets;
            // A field with a single widget is often merged with it into one object, so the field's
            // number is then the widget's too.
            if (pdf::name(get(f, "Subtype")) == "Widget")
                widgets << num;
            for (int k = 0; k < kidCount; ++k)
                if (const int kid = pdf::refNum(kids.arrayGetNF(k)))
                    widgets << kid;
            // A field without widgets still yields one entry, with widget 0 and page 0, so an
            // invisible signature is listed and can be checked.
            for (int w = 0; w < qMax(1, widgets.size()); ++w) {
                SigField s;
                s.field = num;
                s.value = pdf::refNum(get(f, "V"));
                s.widget = widgets.value(w);
                const int pageRef = s.widget ? pdf::refNum(get(file().object(s.widget), "P")) : 0;
                s.page = pageRef ? pageOf(pageRef) : 0;
                // The widget's P entry is optional. Without a usable one, the pages' annotation
                // lists are searched for the widget until a page turns up.
                for (int p = 1; s.widget && s.page <= 0 && p <= m_view->pageCount(); ++p) {
                    int arrayNum = 0;
                    const Object annots = annotsOf(pageObject(p), &arrayNum);
                    for (int a = 0; a < annots.arrayGetLength(); ++a)
                        if (pdf::refersTo(annots.arrayGetNF(a), s.widget))
                            s.page = p;
                }
                r << s;
            }
        }
    };
    walk(get(form, "Fields"), 0, QByteArray());
    return r;
}

// Looks for an XObject named Seal in the widget's normal appearance, the name addSignature gives
// the picture. A signature that shows its picture under another name does not count as a seal.
bool PdfEditBackend::showsSeal(int widget)
{
    if (!widget)
        return false;
    const Object ap = file().resolve(get(file().resolve(get(file().object(widget), "AP")), "N"));
    return has(file().resolve(get(file().resolve(get(ap, "Resources")), "XObject")), "Seal");
}

QList<Signature> PdfEditBackend::signatures()
{
    QList<Signature> r;
    // No listed field has number 0, so the first entry starts a new signature and r.last() below
    // has something to refer to.
    qint64 lastField = 0;
    for (const SigField& f : signatureFields()) {
        if (f.field != lastField) {
            const Object field = file().object(f.field);
            const Object v = file().object(f.value);
            Signature s;
            s.id = pdf::text(get(field, "T"));
            // A field whose widget shows a seal picture is a seal; the others are signature fields.
            s.type = showsSeal(f.widget) ? QStringLiteral("Seal") : QStringLiteral("Sign");
            s.providerName = pdf::text(get(get(get(v, "Prop_Build"), "App"), "Name"));
            s.dateTime = pdf::text(get(v, "M"));
            s.signatureMethod = QString::fromLatin1(pdf::name(get(v, "SubFilter")));
            r << s;
            lastField = f.field;
        }
        // Further widgets of the same field only add stamps to the signature already listed. A
        // widget whose page was not found adds none.
        if (f.widget && f.page > 0) {
            SignatureStamp st;
            st.id = f.widget;
            st.page = f.page;
            st.boundary = toPage(f.page).mapRect(rectOf(get(file().object(f.widget), "Rect")));
            r.last().stamps << st;
        }
    }
    return r;
}

QByteArray PdfEditBackend::signedValue(int index)
{
    QList<int> values;
    // The widgets of one field carry the same value number, so they collapse to one index here.
    for (const SigField& f : signatureFields())
        if (values.isEmpty() || values.last() != f.value)
            values << f.value;
    if (index < 0 || index >= values.size())
        return QByteArray();
    return derValue(pdf::bytes(get(file().object(values[index]), "Contents")));
}

QImage PdfEditBackend::sealImage(int index)
{
    QList<SigField> fields;
    // The field's first widget stands for the signature: addSignature lets the widgets share one
    // image object.
    for (const SigField& f : signatureFields())
        if (fields.isEmpty() || fields.last().field != f.field)
            fields << f;
    if (index < 0 || index >= fields.size())
        return QImage();
    const Object widget = file().object(fields[index].widget);
    const Object ap = file().resolve(get(file().resolve(get(widget, "AP")), "N"));
    const Object xobjects = file().resolve(get(file().resolve(get(ap, "Resources")), "XObject"));
    const Object& imageRef = get(xobjects, "Seal");
    const Object image = file().resolve(imageRef);
    const Object& maskRef = get(image, "SMask");
    QByteArray rgb, alpha;
    const int w = int(pdf::number(get(image, "Width"))), h = int(pdf::number(get(image, "Height")));
    // Reads only what imageObjects writes, three bytes per pixel with 8 bits each; anything
    // shorter or different gives a null image. The limit of 8192 per side keeps w * h * 3 at
    // 201326592 or less, within an int.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || pdf::number(get(image, "BitsPerComponent")) != 8
        || !file().streamData(imageRef, qint64(w) * h * 3, &rgb) || rgb.size() < w * h * 3)
        return QImage();
    // A missing or short mask makes the picture opaque instead of failing.
    const bool hasAlpha = file().streamData(maskRef, qint64(w) * h, &alpha) && alpha.size() >= w * h;
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Counts pixels row by row: with w = 10, the pixel x = 3, y = 2 is number 23, so its
            // colour starts at byte 69 of rgb and its alpha is byte 23.
            const int i = y * w + x;
            line[x] = qRgba(uchar(rgb[3 * i]), uchar(rgb[3 * i + 1]), uchar(rgb[3 * i + 2]),
                            hasAlpha ? uchar(alpha[i]) : 255);
        }
    }
    return img;
}

// Returns the index of the new signature, or -1 with the reason in error. The stamps are in page
// coordinates and share one field, one value and one picture.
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
    // The stamps are checked before any object is added, so a bad page or an empty boundary leaves
    // the document untouched.
    for (const SignatureStamp& st : stamps)
        if (!pageObject(st.page) || st.boundary.isEmpty())
            return fail(QCoreApplication::translate("fixdoc", "签章页码无效"));
    const QByteArray dateTime = textOut(reinterpret_cast<TextFn>(t->slot[5]));
    const QByteArray provider = providerName(t);
    // Only the look depends on this picture; the component gets the seal's own bytes. Empty data
    // or a format QImage cannot read gives the ring.
    QImage picture = QImage::fromData(derFindPicture(seal));
    if (picture.isNull())
        picture = ringPicture();
    // Taken before the first object is added, so that a failed signing can drop everything added
    // since.
    const pdf::File::Snapshot undo = file().snapshot();
    const QList<SigField> before = signatureFields();
    int count = 0;
    // Counts fields, not widgets, by counting the places where the field changes: entries of
    // fields 7, 7, 9 give 2.
    for (int i = 0; i < before.size(); ++i)
        count += i == 0 || before[i].field != before[i - 1].field;

    // The value: its digest covers the file around /Contents, filled in once the bytes are known.
    XRef* xref = file().xref();
    Object v = pdf::dict(xref);
    v.dictSet("Type", pdf::nameObject("Sig"));
    v.dictSet("Filter", pdf::nameObject("Adobe.PPKLite"));
    v.dictSet("SubFilter", pdf::nameObject(kSubFilter));
    v.dictSet("M",
              pdf::string("D:" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()));
    if (!provider.isEmpty()) {
        Object app = pdf::dict(xref);
        app.dictSet("Name", pdf::textString(QString::fromUtf8(provider)));
        Object build = pdf::dict(xref);
        build.dictSet("App", std::move(app));
        v.dictSet("Prop_Build", std::move(build));
    }
    Object holder(new Array(xref));
    // 1111111111 fits an int, while the two larger numbers exceed INT_MAX and need the 64-bit
    // object. The digits have to come out as in kByteRangeHolder, or the search below fails.
    for (long long n : {0LL, 1111111111LL, 2222222222LL, 3333333333LL})
        holder.arrayAdd(n <= INT_MAX ? Object(int(n)) : Object(n));
    v.dictSet("ByteRange", std::move(holder));
    // A hexadecimal string, which poppler writes in the clear: the digest covers the file's
    // bytes as written.
    v.dictSet("Contents", Object(objHexString, new GooString(std::string(kContentsBytes, '\0'))));
    const int valueNum = file().add(std::move(v));

    const int imageNum = imageObjects(&file(), picture);
    Object field = pdf::dict(xref);
    field.dictSet("FT", pdf::nameObject("Sig"));
    field.dictSet("T", pdf::textString(QStringLiteral("Signature%1").arg(count + 1)));
    field.dictSet("V", Object(Ref{valueNum, 0}));
    Object kids(new Array(xref));
    // One stamp: the field is its widget too, the form readers check most widely.
    const bool merged = stamps.size() == 1;
    // Reserves the field's number with a null object, since the widgets refer to their parent
    // before the field is complete. The put after the loop fills it in.
    const int fieldNum = file().add(Object(objNull));
    for (const SignatureStamp& st : stamps) {
        // toPage leads from PDF user space to page coordinates, so its inverse places the stamp in
        // the file; signatures() maps the rectangle back.
        const QTransform toUser = toPage(st.page).inverted();
        const QRectF rect = toUser.mapRect(st.boundary);
        // The picture fills the boundary, drawn through the clip when the stamp has one.
        Object form = pdf::dict(xref);
        form.dictSet("Type", pdf::nameObject("XObject"));
        form.dictSet("Subtype", pdf::nameObject("Form"));
        // The same rectangle serves as BBox and as the widget's Rect, so a viewer neither scales
        // nor moves the appearance, and the drawing operators below can use the page's user space
        // directly.
        form.dictSet("BBox", rectArray(xref, rect));
        Object xobjects = pdf::dict(xref);
        xobjects.dictSet("Seal", Object(Ref{imageNum, 0}));
        Object res = pdf::dict(xref);
        res.dictSet("XObject", std::move(xobjects));
        form.dictSet("Resources", std::move(res));
        QByteArray ops = "q\n";
        if (!st.clip.isEmpty()) {
            // The clip is relative to the boundary's corner and is moved there before mapping. It
            // has to precede the cm operator, which changes the coordinates for what follows.
            const QRectF c = toUser.mapRect(st.clip.translated(st.boundary.topLeft()));
            ops += pdf::number(c.x()) + ' ' + pdf::number(c.y()) + ' ' + pdf::number(c.width()) + ' '
                   + pdf::number(c.height()) + " re W n\n";
        }
        // An image fills the unit square, which the matrix stretches over the rectangle: "120 0 0
        // 120 50 600 cm" puts it at x 50 to 170 and y 600 to 720.
        ops += pdf::number(rect.width()) + " 0 0 " + pdf::number(rect.height()) + ' ' + pdf::number(rect.x()) + ' '
               + pdf::number(rect.y()) + " cm /Seal Do\nQ\n";
        Object apDict = pdf::dict(xref);
        apDict.dictSet("N", Object(Ref{file().add(file().stream(std::move(form), ops)), 0}));
        const int pageNum = pageObject(st.page);
        Object widget = pdf::dict(xref);
        widget.dictSet("Type", pdf::nameObject("Annot"));
        widget.dictSet("Subtype", pdf::nameObject("Widget"));
        widget.dictSet("Rect", rectArray(xref, rect));
        widget.dictSet("F", Object(4 | 128)); // printed, locked
        widget.dictSet("P", file().ref(pageNum));
        widget.dictSet("AP", std::move(apDict));
        int widgetNum = fieldNum;
        if (merged) {
            const Dict* f = field.getDict();
            // Copies FT, T and V into the widget, which then becomes the field and takes its
            // reserved number. getValNF keeps V a reference; the resolving getter would put the
            // whole value in its place.
            for (int i = 0; i < f->getLength(); ++i)
                widget.dictSet(f->getKey(i), f->getValNF(i).copy());
            field = std::move(widget);
        } else {
            widget.dictSet("Parent", Object(Ref{fieldNum, 0}));
            widgetNum = file().add(std::move(widget));
            kids.arrayAdd(Object(Ref{widgetNum, 0}));
        }
        int arrayNum = 0;
        // Read afresh for each stamp and written back at once, so two stamps on one page both end
        // up in its list.
        Object annots = annotsOf(pageNum, &arrayNum);
        annots.arrayAdd(Object(Ref{widgetNum, 0}));
        putAnnots(pageNum, arrayNum, std::move(annots));
    }
    if (!merged)
        field.dictSet("Kids", std::move(kids));
    file().put(fieldNum, std::move(field));

    // The document's form lists the field and says it holds signatures.
    const int rootNum = pdf::refNum(get(file().trailer(), "Root"));
    Object root = file().object(rootNum);
    // The form and its field list may each be an object of their own or sit inside their holder. A
    // nonzero number says to write back to that object; zero means to store the change in the
    // holder and write that instead.
    const int formNum = pdf::refNum(get(root, "AcroForm"));
    Object form = file().resolve(get(root, "AcroForm"));
    if (!form.isDict())
        form = pdf::dict(xref);
    const int fieldsNum = pdf::refNum(get(form, "Fields"));
    Object fields = file().resolve(get(form, "Fields"));
    if (!fields.isArray())
        fields = Object(new Array(xref));
    fields.arrayAdd(Object(Ref{fieldNum, 0}));
    if (fieldsNum)
        file().put(fieldsNum, std::move(fields));
    else
        form.dictSet("Fields", std::move(fields));
    // Bit 1 says that signatures exist, bit 2 that the file should only be saved by appending, as
    // rewriting it would break them.
    form.dictSet("SigFlags", Object(3));
    if (formNum) {
        file().put(formNum, std::move(form));
    } else if (root.isDict()) {
        root.dictSet("AcroForm", std::move(form));
        file().put(rootNum, std::move(root));
    }

    // The placeholders as poppler wrote them, found in the update only.
    QByteArray bytes = file().bytes();
    const int updateAt = file().original().size();
    const int rangeAt = bytes.indexOf(kByteRangeHolder, updateAt);
    const int rangeEnd = rangeAt < 0 ? -1 : bytes.indexOf(']', rangeAt);
    // Each byte is written as two hexadecimal digits, so the 8192 reserved bytes appear as 16384
    // zeros.
    const QByteArray zeros(2 * kContentsBytes, '0');
    const int contentsAt = bytes.indexOf("<" + zeros + ">", updateAt);
    if (rangeAt < 0 || rangeEnd < 0 || contentsAt < 0) {
        file().restore(undo);
        return fail(QCoreApplication::translate("fixdoc", "签章失败！"));
    }
    // The gap includes the angle brackets. With "<" at offset 100 it is 16384 + 2 bytes long, so
    // the second run starts at 16486; in a file of 16536 bytes that run has length 50.
    const qint64 range[4] = {0, contentsAt, contentsAt + zeros.size() + 2,
                             bytes.size() - (contentsAt + zeros.size() + 2)};
    QByteArray rangeText = "[0 " + QByteArray::number(range[1]) + ' ' + QByteArray::number(range[2]) + ' '
                           + QByteArray::number(range[3]) + ']';
    // Padding with spaces to the placeholder's length keeps the offsets just computed true: "[0
    // 100 16486 50]" has 16 characters and is filled up to 36. Spaces between dictionary entries
    // mean nothing to a reader.
    rangeText = rangeText.leftJustified(rangeEnd + 1 - rangeAt, ' ');
    // Must happen before the digest is taken, because the ByteRange itself lies in the signed
    // bytes.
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
        // The first call, without a buffer, only asks for the length. A value larger than the
        // reserved room is not fetched, as it could not be written without moving bytes already
        // covered by the digest.
        int rc = call(nullptr);
        if (rc == 0 && len > 0 && len <= kContentsBytes) {
            value.resize(len);
            rc = call(reinterpret_cast<unsigned char*>(value.data()));
            // The second call may report a shorter length than the first. On an error the value
            // becomes empty, which sends the loop on to the next method.
            value.resize(rc == 0 ? len : 0);
        }
        if (!value.isEmpty())
            break;
        // Keeps the message of the last method that failed, for the case that none succeeds.
        if (rc != 0)
            why = componentText(t, rc);
    }
    if (value.isEmpty()) {
        // Back to the document as it was before this signature, its unsaved edits kept.
        file().restore(undo);
        return fail(why.isEmpty() ? QCoreApplication::translate("fixdoc", "签章失败！") : why);
    }
    // Fills the gap exactly: a value of 2000 bytes gives 4000 digits and 12384 zeros. Neither the
    // file's length nor the digested bytes change, and derValue drops the padding when the value
    // is read.
    const QByteArray hex = value.toHex().leftJustified(zeros.size(), '0');
    bytes.replace(contentsAt + 1, hex.size(), hex);
    // The signed bytes become the file's base: later edits append after them.
    QString err;
    if (!rebase(bytes, &err))
        return fail(err);
    // The signed bytes exist only in memory so far, so the document has to count as unsaved.
    m_unsaved = true;
    // The field was appended to the end of the form's list, so the number of earlier signatures is
    // its index.
    return count;
}

bool PdfEditBackend::removeSignature(int index)
{
    QList<int> order;
    const QList<SigField> all = signatureFields();
    for (const SigField& f : all)
        if (order.isEmpty() || order.last() != f.field)
            order << f.field;
    if (index < 0 || index >= order.size())
        return false;
    const int field = order[index];
    // Takes the widgets off their pages first, while the entries collected above still tell where
    // they lie. Entries without a known page are skipped.
    for (const SigField& f : all)
        if (f.field == field && f.widget && f.page > 0)
            dropFromAnnots(pageObject(f.page), [&](const Object& o) { return pdf::refersTo(o, f.widget); });
    // Out of the form's field list, or out of the parent field that holds it.
    const int parent = pdf::refNum(get(file().object(field), "Parent"));
    const int rootNum = pdf::refNum(get(file().trailer(), "Root"));
    Object root = file().object(rootNum);
    const int formNum = pdf::refNum(get(root, "AcroForm"));
    Object holder = parent ? file().object(parent) : file().resolve(get(root, "AcroForm"));
    const char* key = parent ? "Kids" : "Fields";
    const int listNum = pdf::refNum(get(holder, key));
    Object list = file().resolve(get(holder, key));
    // Goes backwards because remove shifts the later entries down, and a forward loop would skip
    // one after each removal.
    for (int i = list.isArray() ? list.arrayGetLength() - 1 : -1; i >= 0; --i)
        if (pdf::refersTo(list.arrayGetNF(i), field))
            list.getArray()->remove(i);
    // As in addSignature, the list is written back where it lives: as its own object, or else
    // inside the parent field, the form, or a form held directly by the root.
    if (listNum) {
        file().put(listNum, std::move(list));
    } else if (pdf::dictOf(holder) && list.isArray()) {
        pdf::set(&holder, key, std::move(list));
        if (parent)
            file().put(parent, std::move(holder));
        else if (formNum)
            file().put(formNum, std::move(holder));
        else if (root.isDict()) {
            root.dictSet("AcroForm", std::move(holder));
            file().put(rootNum, std::move(root));
        }
    }
    return refresh();
}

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
    // From here on the result is Invalid unless something sets it otherwise, so the early returns
    // below only add their message.
    r.status = SignatureCheck::Invalid;
    const Object v = file().object(fields[index].value);
    const QByteArray contents = pdf::bytes(get(v, "Contents"));
    const QByteArray value = derValue(contents);
    const Object& br = get(v, "ByteRange");
    // The -1 values stay when ByteRange is missing, has another length or holds something other
    // than integers, and covers then rejects the range.
    qint64 range[4] = {-1, -1, -1, -1};
    for (int i = 0; br.isArray() && br.arrayGetLength() == 4 && i < 4; ++i)
        range[i] = br.arrayGetNF(i).isIntOrInt64() ? br.arrayGetNF(i).getIntOrInt64() : -1;
    // The gap has to be exactly this value's /Contents, so that nothing else goes unsigned.
    const auto covers = [&](const QByteArray& data) {
        // The limits are checked before any byte is read. For the range 0, 100, 16486, 50 the byte
        // at 100 must be "<" and the one at 16485 ">", and the 16384 digits between them must
        // decode to the Contents of this value, padding included.
        return range[0] == 0 && range[1] > 0 && range[2] > range[1] && range[3] >= 0
               && range[2] + range[3] <= data.size() && data.at(int(range[1])) == '<'
               && data.at(int(range[2] - 1)) == '>'
               && QByteArray::fromHex(data.mid(int(range[1] + 1), int(range[2] - range[1] - 2))) == contents;
    };
    // The file as saved is what was signed: edits not saved yet are no later update. A signature
    // made since the last save lies in the bytes as they stand now.
    QByteArray data = file().original();
    if (!covers(data))
        data = file().bytes();
    const bool rangeOk = covers(data);
    // An empty value means that Contents does not start with a readable DER element, so there is
    // nothing to hand to the component.
    if (!rangeOk || value.isEmpty()) {
        r.message = QCoreApplication::translate("fixdoc", "签名范围无效");
        return r;
    }
    // The digest algorithm comes from the CMS value itself, since SubFilter names only the
    // container format.
    const QByteArray digestOid = cmsDigestOid(value);
    const char* md = digestOid == "2.16.840.1.101.3.4.2.1"   ? "SHA256"
                     : digestOid == "1.2.156.10197.1.401"    ? "SM3"
                     : digestOid == "2.16.840.1.101.3.4.2.2" ? "SHA384"
                     : digestOid == "2.16.840.1.101.3.4.2.3" ? "SHA512"
                     : digestOid == "1.3.14.3.2.26"          ? "SHA1"
                                                             : nullptr;
    // An unknown algorithm says nothing about whether the file was altered, hence Unverifiable and
    // not Invalid.
    if (!md) {
        r.status = SignatureCheck::Unverifiable;
        r.message = QCoreApplication::translate("fixdoc", "不支持的摘要算法：%1").arg(QString::fromLatin1(digestOid));
        return r;
    }
    const QByteArray digest = digestOf(md, data, range);
    const QByteArray dateTime = pdf::bytes(get(v, "M"));
    // Seal and method are passed empty, since addSignature stores neither as an entry of its own
    // in the file. The component judges the value against the digest, the SubFilter and the time
    // text from M.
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
    // Bytes after the signed range were appended later: with a range ending at 16536, a file of
    // 20000 bytes sets the flag. The signature stays valid for the part it covers.
    r.laterUpdates = range[2] + range[3] < data.size();
    return r;
}

} // namespace fixdoc
