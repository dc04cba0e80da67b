// The C interface over fixdoc::Document.
#include "vdx.h"
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

using fixdoc::Document;

// Lets a C caller drive fixdoc::Document through opaque handles and plain status codes, where 0 is
// success. Bytes are first gathered in the document handle, appended in pieces or set whole, and
// then opened; pages, outline, signatures and rendering are reached after that. Outline nodes and
// signature handles live inside the document handle and go with it, while page handles, pixmaps
// and message strings belong to the caller, who frees them with the matching call. A verification
// leaves its details in the document handle, where a later request for the error message picks
// them up.
struct fz_outline_s {
    QByteArray title;
    int page = 0;
    QPointF pos;
    fz_outline_s* down = nullptr;
    fz_outline_s* next = nullptr;
};

// Holds UTF-8 copies of the texts, so that the char pointers given to the caller outlive the
// signature list they were read from.
struct vdx_sign_s {
    int index = 0;
    QByteArray company;
    QByteArray date;
};

struct vdx_document_s {
    QByteArray data;
    QString name;
    bool opened = false;
    std::unique_ptr<Document> doc;
    // Backs the pointer given out by vdx_document_url_get_content, which therefore lasts until the
    // next such call or until the document closes.
    QByteArray content;
    bool outlineBuilt = false;
    // A deque, since adding at its end leaves existing nodes where they are; the down and next
    // pointers, and handles held by the caller, rely on that.
    std::deque<fz_outline_s> outline;
    fz_outline_s* outlineRoot = nullptr;
    // Keyed by signature index. Map entries do not move when others are inserted, so handles stay
    // valid.
    std::map<int, vdx_sign_s> signs;
    QString lastComponentMessage;
    QString lastChangedFile;
};

struct fz_page_s {
    vdx_document_s* doc = nullptr;
    int page = 0;
};

struct vdx_pixmap_s {
    QImage image;
};

namespace {

enum VerifyError {
    ErrNoDocument = 1,
    ErrNoComponent = 2,
    ErrMissingFile = 3,
    ErrModified = 4,
    ErrSignature = 5,
    ErrNoSignData = 6,
    ErrHash = 7,
    ErrUnverifiable = 8
};

// Two-call protocol: with a null buffer it reports the size needed, otherwise *length must hold
// the buffer's capacity and receives the bytes copied. Empty data counts as failure.
int fillBuffer(const QByteArray& data, long long* length, char* buffer)
{
    if (!length || data.isEmpty())
        return 1;
    if (!buffer) {
        *length = data.size();
        return 0;
    }
    // A short buffer gets a truncated copy and still returns 0: 10 bytes of data with *length 4
    // copies 4 and leaves *length at 4.
    const long long n = qMin<long long>(*length, data.size());
    memcpy(buffer, data.constData(), size_t(n));
    *length = n;
    return 0;
}

// Links siblings through next and the first child through down, adding nodes to the document's
// deque in depth-first order. Recursion stops at depth 64, so items nested deeper are left out.
void buildOutline(vdx_document_s* d, const QList<fixdoc::OutlineItem>& items, fz_outline_s** first, int depth)
{
    fz_outline_s* prev = nullptr;
    for (const fixdoc::OutlineItem& it : items) {
        d->outline.emplace_back();
        fz_outline_s* n = &d->outline.back();
        n->title = it.title.toUtf8();
        n->page = it.page;
        n->pos = it.pos;
        if (prev)
            prev->next = n;
        else
            *first = n;
        prev = n;
        if (depth < 64)
            buildOutline(d, it.children, &n->down, depth + 1);
    }
}

// The document keeps one handle per signature index, valid until it closes.
vdx_sign_s* signHandle(vdx_document_s* doc, const QList<fixdoc::Signature>& signs, int index)
{
    // Creates the entry on first use and reuses it later, so one signature keeps one handle.
    // Fetching it again replaces both strings, which ends the life of text pointers taken from it
    // before.
    vdx_sign_s& s = doc->signs[index];
    s.index = index;
    s.company = signs[index].company.toUtf8();
    s.date = signs[index].dateTime.toUtf8();
    return &s;
}

vdx_pixmap_s* renderPixmap(vdx_document_s* d, int page, float x, float y, float w, float h, float scale, float rotation)
{
    // The finite checks are needed beside the comparisons, because NaN passes both scale <= 0 and
    // w <= 0 as false.
    if (!d || !d->doc || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)
        || !std::isfinite(scale) || scale <= 0 || w <= 0 || h <= 0)
        return nullptr;
    QImage img = d->doc->render(page, scale, std::isfinite(rotation) ? rotation : 0, QRectF(x, y, w, h));
    if (img.isNull())
        return nullptr;
    auto* pm = new vdx_pixmap_s;
    // Fixes the layout at 4 bytes per pixel, which vdx_pixmap_get_depth and readers of the raw
    // rows count on.
    pm->image = img.convertToFormat(QImage::Format_RGB32);
    return pm;
}

} // namespace

