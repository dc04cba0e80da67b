/*
 * Answers questions about an OFD document by turning what the engine reports into the codes,
 * strings and lists callers work with. The methods read the engine on each call and fall back to a
 * plain value, such as 0 or an empty list, when there is none. Custom metadata is changed by
 * copying the engine's DocInfo, editing the copy and setting it back, after which the document is
 * marked as changed. Hidden page bodies and templates are also kept in sets here, which answer the
 * visibility queries without asking the engine.
 */
#include "FVDocument_Ofd.h"

#include <cmath>

#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

// The custom entry of this name is kept out of counts, listings and lookups, and can be neither
// set nor deleted through the metadata methods.
static const char kPwdEntry[] = "PermsPassWordDigest";

FVDocument_Ofd::FVDocument_Ofd(QObject* parent) : FVDocument(parent) {}
FVDocument_Ofd::~FVDocument_Ofd() = default;

int FVDocument_Ofd::getDocType() const
{
    return FVDOC_TYPE_OFD;
}

// ---- viewer preferences ----------------------------------------------------

// A preference the document does not give answers `absent`; a value outside the list -1, so
// that the window leaves the host's own setting in place.
static int indexOf(const QString& v, const QStringList& names, int absent = 0)
{
    if (v.trimmed().isEmpty())
        return absent;
    // The position in the list is the code returned, so the order of the names must not change:
    // "usethumbs" as a page mode gives 3, since case is ignored.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(v.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int FVDocument_Ofd::getDocPageMode()
{
    return engine() ? indexOf(engine()->viewPreferences().pageMode,
                              {"None", "FullScreen", "UseOutlines", "UseThumbs", "UseCustomTags", "UseLayers",
                               "UseAttatchs", "UseBookmarks"})
                    : 0;
}

int FVDocument_Ofd::getDocPageLayout()
{
    if (!engine())
        return -1;
    const QString v = engine()->viewPreferences().pageLayout;
    // A missing layout gives -1, the same as an unknown one; for page mode and zoom mode a missing
    // value gives 0.
    return indexOf(v, {"OnePage", "OneColumn", "TwoPageL", "TwoColumnL", "TwoPageR", "TwoColumnR"}, -1);
}

int FVDocument_Ofd::getDocZoomMode()
{
    return engine() ? indexOf(engine()->viewPreferences().zoomMode, {"Default", "FitHeight", "FitWidth", "FitRect"}) : 0;
}

float FVDocument_Ofd::getDocZoom()
{
    // 0 when the document gives no zoom factor: the host's zoom stays.
    const double z = engine() ? engine()->viewPreferences().zoom : 0;
    // NaN fails the first test and infinity the second, so neither reaches the host as a zoom.
    return z > 0 && std::isfinite(z) ? float(z) : 0.0f;
}

int FVDocument_Ofd::getDocTabDisplay()
{
    return engine() && engine()->viewPreferences().tabDisplay.compare(QLatin1String("DocTitle"), Qt::CaseInsensitive) == 0
               ? 1
               : 0;
}

bool FVDocument_Ofd::docHideToolbar() { return engine() && engine()->viewPreferences().hideToolbar; }
bool FVDocument_Ofd::docHideMenubar() { return engine() && engine()->viewPreferences().hideMenubar; }
bool FVDocument_Ofd::docHideWindowUI() { return engine() && engine()->viewPreferences().hideWindowUI; }

bool FVDocument_Ofd::appendFileInOfd(const QString& file, const QString& pages)
{
    if (!engine() || file.isEmpty())
        return false;
    // The insert position is one past the last page: with 5 pages it is 6.
    return insertPage(getPageCount() + 1, file, pages, QSizeF(-1, -1));
}

// ---- resources and fonts -----------------------------------------------------

QList<FVResourceInfo> FVDocument_Ofd::getResourceInfo()
{
    QList<FVResourceInfo> out;
    for (const fixdoc::MediaResource& m : engine() ? engine()->mediaResources() : QList<fixdoc::MediaResource>()) {
        int t = 0;
        if (m.type.compare(QLatin1String("Audio"), Qt::CaseInsensitive) == 0)
            t = 2;
        else if (m.type.compare(QLatin1String("Video"), Qt::CaseInsensitive) == 0)
            t = 3;
        // Only audio (2) and video (3) are listed; any other type is still 0 here and is left out.
        if (!t)
            continue;
        FVResourceInfo i;
        i.id = int(m.id);
        i.type = t;
        i.name = QFileInfo(m.file).fileName();
        out << i;
    }
    return out;
}

QList<FVFontInfo> FVDocument_Ofd::getFontInfo()
{
    QList<FVFontInfo> out;
    // Fetched once before the loop, as each font is checked against the whole list.
    const QStringList families = QFontDatabase().families();
    for (const fixdoc::FontResource& f : engine() ? engine()->fontResources() : QList<fixdoc::FontResource>()) {
        FVFontInfo i;
        i.text0 = QString::number(f.id);
        i.name = f.name;
        i.encoding = f.charset.isEmpty() ? QStringLiteral("unicode") : f.charset;
        const QString suffix = QFileInfo(f.file).suffix().toLower();
        // The kind is judged by the font file alone: no file gives plain TrueType, an "otf" suffix
        // in any case OpenType, and any other file embedded TrueType.
        i.fontType = f.file.isEmpty() ? QStringLiteral("TrueType")
                                      : suffix == QLatin1String("otf") ? QStringLiteral("OpenType")
                                                                        : QStringLiteral("TrueType (嵌入)");
        const QString family = f.family.isEmpty() ? f.name : f.family;
        // A font that has a file is never reported as substituted. Without one, it is enough that
        // either its name or its family is installed here.
        i.substituted = f.file.isEmpty() && !families.contains(i.name, Qt::CaseInsensitive)
                        && !families.contains(family, Qt::CaseInsensitive);
        out << i;
    }
    return out;
}

// ---- custom metadata -----------------------------------------------------------

static QList<QPair<QString, QString>> metaEntries(fixdoc::Document* e)
{
    QList<QPair<QString, QString>> out;
    if (!e)
        return out;
    for (const auto& kv : e->docInfo().customData)
        if (kv.first != QLatin1String(kPwdEntry))
            out << kv;
    return out;
}

int FVDocument_Ofd::getDocumentMetaDataCount()
{
    return metaEntries(engine()).size();
}

void FVDocument_Ofd::getDocumentMetaDataByIndex(int i, QString& name, QString& value)
{
    // The index runs over the filtered list, just as the count does, so 0 to count - 1 reaches
    // each listed entry. An index outside that range leaves both strings empty.
    const auto all = metaEntries(engine());
    name.clear();
    value.clear();
    if (i >= 0 && i < all.size()) {
        name = all[i].first;
        value = all[i].second;
    }
}

QString FVDocument_Ofd::getDocumentMetaData(const QString& name)
{
    // Among entries of the same name the first one answers, which is also the one
    // setDocumentMetaData changes. A missing name and an empty value both come back as an empty
    // string.
    for (const auto& kv : metaEntries(engine()))
        if (kv.first == name)
            return kv.second;
    return QString();
}

void FVDocument_Ofd::setDocumentMetaData(const QString& name, const QString& value)
{
    fixdoc::Document* e = engine();
    if (!e || name.isEmpty() || name == QLatin1String(kPwdEntry))
        return;
    fixdoc::DocInfo info = e->docInfo();
    bool found = false;
    for (auto& kv : info.customData)
        if (kv.first == name) {
            // Setting the value already there returns before anything is written, so it does not
            // mark the document as changed.
            if (kv.second == value)
                return;
            kv.second = value;
            found = true;
            break;
        }
    // A new name goes at the end, so the indexes of the entries before it stay the same.
    if (!found)
        info.customData << qMakePair(name, value);
    e->setDocInfo(info);
    changeDocStatus(true);
}

void FVDocument_Ofd::deleteDocumentMateData(const QString& name)
{
    fixdoc::Document* e = engine();
    if (!e || name == QLatin1String(kPwdEntry))
        return;
    fixdoc::DocInfo info = e->docInfo();
    const int before = info.customData.size();
    // Removes all entries of this name, duplicates included. Going from the end keeps the indexes
    // still to be visited valid after each removal.
    for (int i = info.customData.size() - 1; i >= 0; --i)
        if (info.customData[i].first == name)
            info.customData.removeAt(i);
    // The same size means nothing matched, so the engine is left alone and the document is not
    // marked as changed.
    if (info.customData.size() == before)
        return;
    e->setDocInfo(info);
    changeDocStatus(true);
}

// ---- documents and versions ------------------------------------------------------

int FVDocument_Ofd::docCount()
{
    return engine() ? engine()->docBodyCount() : 0;
}

QString FVDocument_Ofd::docTitle(int docIndex)
{
    return engine() ? engine()->docBodyTitle(docIndex) : QString();
}

// A version's number: its Index, else its ID.
static int versionNumber(const fixdoc::DocVersion& v)
{
    // An Index of 0 counts as not given. An ID that is not a plain number then gives 0.
    return v.index ? v.index : v.id.toInt();
}

QStringList FVDocument_Ofd::versionList(int docIndex)
{
    QStringList out;
    for (const fixdoc::DocVersion& v : engine() ? engine()->versions(docIndex) : QList<fixdoc::DocVersion>())
        out << QString::number(versionNumber(v));
    return out;
}

int FVDocument_Ofd::defaultVersion(int docIndex)
{
    for (const fixdoc::DocVersion& v : engine() ? engine()->versions(docIndex) : QList<fixdoc::DocVersion>())
        if (v.current)
            return versionNumber(v);
    // No engine and no version marked current both give 0.
    return 0;
}

// ---- templates and layers ----------------------------------------------------------

static int templateCount(fixdoc::Document* e, bool background)
{
    int n = 0;
    for (const fixdoc::PageTemplate& t : e ? e->templates() : QList<fixdoc::PageTemplate>()) {
        // Only "Foreground" makes a foreground template; a missing or different order counts as
        // background, so each template falls in exactly one of the two kinds. setTemplateVisible
        // uses the same test, which keeps its indexes in step with these counts.
        const bool fg = t.zorder.compare(QLatin1String("Foreground"), Qt::CaseInsensitive) == 0;
        if (fg != background)
            ++n;
    }
    return n;
}

int FVDocument_Ofd::getBackgroundTemplateCount() { return templateCount(engine(), true); }
int FVDocument_Ofd::getForegroundTemplateCount() { return templateCount(engine(), false); }

bool FVDocument_Ofd::getBodyVisible(int page)
{
    // The set holds hidden pages only, so a page nobody has touched is visible.
    return !m_hiddenBodies.contains(page);
}

void FVDocument_Ofd::setBodyVisible(int page, bool visible)
{
    if (visible)
        m_hiddenBodies.remove(page);
    else
        m_hiddenBodies.insert(page);
    if (fixdoc::Document* e = engine())
        e->setBodyVisible(page, visible);
}

// `index` counts the templates of one kind (background or foreground) in document order.
void FVDocument_Ofd::setTemplateVisible(int index, bool visible, bool background)
{
    // The choice is recorded before the engine is looked at, so isTemplateVisible reports it even
    // with no engine or when no template has this index.
    QSet<int>& set = background ? m_hiddenBackground : m_hiddenForeground;
    if (visible)
        set.remove(index);
    else
        set.insert(index);
    fixdoc::Document* e = engine();
    if (!e)
        return;
    int n = 0;
    for (const fixdoc::PageTemplate& t : e->templates()) {
        const bool fg = t.zorder.compare(QLatin1String("Foreground"), Qt::CaseInsensitive) == 0;
        if (fg == background)
            continue;
        // The index starts at 0 and n moves on only for templates of the wanted kind. With the
        // orders Background, Foreground, Background, background index 1 skips the second template
        // and reaches the third.
        if (n++ == index) {
            e->setTemplateVisible(t.id, visible);
            return;
        }
    }
}

bool FVDocument_Ofd::isTemplateVisible(int index, bool background) const
{
    return !(background ? m_hiddenBackground : m_hiddenForeground).contains(index);
}
