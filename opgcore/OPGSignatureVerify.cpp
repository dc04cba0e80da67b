// Verifying a package signature and reading its signature value (a DER SES_Signature).

#include "OPGASN.h"
#include "OPGSignSeal.h"
#include "OPGSignature.h"
#include "SignatureInfo.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"

#include <cstdlib>
#include <initializer_list>

namespace {
const char* const Missing = "签章不存在！";
const char* const Tampered = "验证失败，文件被篡改！";
const char* const Broken = "签名数据被破坏！";
const char* const NoPlugin = "没有找到签章插件！";

// The DER identifier of a SEQUENCE: tag number 16 plus the constructed bit 0x20. The other two are
// primitive, so they equal their tag numbers.
const unsigned char Sequence = 0x30;
const unsigned char OctetString = 4;
const unsigned char IA5String = 22;

// One level down: the child's index, counted from 0, and the identifier it must carry.
struct Step
{
    long index;
    unsigned char tag;
};

// A parsed value that is always released, whatever path the reader takes.
class Tree
{
public:
    // An empty value leaves no root, and walk() then finds nothing.
    explicit Tree(const QByteArray& value)
        : root(value.isEmpty() ? nullptr
                               : OPGASNAddByData(nullptr, reinterpret_cast<const unsigned char*>(value.constData()),
                                                 long(value.size())))
    {
        OPGASNUpdate(root);
    }
    // Blocks returned by walk() belong to the tree and must not be used once it is gone.
    ~Tree() { OPGASNDeleteBlock(root); }
    // A copy would release the same blocks twice.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Walks child indexes from the root, each block carrying its identifier.
    OPGASNBlock* walk(std::initializer_list<Step> path) const
    {
        if (!root || root->tag != Sequence)
            return nullptr;
        OPGASNBlock* b = root;
        // For {{0, Sequence}, {4, IA5String}} this goes to the root's first child, then to that
        // child's fifth. A missing child or a different identifier ends the walk with null.
        for (const Step& s : path) {
            b = OPGASNGetChild(b, s.index);
            if (!b || b->tag != s.tag)
                return nullptr;
        }
        return b;
    }

private:
    OPGASNBlock* root;
};

// Copies the bytes, so the result outlives the tree. A missing block and an empty one look the
// same to the caller.
QByteArray contentOf(const OPGASNBlock* b)
{
    if (!b || !b->content || b->contentLength == 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(b->content), int(b->contentLength));
}

// A dropped entry counts as having no data. The entity is not released here; a caller that opened
// it must do so.
QByteArray currentBytes(ZipFileEntity* e)
{
    if (!e || e->isDropped())
        return QByteArray();
    return e->getFileData(false);
}
}

SignatureInfo* OPGSignature::record(int index) const
{
    if (index < 0 || index >= m_signatures.size())
        return nullptr;
    return m_signatures.at(index);
}

QByteArray OPGSignature::getSignData(int index)
{
    SignatureInfo* r = record(index);
    return r ? currentBytes(r->valueEntity) : QByteArray();
}

bool OPGSignature::getSealData(QByteArray const& value, QByteArray& seal)
{
    const Tree tree(value);
    OPGASNBlock* b = tree.walk({{0, Sequence}, {1, Sequence}});
    if (!b)
        return false;
    const long length = OPGASNGetBlockLength(b);
    // A block inside the value cannot be longer than the value itself, so an impossible length is
    // refused before memory is taken for it.
    if (length <= 0 || length > value.size())
        return false;
    QByteArray out(int(length), '\0');
    if (!OPGASNBuildData(b, reinterpret_cast<unsigned char*>(out.data()), length))
        return false;
    // Assigned only once the whole block has been rebuilt; on failure the caller's array is
    // untouched.
    seal = out;
    return true;
}

QByteArray OPGSignature::getSealData(int index)
{
    QByteArray seal;
    if (!getSealData(getSignData(index), seal))
        return QByteArray();
    return seal;
}

bool OPGSignature::getPropertyInfo(QByteArray const& value, QByteArray& info)
{
    const Tree tree(value);
    const QByteArray text = contentOf(tree.walk({{0, Sequence}, {4, IA5String}}));
    // Empty text counts as failure, and info then keeps its old content.
    if (text.isEmpty())
        return false;
    info = text;
    return true;
}

QByteArray OPGSignature::getSignPixmap(int index)
{
    SignatureInfo* r = record(index);
    if (!r)
        return QByteArray();
    const Tree tree(currentBytes(r->valueEntity));
    // The first two steps reach the same block that getSealData extracts; the last two go on to
    // its first child and that one's fourth.
    OPGASNBlock* picture = tree.walk({{0, Sequence}, {1, Sequence}, {0, Sequence}, {3, Sequence}});
    if (!picture)
        return QByteArray();
    const OPGASNBlock* kind = OPGASNGetChild(picture, 0);
    const OPGASNBlock* image = OPGASNGetChild(picture, 1);
    // Both children must have the expected type, but only the second is returned; the text of the
    // first is not looked at.
    if (!kind || kind->tag != IA5String || !image || image->tag != OctetString)
        return QByteArray();
    return contentOf(image);
}

// Checks the referenced entries first, then has the component verify the signature over the
// description that lists them. Both are needed: the digests tie the files to the description, and
// the signature ties the description to the seal.
QString OPGSignature::veritySign(void* sealFunctions, int index)
{
    SignatureInfo* r = record(index);
    if (!r)
        return QString::fromUtf8(Missing);
    // Without the component nothing can be said about the signature; its status stays.
    if (!sealFunctions)
        return QString::fromUtf8(NoPlugin);
    // Cleared up front, so every return before the last one leaves the signature marked as not
    // verified.
    r->verifyStatus = false;

    for (auto it = r->references.constBegin(); it != r->references.constEnd(); ++it) {
        ZipFileEntity* e = zip ? zip->readZipFile(it.key()) : nullptr;
        if (!e)
            return QString::fromUtf8(Tampered);
        // Taken before the entity is released, and tested afterwards so that no path skips the
        // release.
        const QByteArray data = currentBytes(e);
        zip->realseEntity(e);
        if (data.isEmpty())
            return QString::fromUtf8(Tampered);
        QByteArray hash;
        const QString text = digest(sealFunctions, data, r->checkMethod, hash);
        if (!text.isEmpty())
            return text;
        // addReference stored the digest as Base64 text, so the fresh one is encoded the same way
        // before comparing.
        if (hash.toBase64() != it.value().toString().toLatin1())
            return QString::fromUtf8(Tampered);
    }
    // Without references the loop above passes with nothing checked, which must not count as
    // success.
    if (r->references.isEmpty())
        return QString::fromUtf8(Broken);

    const QByteArray value = currentBytes(r->valueEntity);
    // The counterpart of the description addSignature digested; it has to give the same digest for
    // the signature to hold.
    const QByteArray description = currentBytes(r->xmlEntity);
    QByteArray hash;
    const QString text = digest(sealFunctions, description, r->checkMethod, hash);
    if (!text.isEmpty())
        return text;
    QByteArray seal, property;
    if (!getSealData(value, seal) || !getPropertyInfo(value, property))
        return QString::fromUtf8(Broken);
    const int rc = OPGSeal::verify(sealFunctions, seal, property, hash, r->signatureMethod.toUtf8(),
                                   r->signatureDateTime.toUtf8(), value);
    // errorMessage never returns empty text for a non-zero code, so an empty result from here on
    // means success.
    if (rc != 0)
        return errorMessage(rc, sealFunctions);
    r->verifyStatus = true;
    return QString();
}