extern "C" {

int vdx_document_url_init(vdx_document_s** doc)
{
    if (!doc)
        return 1;
    *doc = new vdx_document_s;
    return 0;
}

int vdx_document_url_append_data(vdx_document_s* doc, const unsigned char* data, long length)
{
    // Once opened, the bytes are frozen, as vdx_document_url_get_content returns them for an
    // unmodified document. Null data is accepted with length 0.
    if (!doc || length < 0 || (!data && length > 0) || doc->opened)
        return 1;
    // Keeps the total within the int sizes QByteArray works with here; the sum is made in 64 bits
    // so that it cannot wrap before the comparison.
    if (doc->data.size() + qint64(length) > 2047LL * 1024 * 1024)
        return 1;
    doc->data.append(reinterpret_cast<const char*>(data), int(length));
    return 0;
}

int vdx_document_url_open(vdx_document_s* doc, const char* fileNameUtf8)
{
    if (!doc)
        return 1;
    doc->name = QString::fromUtf8(fileNameUtf8 ? fileNameUtf8 : "");
    QString err;
    doc->doc = Document::openData(doc->data, doc->name, &err);
    if (!doc->doc)
        return 2;
    // Set on success only: after a failed open, which returns 2, more data can still be appended
    // and the open tried again.
    doc->opened = true;
    return 0;
}

int vdx_document_url_download_finished(vdx_document_s* doc)
{
    return doc && doc->doc ? 0 : 1;
}

// Page handles keep a bare pointer to the document, so they must not be rendered once it is
// closed.
void vdx_close_document(vdx_document_s* doc)
{
    delete doc;
}

long vdx_document_url_get_content(vdx_document_s* doc, unsigned char** data)
{
    if (!doc || !data)
        return 0;
    // An unmodified document gives back its source bytes exactly, without being written anew.
    if (doc->doc && doc->doc->isModified())
        doc->content = doc->doc->content();
    else
        doc->content = doc->data;
    *data = reinterpret_cast<unsigned char*>(doc->content.data());
    return long(doc->content.size());
}

int vdx_count_pages(vdx_document_s* doc)
{
    return doc && doc->doc ? doc->doc->pageCount() : 0;
}

// Pages count from 1. The caller owns the handle and releases it with vdx_drop_page.
fz_page_s* vdx_load_page(vdx_document_s* doc, int innerPage)
{
    if (!doc || !doc->doc || innerPage < 1 || innerPage > doc->doc->pageCount())
        return nullptr;
    auto* p = new fz_page_s;
    p->doc = doc;
    p->page = innerPage;
    return p;
}

void vdx_drop_page(fz_page_s* page)
{
    delete page;
}

int vdx_document_get_page_box(vdx_document_s* doc, int innerPage, int, int box[4])
{
    if (!doc || !doc->doc || !box)
        return 1;
    const QSizeF s = doc->doc->pageSize(innerPage);
    if (!s.isValid())
        return 1;
    box[0] = 0;
    box[1] = 0;
    // The box starts at 0,0, so right and bottom equal the rounded size: a width of 595.3 gives
    // 595, 210.5 gives 211.
    box[2] = int(std::lround(s.width()));
    box[3] = int(std::lround(s.height()));
    return 0;
}

int vdx_page_get_custom_pixmap(fz_page_s* page, float x, float y, float w, float h, float scale, float rotation,
                               vdx_pixmap_s** out)
{
    if (!page || !out)
        return 1;
    *out = renderPixmap(page->doc, page->page, x, y, w, h, scale, rotation);
    return *out ? 0 : 1;
}

vdx_pixmap_s* vdx_print_get_page_pixmap(vdx_document_s* doc, int innerPage, int, float* clip4, int, float, float,
                                        float scalePercent, int, int)
{
    if (!doc || !doc->doc)
        return nullptr;
    const QSizeF s = doc->doc->pageSize(innerPage);
    float x = 0, y = 0, w = float(s.width()), h = float(s.height());
    // A clip without positive width and height is ignored and the whole page is drawn. An invalid
    // page size has a negative side, which renderPixmap turns down.
    if (clip4 && clip4[2] > 0 && clip4[3] > 0) {
        x = clip4[0];
        y = clip4[1];
        w = clip4[2];
        h = clip4[3];
    }
    // The scale comes in percent here: 150 becomes 1.5.
    return renderPixmap(doc, innerPage, x, y, w, h, scalePercent / 100.0f, 0);
}

int vdx_pixmap_get_width(vdx_pixmap_s* pixmap) { return pixmap ? pixmap->image.width() : 0; }
int vdx_pixmap_get_height(vdx_pixmap_s* pixmap) { return pixmap ? pixmap->image.height() : 0; }
int vdx_pixmap_get_depth(vdx_pixmap_s* pixmap) { return pixmap ? 4 : 0; }

unsigned char* vdx_pixmap_get_data(vdx_pixmap_s* pixmap)
{
    // RGB32 rows are 4-byte aligned, so they are packed at 4 bytes per pixel.
    return pixmap ? pixmap->image.bits() : nullptr;
}

void vdx_drop_pixmap(vdx_document_s*, vdx_pixmap_s* pixmap)
{
    delete pixmap;
}

fz_outline_s* vdx_outline_root(vdx_document_s* doc)
{
    if (!doc || !doc->doc)
        return nullptr;
    if (!doc->outlineBuilt) {
        // A flag of its own, because a null root may also mean that the outline is empty; without
        // it such an outline would be asked for on every call.
        doc->outlineBuilt = true;
        buildOutline(doc, doc->doc->outline(), &doc->outlineRoot, 0);
    }
    return doc->outlineRoot;
}

fz_outline_s* vdx_outline_down(fz_outline_s* node) { return node ? node->down : nullptr; }
fz_outline_s* vdx_outline_next(fz_outline_s* node) { return node ? node->next : nullptr; }
const char* vdx_outline_get_title(fz_outline_s* node) { return node ? node->title.constData() : nullptr; }

int vdx_outline_get_pos(vdx_document_s* doc, fz_outline_s* node, int* innerPage, int* x, int* y)
{
    // An item without a positive page number has no target; the outputs are then left untouched.
    if (!doc || !node || node->page <= 0)
        return 1;
    if (innerPage)
        *innerPage = node->page;
    if (x)
        *x = int(std::lround(node->pos.x()));
    if (y)
        *y = int(std::lround(node->pos.y()));
    return 0;
}

long long vdx_pageno_2_pageid(vdx_document_s* doc, int innerPage)
{
    return doc && doc->doc ? doc->doc->pageId(innerPage) : 0;
}

int vdx_pageid_2_pageno(vdx_document_s* doc, long long pageId)
{
    return doc && doc->doc ? doc->doc->pageForId(pageId) : 0;
}

vdx_sign_s* vdx_get_sign(vdx_document_s* doc, int innerPage, int x, int y)
{
    if (!doc || !doc->doc)
        return nullptr;
    const QList<fixdoc::Signature> signs = doc->doc->signatures();
    const QPointF pt(x, y);
    // The last signature drawn is on top.
    for (int i = signs.size() - 1; i >= 0; --i) {
        for (const fixdoc::SignatureStamp& st : signs[i].stamps) {
            if (st.page != innerPage)
                continue;
            // The clip is relative to the stamp's top left corner. With a boundary at 100,50 sized
            // 40 by 40 and a clip 0,0 sized 20 by 40, x from 100 to 120 is hit and a click at
            // 130,60 misses.
            QRectF area = st.boundary;
            if (!st.clip.isEmpty())
                area = area.intersected(st.clip.translated(st.boundary.topLeft()));
            if (area.contains(pt))
                return signHandle(doc, signs, i);
        }
    }
    return nullptr;
}

int vdx_count_signs(vdx_document_s* doc)
{
    return doc && doc->doc ? doc->doc->signatures().size() : 0;
}

vdx_sign_s* vdx_get_sign_by_index(vdx_document_s* doc, int index)
{
    if (!doc || !doc->doc)
        return nullptr;
    const QList<fixdoc::Signature> signs = doc->doc->signatures();
    if (index < 0 || index >= signs.size())
        return nullptr;
    return signHandle(doc, signs, index);
}

const char* vdx_sign_get_company(vdx_document_s* doc, vdx_sign_s* sign)
{
    return doc && sign ? sign->company.constData() : nullptr;
}

const char* vdx_sign_get_dosign_date(vdx_document_s* doc, vdx_sign_s* sign)
{
    return doc && sign ? sign->date.constData() : nullptr;
}

int vdx_verify(vdx_document_s* doc, void* sealFunctionTable, vdx_sign_s* sign, int)
{
    if (!doc || !doc->doc || !sign)
        return ErrNoDocument;
    doc->lastComponentMessage.clear();
    doc->lastChangedFile.clear();
    const fixdoc::SignatureCheck c = doc->doc->checkSignature(sign->index, sealFunctionTable);
    // Kept for vdx_get_error_msg, which gets just a code; the next verification on this document
    // overwrites both details.
    doc->lastComponentMessage = c.message;
    doc->lastChangedFile = c.file;
    switch (c.status) {
    case fixdoc::SignatureCheck::Valid: return 0;
    // One status becomes two codes, so that a protected file that is gone is told apart from one
    // that was changed.
    case fixdoc::SignatureCheck::Modified: return c.fileMissing ? ErrMissingFile : ErrModified;
    case fixdoc::SignatureCheck::Invalid: return ErrSignature;
    case fixdoc::SignatureCheck::Unverifiable: return ErrUnverifiable;
    case fixdoc::SignatureCheck::NoComponent: return ErrNoComponent;
    case fixdoc::SignatureCheck::NoSignature: break;
    }
    return ErrNoDocument;
}

// Returns a malloc'd string to be released with vdx_free, or null when memory runs out. Without a
// document, or without stored details, the general text is used alone.
char* vdx_get_error_msg(vdx_document_s* doc, int code)
{
    QString text;
    switch (code) {
    case 0: text = QCoreApplication::translate("fixdoc", "签名有效"); break;
    case ErrNoDocument: text = QCoreApplication::translate("fixdoc", "签名不存在"); break;
    case ErrNoComponent: text = QCoreApplication::translate("fixdoc", "没有可用的印章组件"); break;
    case ErrMissingFile:
        text = QCoreApplication::translate("fixdoc", "签名保护的文件已缺失");
        if (doc && !doc->lastChangedFile.isEmpty())
            text = QCoreApplication::translate("fixdoc", "%1：%2").arg(text, doc->lastChangedFile);
        break;
    case ErrModified:
        text = QCoreApplication::translate("fixdoc", "文档已被修改");
        if (doc && !doc->lastChangedFile.isEmpty())
            text = QCoreApplication::translate("fixdoc", "%1：%2").arg(text, doc->lastChangedFile);
        break;
    case ErrUnverifiable:
        text = QCoreApplication::translate("fixdoc", "无法验证签名");
        if (doc && !doc->lastComponentMessage.isEmpty())
            text = QCoreApplication::translate("fixdoc", "%1：%2").arg(text, doc->lastComponentMessage);
        break;
    case ErrSignature:
        text = QCoreApplication::translate("fixdoc", "签名值验证失败");
        if (doc && !doc->lastComponentMessage.isEmpty())
            text = QCoreApplication::translate("fixdoc", "%1：%2").arg(text, doc->lastComponentMessage);
        break;
    case ErrNoSignData: text = QCoreApplication::translate("fixdoc", "无法读取签名数据"); break;
    case ErrHash: text = QCoreApplication::translate("fixdoc", "无法计算文件摘要"); break;
    default: text = QCoreApplication::translate("fixdoc", "未知错误（%1）").arg(code); break;
    }
    const QByteArray u = text.toUtf8();
    // One byte more than the text, for the ending zero that QByteArray keeps after its data and
    // that is copied along.
    char* out = static_cast<char*>(malloc(size_t(u.size()) + 1));
    if (out)
        memcpy(out, u.constData(), size_t(u.size()) + 1);
    return out;
}

void vdx_free(void* p)
{
    free(p);
}

int vdx_get_doc_sign_data(vdx_document_s* doc, vdx_sign_s* sign, long long* length, char* buffer)
{
    if (!doc || !doc->doc || !sign)
        return 1;
    return fillBuffer(doc->doc->sealData(sign->index), length, buffer);
}

int vdx_get_doc_sign_value_dat_content(vdx_document_s* doc, vdx_sign_s* sign, long long* length, char* buffer)
{
    if (!doc || !doc->doc || !sign)
        return 1;
    return fillBuffer(doc->doc->signedValue(sign->index), length, buffer);
}

} // extern "C"

// Takes the whole content at once, sharing the QByteArray's buffer instead of copying it as an
// append would. It is refused once bytes are present, so it cannot be mixed with earlier appends.
int vdx_document_url_set_bytes(vdx_document_s* doc, const QByteArray& data)
{
    if (!doc || doc->opened || !doc->data.isEmpty())
        return 1;
    doc->data = data;
    return 0;
}
