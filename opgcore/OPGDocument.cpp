/*
 * Presents a tree of nested packages and documents as one run of pages numbered from 1. Loading
 * walks the tree depth first and records for each document its first page in the run and the
 * number its first page displays, adding a blank page where a section's parity needs one.
 * Rendering, page sizes and footers turn a run page into a document and an inner page through that
 * record, then ask the engine. OPGDocument is the public face, while OPGDocumentPrivate holds the
 * package root, the page mapping, the page cache and the lazily built outline. Open comes before
 * page access, reset rebuilds everything derived from the tree, and close drops the tree itself.
 */
#include "OPGDocument.h"
#include "ZipManager.h"
#include "CatalogueComponent.h"
#include "ContentComponent.h"
#include "OFDComponent.h"
#include "OPGComponent.h"
#include "OPGDocumentPrivate.h"
#include "OPGSignManager.h"
#include "OPGSignature.h"
#include "OPGProperty.h"
#include "SectionComponent.h"
#include "vdx.h"
#include "fixdoc/fixdocument.h"

#include <fvbase/filestamp.h>

#include <QFileInfo>
#include <memory>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <climits>

namespace {
// Indexed by the group number that getProperty, setProperty and delProperty receive, so the order
// is part of their contract, and a new entry also needs the upper bound in groupName raised.
const char* const GroupNames[] = {"Original", "Environment", "Behaviour", "Subject"};

QString groupName(int group)
{
    // An unknown group gives a null string, which the property methods treat as "do nothing".
    if (group < 0 || group > 3)
        return QString();
    return QLatin1String(GroupNames[group]);
}

// Start numbers come from the package file; keep sums of them inside int.
int clampInt(qint64 v)
{
    // The caller has to widen to qint64 before adding, as an int sum would overflow before it got
    // here.
    return int(qBound<qint64>(INT_MIN, v, INT_MAX));
}

QString afterLastSlash(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; "a/b/c.ofd" gives
    // "c.ofd".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Each package's signature list has no parent object: moved one by one.
void moveSignatures(OPGComponent* package, QThread* thread)
{
    if (!package)
        return;
    if (OPGSignature* list = package->signature())
        list->moveToThread(thread);
    // Only packages are descended into, so nested packages at any depth have their lists moved
    // too.
    for (AbstractComponent* child : package->childrenComponent()) {
        if (child && child->type() == AbstractComponent::OPG)
            moveSignatures(static_cast<OPGComponent*>(child), thread);
    }
}
}

// ---- OPGOutlineItem -------------------------------------------------------

OPGDocument::OPGOutlineItem::~OPGOutlineItem()
{
    // Each child's destructor does the same, so deleting the outline root frees the whole tree and
    // any item pointers handed out with it.
    qDeleteAll(children);
    children.clear();
}

// ---- OPGDocumentPrivate ---------------------------------------------------

OPGDocumentPrivate::OPGDocumentPrivate(OPGDocument* o)
    : owner(o), root(new OPGComponent(nullptr)), signManager(nullptr), outlineRoot(nullptr), contentRoot(nullptr),
      modified(false), pageCount(0), stamp(new fvbase::FileStamp)
{
    createSignManager();
}

OPGDocumentPrivate::~OPGDocumentPrivate()
{
    // OPGDocument's destructor has already closed by then; the second call finds null pointers and
    // empty containers and changes nothing.
    close();
}

void OPGDocumentPrivate::createSignManager()
{
    signManager = new OPGSignManager(this, root);
}

// Runs after loadComponent in both open and reset, so the page mapping exists before the
// signatures are read.
void OPGDocumentPrivate::loadSignManager()
{
    if (signManager)
        signManager->loadSign();
}

void OPGDocumentPrivate::releaseSignManager()
{
    delete signManager;
    signManager = nullptr;
}

// The cache owns its handles: a pointer returned by getPageData is dead after this call and must
// not be kept across a reset or close.
void OPGDocumentPrivate::dropPageCache()
{
    for (fz_page_s* page : qAsConst(pageCache))
        vdx_drop_page(page);
    pageCache.clear();
}

void OPGDocumentPrivate::clearMapping()
{
    documents.clear();
    componentOfDocument.clear();
    pageMap.clear();
}

void OPGDocumentPrivate::close()
{
    // The manager was built on the root package, so it goes before the package does.
    releaseSignManager();
    delete outlineRoot;
    outlineRoot = nullptr;
    dropPageCache();
    // Emptied before the tree is deleted: each dying component still signals componentDestroy,
    // which then finds no match and returns instead of renumbering pages one document at a time.
    clearMapping();
    OPGComponent* doomed = root;
    // Cleared before the delete, so code called back during destruction gets null rather than a
    // half-destroyed package.
    root = nullptr;
    delete doomed;
    // Nothing derived from the closed tree stays reachable.
    pageCount = 0;
    if (contentRoot) {
        contentRoot->deleteLater();
        contentRoot = nullptr;
    }
}

// Recomputes all that is derived from the component tree while keeping the tree itself. Outline
// items, page handles and the sign manager obtained earlier are invalid afterwards.
void OPGDocumentPrivate::reset()
{
    releaseSignManager();
    createSignManager();
    delete outlineRoot;
    outlineRoot = nullptr;
    dropPageCache();
    if (contentRoot) {
        // Nodes may still be on the caller's stack.
        contentRoot->deleteLater();
        contentRoot = nullptr;
    }
    // loadComponent adds to the count and appends to the mapping, so both have to start from
    // nothing or the old pages would be counted again.
    pageCount = 0;
    clearMapping();
    loadComponent(root, nullptr);
    loadSignManager();
}

OPGComponent* OPGDocumentPrivate::getOPGComponent() const
{
    return root;
}

// Page is 1-based, and so is inner. With a 3-page document at page 1, a blank page 4 and a 2-page
// document at page 5, page 6 gives the second document with inner 2. Page 4 belongs to no document
// and gives null, leaving inner untouched.
vdx_document_s* OPGDocumentPrivate::getFileDocByPageNo(int page, int& inner)
{
    for (vdx_document_s* doc : qAsConst(documents)) {
        // Held in 64 bits so that first + count cannot overflow int.
        const qint64 first = pageMap.value(doc, qMakePair(0, 0)).first;
        const qint64 count = vdx_count_pages(doc);
        if (page >= first && page <= first + count - 1) {
            inner = int(page - first + 1);
            return doc;
        }
    }
    return nullptr;
}

AbstractComponent* OPGDocumentPrivate::getComponentByPageNo(int page)
{
    int inner = 0;
    vdx_document_s* doc = getFileDocByPageNo(page, inner);
    return doc ? componentOfDocument.value(doc, nullptr) : nullptr;
}

vdx_document_s* OPGDocumentPrivate::getVdxDoc(AbstractComponent* component)
{
    if (!component)
        return nullptr;
    // The map is keyed by document, so finding one by component is a linear scan.
    for (auto it = componentOfDocument.constBegin(); it != componentOfDocument.constEnd(); ++it) {
        if (it.value() == component)
            return it.key();
    }
    return nullptr;
}

int OPGDocumentPrivate::innerPageNoToPageNo(vdx_document_s* doc, int inner)
{
    auto it = pageMap.constFind(doc);
    if (it == pageMap.constEnd())
        return clampInt(qint64(inner) - 1);
    // Both numbers start at 1, hence the minus one: inner page 2 of a document whose first page is
    // 5 is page 6.
    return clampInt(qint64(it.value().first) + inner - 1);
}

fz_page_s* OPGDocumentPrivate::getPageData(int page)
{
    if (page < 1 || page > pageCount)
        return nullptr;
    int inner = 0;
    vdx_document_s* doc = getFileDocByPageNo(page, inner);
    if (!doc)
        return nullptr;
    // Handles are cached by run page, not inner page, so componentDestroy has to shift the keys
    // when earlier pages vanish.
    auto cached = pageCache.constFind(page);
    if (cached != pageCache.constEnd())
        return cached.value();
    fz_page_s* handle = vdx_load_page(doc, inner);
    if (!handle)
        return nullptr;
    // Stored before the signal, so a slot that asks for the same page gets this handle instead of
    // loading it again. pageLoaded is therefore emitted on a real load, not on a cache hit.
    pageCache.insert(page, handle);
    emit owner->pageLoaded(page);
    return handle;
}

// Gives the number displayed on a document's first page. Previous is the number that would simply
// continue from the document before, and a StartIndex of -1 means to continue. Blank reports
// whether an empty page has to be inserted first.
int OPGDocumentPrivate::calComponentStartIndex(AbstractComponent* section, int previous, bool& blank)
{
    if (!section)
        return previous;
    blank = false;
    const int kind = section->getAttritute(QStringLiteral("SectionType")).toInt();
    const int start = section->getAttritute(QStringLiteral("StartIndex")).toInt();
    int wanted = -1;
    if (kind == SectionComponent::Odd)
        wanted = 1;
    else if (kind == SectionComponent::Even)
        wanted = 0;
    // No parity is demanded, so the number is used as it stands and no blank page is needed.
    if (wanted < 0)
        return start == -1 ? previous : start;
    const int value = start == -1 ? previous : start;
    if ((value & 1) == wanted)
        return value;
    // Only continued numbering gets a filler. With previous 4 and an odd section the result is 5
    // and the blank page takes the place of 4; an explicit start of 4 becomes 5 with no page
    // added.
    if (start == -1)
        blank = true;
    return clampInt(qint64(value) + 1);
}

void OPGDocumentPrivate::loadComponent(AbstractComponent* component, ContentComponent* parentNode)
{
    if (!component)
        return;
    const int kind = component->type();
    if (kind == AbstractComponent::OFD || kind == AbstractComponent::PDF) {
        OFDComponent* file = static_cast<OFDComponent*>(component);
        // The node is added before the document is checked, so a file that cannot be opened still
        // shows in the content tree, only without pages.
        if (parentNode)
            parentNode->addComponent(new ContentComponent(owner, parentNode, component));
        vdx_document_s* doc = file->getDoc();
        // A component whose document could not be kept open has no pages to map.
        if (!doc)
            return;
        // Continues from the last mapped document in displayed numbers, not run pages: a 3-page
        // document that starts at 10 makes the next one continue at 13.
        int previous = 1;
        if (!documents.isEmpty()) {
            vdx_document_s* last = documents.last();
            previous = clampInt(qint64(pageMap.value(last).second) + vdx_count_pages(last));
        }
        documents.append(doc);
        componentOfDocument.insert(doc, component);
        bool blank = false;
        // Leaves the displayed start and the run position independent; the pair stored below holds
        // both, run page first.
        const int start = calComponentStartIndex(component->getSection(), previous, blank);
        // The filler is counted but belongs to no document. After three pages it becomes page 4,
        // and the new document is mapped from page 5.
        if (blank)
            ++pageCount;
        pageMap.insert(doc, qMakePair(pageCount + 1, start));
        pageCount = clampInt(qint64(pageCount) + vdx_count_pages(doc));
        // Components outlive a reset and come through here again, so the old connection is removed
        // first; otherwise the slot would run once for each load.
        QObject::disconnect(component, &QObject::destroyed, owner, &OPGDocument::componentDestroy);
        QObject::connect(component, &QObject::destroyed, owner, &OPGDocument::componentDestroy);
        return;
    }
    if (kind != AbstractComponent::OPG)
        return;
    ContentComponent* node = new ContentComponent(owner, parentNode, component);
    if (parentNode)
        parentNode->addComponent(node);
    else
        contentRoot = node;
    // Children are visited in list order, depth first, and that order decides the page sequence.
    const QList<AbstractComponent*> children = static_cast<OPGComponent*>(component)->childrenComponent();
    for (AbstractComponent* child : children)
        loadComponent(child, node);
}

// Takes a dying component's document out of the mapping and removes its pages from the cache and
// the count.
void OPGDocumentPrivate::componentDestroy(QObject* component)
{
    // The object is being destroyed: its address serves only as a key.
    vdx_document_s* doc = nullptr;
    for (auto it = componentOfDocument.constBegin(); it != componentOfDocument.constEnd(); ++it) {
        if (static_cast<QObject*>(it.value()) == component) {
            doc = it.key();
            break;
        }
    }
    // True for a component that never got a document, and for all of them during close, when the
    // mapping is already empty.
    if (!doc)
        return;
    documents.removeAll(doc);
    componentOfDocument.remove(doc);
    const int first = pageMap.value(doc).first;
    pageMap.remove(doc);
    // The removed range runs up to the page before the next mapped document, or to the end if
    // there is none. A blank page between the two thus goes with the removed one.
    int last = pageCount;
    for (auto it = pageMap.constBegin(); it != pageMap.constEnd(); ++it) {
        if (it.value().first > first && it.value().first - 1 < last)
            last = it.value().first - 1;
    }
    // A page handle holds no engine state, so it can go after its document closed; the pages
    // after the removed ones move up, and so do their handles.
    const int removed = last >= first ? last - first + 1 : 0;
    QMap<int, fz_page_s*> kept;
    // A new map is built because keys cannot be changed in place. If pages 1 to 3 go, removed is 3
    // and the handle of page 5 moves to key 2; handles inside the range are dropped.
    for (auto it = pageCache.constBegin(); it != pageCache.constEnd(); ++it) {
        if (it.key() < first)
            kept.insert(it.key(), it.value());
        else if (it.key() > last)
            kept.insert(it.key() - removed, it.value());
        else
            vdx_drop_page(it.value());
    }
    pageCache = kept;
    pageCount -= removed;
}

// Format names match without regard to case, and an unknown or empty one falls back to plain
// digits. For 12, "cardinal-text" gives 第12页 and "ordinal-text" gives 第十二页.
QString OPGDocumentPrivate::pageNumber(int number, QString format)
{
    if (format.compare(QLatin1String("upper-roman"), Qt::CaseInsensitive) == 0)
        return intToRoman(number).toUpper();
    if (format.compare(QLatin1String("lower-roman"), Qt::CaseInsensitive) == 0)
        return intToRoman(number).toLower();
    if (format.compare(QLatin1String("decimal"), Qt::CaseInsensitive) == 0)
        return QString::number(number);
    if (format.compare(QLatin1String("ordinal"), Qt::CaseInsensitive) == 0)
        return intToOrdinal(number);
    if (format.compare(QLatin1String("cardinal-text"), Qt::CaseInsensitive) == 0)
        return QCoreApplication::translate("QObject", "第%1页").arg(number);
    if (format.compare(QLatin1String("ordinal-text"), Qt::CaseInsensitive) == 0)
        return QCoreApplication::translate("QObject", "第%1页").arg(intToOrdinal(number));
    return QString::number(number);
}

QString OPGDocumentPrivate::intToRoman(int number)
{
    static const char* const thousands[] = {"", "M", "MM", "MMM", "MMMM", "MMMMM", "MMMMMM",
                                            "MMMMMMM", "MMMMMMMM", "MMMMMMMMM"};
    static const char* const hundreds[] = {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
    static const char* const tens[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
    static const char* const ones[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    // Outside the tables the number is shown as it is.
    if (number < 0 || number > 9999)
        return QString::number(number);
    // One table per decimal digit: 1994 becomes M, CM, XC and IV, so MCMXCIV. Zero digits add
    // nothing.
    return QLatin1String(thousands[number / 1000]) + QLatin1String(hundreds[number / 100 % 10])
           + QLatin1String(tens[number / 10 % 10]) + QLatin1String(ones[number % 10]);
}

QString OPGDocumentPrivate::intToOrdinal(int number)
{
    static const char* const digitWords[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    static const char* const unitWords[] = {"万", "千", "百", "十", ""};
    if (number < 0 || number > 99999)
        return QString::number(number);
    // Most significant digit first, in step with unitWords, so index 3 is the tens and index 4 has
    // no unit word.
    const int digits[] = {number / 10000, number / 1000 % 10, number / 100 % 10, number / 10 % 10, number % 10};
    QString text;
    bool started = false;
    bool zeroPending = false;
    for (int i = 0; i < 5; ++i) {
        const int digit = digits[i];
        if (digit == 0) {
            // One 零 stands for any run of zeros inside the number, none at its end.
            if (started)
                zeroPending = true;
            continue;
        }
        // The held-back zero is written only once another digit follows: 10005 gives 一万零五, while
        // 1500 ends without one.
        if (zeroPending)
            text += QString::fromUtf8("零");
        zeroPending = false;
        // 十五, not 一十五, when the tens lead; 一百一十 inside a longer number.
        if (!(i == 3 && digit == 1 && !started))
            text += QString::fromUtf8(digitWords[digit]);
        text += QString::fromUtf8(unitWords[i]);
        started = true;
    }
    return text;
}

void OPGDocumentPrivate::loadOutline(AbstractComponent* component, OPGDocument::OPGOutlineItem* parent)
{
    if (!component)
        return;
    const int kind = component->type();
    if (kind == AbstractComponent::OFD || kind == AbstractComponent::PDF) {
        loadCatalogue(component, static_cast<OFDComponent*>(component)->getDoc(), parent);
        return;
    }
    if (kind != AbstractComponent::OPG)
        return;
    OPGDocument::OPGOutlineItem* under = parent;
    // The root package gets no entry of its own. A nested package does unless its catalogue leaves
    // out the name, in which case its children hang directly under the parent.
    if (component->parentComponent()) {
        if (OPGDocument::OPGOutlineItem* entry = loadCatalogue(component, nullptr, parent))
            under = entry;
    }
    const QList<AbstractComponent*> children = static_cast<OPGComponent*>(component)->childrenComponent();
    for (AbstractComponent* child : children)
        loadOutline(child, under);
}

OPGDocument::OPGOutlineItem* OPGDocumentPrivate::loadCatalogue(AbstractComponent* component, vdx_document_s* doc,
                                                                OPGDocument::OPGOutlineItem* parent)
{
    if (!component || !parent)
        return nullptr;
    // Defaults for a component without a catalogue: its name is shown, with two levels of its own
    // outline.
    bool includeName = true;
    bool includeOutline = true;
    int depth = 2;
    if (CatalogueComponent* catalogue = qobject_cast<CatalogueComponent*>(component->getCatalogue())) {
        includeName = catalogue->getAttritute(QStringLiteral("IncludeFileName")).toBool();
        includeOutline = catalogue->getAttritute(QStringLiteral("IncludeFileOutline")).toBool();
        depth = catalogue->getAttritute(QStringLiteral("FileOutlineDepth")).toInt();
    }
    // The document's own outline entries then go straight under the parent, and null tells the
    // caller that no file entry was made.
    if (!includeName) {
        if (includeOutline && doc && depth >= 1)
            loadDocOutline(nullptr, doc, parent, depth);
        return nullptr;
    }
    auto* entry = new OPGDocument::OPGOutlineItem;
    entry->fileEntry = true;
    entry->parent = parent;
    // A nested package has no document and so no page, marked by 0; a document's entry points to
    // its first page.
    entry->page = doc ? innerPageNoToPageNo(doc, 1) : 0;
    entry->x = -1;
    entry->y = -1;
    entry->title = afterLastSlash(component->getAttritute(QStringLiteral("Title")).toString());
    entry->fileName = afterLastSlash(component->getAttritute(QStringLiteral("FileLoc")).toString());
    parent->children.append(entry);
    if (includeOutline && doc && depth >= 1)
        loadDocOutline(nullptr, doc, entry, depth);
    return entry;
}

// A null node starts at the document's top level, otherwise at the node's children. Depth counts
// the levels still allowed: with 2, top entries and their children are added, and the next call
// returns at once.
void OPGDocumentPrivate::loadDocOutline(fz_outline_s* node, vdx_document_s* doc, OPGDocument::OPGOutlineItem* parent,
                                        int depth)
{
    if (!doc || !parent || depth < 1)
        return;
    for (fz_outline_s* n = node ? vdx_outline_down(node) : vdx_outline_root(doc); n; n = vdx_outline_next(n)) {
        auto* item = new OPGDocument::OPGOutlineItem;
        if (const char* title = vdx_outline_get_title(n))
            item->title = QString::fromUtf8(title);
        int page = 0;
        int x = 0;
        int y = 0;
        // Zero means the engine resolved a target. Its page is an inner one and is translated, so
        // that outline items and file entries use the same run numbering.
        if (vdx_outline_get_pos(doc, n, &page, &x, &y) == 0) {
            item->x = x;
            item->y = y;
            item->page = innerPageNoToPageNo(doc, page);
        }
        item->parent = parent;
        parent->children.append(item);
        loadDocOutline(n, doc, item, depth - 1);
    }
}

// Page units are the engine's page-box units, 96 per inch: page sizes, the view and the
// stored millimetres all go through these two.
float OPGDocumentPrivate::mmConvertToPx(float mm)
{
    // One inch is 25.4 mm, so a width of 210 mm comes to about 793.7 units.
    return mm * 96.0f / 25.4f;
}

float OPGDocumentPrivate::pxConvertToMM(float px)
{
    return px * 25.4f / 96.0f;
}

// ---- OPGDocument ----------------------------------------------------------

OPGDocument::OPGDocument(QObject* parent) : QObject(parent), d(new OPGDocumentPrivate(this))
{
}

OPGDocument::~OPGDocument()
{
    // Closed while this object is whole, so that the components' destroyed signals
    // still find a working document.
    d->close();
    OPGDocumentPrivate* doomed = d;
    d = nullptr;
    delete doomed;
}

OPGDocumentPrivate* OPGDocument::d_func() const
{
    return d;
}

bool OPGDocument::open(QString path)
{
    d->openError.clear();
    OPGComponent* root = d->getOPGComponent();
    // openFile answers true for failure. A closed document has no root package, so opening it
    // again also ends here, with the general message.
    if (!root || root->openFile(path)) {
        const QString why = root ? root->refusal() : QString();
        d->openError = why.isEmpty() ? QCoreApplication::translate("OPGDocument", "文件包的描述文件无效") : why;
        return false;
    }
    d->loadComponent(root, nullptr);
    d->loadSignManager();
    d->filePath = path;
    *d->stamp = fvbase::FileStamp::of(path);
    return true;
}

QString OPGDocument::errorString() const { return d->openError; }

// Qt moves an object's children along with it, but these parts are separate trees and each needs
// its own move. As Qt requires, call it from the thread the objects live in now.
void OPGDocument::moveToThreadWhole(QThread* thread)
{
    moveSignatures(d->root, thread);
    if (d->root)
        d->root->moveToThread(thread);
    if (d->contentRoot)
        d->contentRoot->moveToThread(thread);
    moveToThread(thread);
}

QStringList OPGDocument::unsafeEntryNames() const
{
    OPGComponent* root = d->getOPGComponent();
    return root && root->zipManager() ? root->zipManager()->unsafeEntryNames() : QStringList();
}

QStringList OPGDocument::unreadComponents() const
{
    OPGComponent* root = d->getOPGComponent();
    return root ? root->unreadComponents() : QStringList();
}

bool OPGDocument::createEmptyFile(QString path)
{
    OPGComponent* root = d->getOPGComponent();
    if (!root)
        return false;
    if (d->contentRoot)
        d->contentRoot->deleteLater();
    // The tree consists of the root node alone; no documents are loaded, so the page count is left
    // as it is.
    d->contentRoot = new ContentComponent(this, nullptr, root);
    d->filePath = path;
    return root->createFile(path);
}

bool OPGDocument::save(QString path)
{
    d->saveError.clear();
    OPGComponent* root = d->getOPGComponent();
    if (!root || !root->save(path)) {
        d->saveError = root ? root->errorString() : QString();
        return false;
    }
    if (!path.isEmpty())
        d->filePath = path; // later saves go there
    *d->stamp = fvbase::FileStamp::of(d->filePath);
    d->modified = false;
    emit docModifyed(false);
    return true;
}

bool OPGDocument::changedOnDisk() const { return d->stamp->changedOnDisk(); }

QString OPGDocument::saveError() const
{
    return d->saveError;
}

bool OPGDocument::close()
{
    d->close();
    return true;
}

void OPGDocument::reset()
{
    d->reset();
}

bool OPGDocument::isDocModifyed() const
{
    return d->modified;
}

void OPGDocument::changeDocStatus(bool modified)
{
    // Signals only on a real change, unlike setProperty and delProperty, which emit on each edit.
    if (d->modified == modified)
        return;
    d->modified = modified;
    emit docModifyed(modified);
}

int OPGDocument::pageCount() const
{
    return d->pageCount;
}

bool OPGDocument::isSectionPage(int page)
{
    int inner = 0;
    // True for the blank pages inserted before odd or even sections, and also for any number
    // outside the document.
    return page < 1 || page > d->pageCount || !d->getFileDocByPageNo(page, inner);
}

QSizeF OPGDocument::getPageSize(int page)
{
    int inner = 0;
    vdx_document_s* doc = d->getFileDocByPageNo(page, inner);
    // The page has to load before its box is asked for; a failure at either step gives the size
    // (-1, -1).
    if (doc && d->getPageData(page)) {
        int box[4] = {0, 0, 0, 0};
        if (vdx_document_get_page_box(doc, inner, 0, box) == 0)
            return QSizeF(box[2] - box[0], box[3] - box[1]);
    }
    return QSizeF(-1, -1);
}

namespace {
// Takes ownership of the pixmap: the bytes are copied out first, then it is dropped whether or not
// there was anything to copy.
QByteArray takePixmap(vdx_document_s* doc, vdx_pixmap_s* pixmap)
{
    QByteArray bytes;
    // Multiplied in 64 bits and checked against INT_MAX, because the byte array is built with an
    // int length. A 100 by 50 pixmap of depth 4 gives 20000 bytes.
    const qint64 size = qint64(vdx_pixmap_get_width(pixmap)) * vdx_pixmap_get_height(pixmap)
                        * vdx_pixmap_get_depth(pixmap);
    const unsigned char* data = vdx_pixmap_get_data(pixmap);
    if (data && size > 0 && size <= INT_MAX)
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    vdx_drop_pixmap(doc, pixmap);
    return bytes;
}
}

QByteArray OPGDocument::getPixmap(int page, QRectF rect, float scale, float second)
{
    int inner = 0;
    vdx_document_s* doc = d->getFileDocByPageNo(page, inner);
    fz_page_s* handle = doc ? d->getPageData(page) : nullptr;
    if (!handle)
        return QByteArray();
    vdx_pixmap_s* pixmap = nullptr;
    if (vdx_page_get_custom_pixmap(handle, float(rect.x()), float(rect.y()), float(rect.width()),
                                   float(rect.height()), scale, second, &pixmap) != 0
        || !pixmap)
        return QByteArray();
    return takePixmap(doc, pixmap);
}

QByteArray OPGDocument::printPage(int page, QRectF rect, float scale, float second, int value)
{
    int inner = 0;
    vdx_document_s* doc = d->getFileDocByPageNo(page, inner);
    // The handle itself is not used; the call only makes sure that the page loads, since the
    // engine prints by document and inner page.
    if (!doc || !d->getPageData(page))
        return QByteArray();
    float clip[4] = {float(rect.x()), float(rect.y()), float(rect.width()), float(rect.height())};
    // The scale is handed over as a percentage, so 1.0 becomes 100, and second loses its fraction.
    vdx_pixmap_s* pixmap = vdx_print_get_page_pixmap(doc, inner, int(second), clip, 263, float(value),
                                                     float(value), scale * 100, 0, 0);
    if (!pixmap)
        return QByteArray();
    return takePixmap(doc, pixmap);
}

QString OPGDocument::getPageFooter(int page)
{
    int inner = 0;
    vdx_document_s* doc = d->getFileDocByPageNo(page, inner);
    AbstractComponent* component = doc ? d->componentOfDocument.value(doc, nullptr) : nullptr;
    if (!component)
        return QString();
    SectionComponent* section = qobject_cast<SectionComponent*>(component->getSection());
    if (!section)
        return QString();
    const QString format = section->getAttritute(QStringLiteral("DisplayFormat")).toString();
    // Uses the displayed start number, not the run page: a document that starts at 5 shows 6 on
    // its second page, even if that is page 20 of the run.
    const int number = clampInt(qint64(d->pageMap.value(doc).second) + inner - 1);
    return d->pageNumber(number, format);
}

QStringList OPGDocument::unprintableDocuments() const
{
    QStringList titles;
    for (vdx_document_s* doc : qAsConst(d->documents)) {
        AbstractComponent* component = d->componentOfDocument.value(doc, nullptr);
        unsigned char* data = nullptr;
        const long length = vdx_document_url_get_content(doc, &data);
        if (!component || length <= 0 || !data || length > INT_MAX)
            continue;
        const QString fileLoc = component->getAttritute(QStringLiteral("FileLoc")).toString();
        // The engine keeps the bytes only until its next call: copied before they are read.
        const QByteArray bytes(reinterpret_cast<const char*>(data), int(length));
        const std::unique_ptr<fixdoc::Document> opened =
            fixdoc::Document::openData(bytes, QFileInfo(fileLoc).fileName());
        // Only a document that opens and denies printing is listed; one that cannot be opened is
        // passed over.
        if (!opened || opened->permissions().printable)
            continue;
        const QString title = component->getAttritute(QStringLiteral("Title")).toString();
        titles << (title.isEmpty() ? QFileInfo(fileLoc).completeBaseName() : title);
    }
    return titles;
}

ContentComponent* OPGDocument::getComponentRoot() const
{
    return d->contentRoot;
}

OPGDocument::OPGOutlineItem* OPGDocument::getOutlineRoot()
{
    // Built on first use and kept until reset or close, so it should first be asked for after
    // open, when the page mapping it reads is complete. The document owns the tree.
    if (!d->outlineRoot) {
        d->outlineRoot = new OPGOutlineItem;
        d->loadOutline(d->getOPGComponent(), d->outlineRoot);
    }
    return d->outlineRoot;
}

OPGSignManager* OPGDocument::signManager() const
{
    return d->signManager;
}

QMap<QString, QString> OPGDocument::getProperty(int group)
{
    const QString name = groupName(group);
    OPGComponent* root = d->getOPGComponent();
    if (name.isEmpty() || !root)
        return QMap<QString, QString>();
    OPGProperty* property = root->getOPGProperty(name, false);
    return property ? property->getProperty() : QMap<QString, QString>();
}

void OPGDocument::setProperty(int group, QString name, QString value)
{
    const QString type = groupName(group);
    OPGComponent* root = d->getOPGComponent();
    if (type.isEmpty() || !root)
        return;
    // Creates the group when it is absent, whereas reading and deleting pass false so that they
    // never add an empty one.
    OPGProperty* property = root->getOPGProperty(type, true);
    if (!property)
        return;
    property->setProperty(name, value);
    d->modified = true;
    emit docModifyed(true);
}

void OPGDocument::delProperty(int group, QString name)
{
    const QString type = groupName(group);
    OPGComponent* root = d->getOPGComponent();
    if (type.isEmpty() || !root)
        return;
    OPGProperty* property = root->getOPGProperty(type, false);
    // With no such group there is nothing to delete, and the document is not marked as modified.
    if (!property)
        return;
    property->delProperty(name);
    d->modified = true;
    emit docModifyed(true);
}

float OPGDocument::mmConvertToPx(float mm) const
{
    return OPGDocumentPrivate::mmConvertToPx(mm);
}

float OPGDocument::pxConvertToMM(float px) const
{
    return OPGDocumentPrivate::pxConvertToMM(px);
}

void OPGDocument::componentDestroy()
{
    // The pointer is null once the destructor has let go of the private part. sender() identifies
    // the dying component and is valid only while the slot runs from its signal, so this must not
    // be called directly.
    if (d)
        d->componentDestroy(sender());
}
