/*
 * Keeps the list of seal components and answers seal requests through it. loadOES fills an empty
 * list with the library's own function table, unless useComponents has put a chosen set in place.
 * loadSealList caches a component's seals and makes it current; getSealImage and getSealByID then
 * work from that cache, so they find nothing before it has run. The seals come from SealStore,
 * which makeSealDateByImage uses directly to turn a picture into a signature record.
 */
#include "OESPluginManager.h"

#include "OESErrors.h"
#include "OESFunctionTable.h"
#include "OESSealStore.h"
#include "OESUtil.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace OES {

namespace {

// Slot 0 is length-first: ask for the lengths, then fill zeroed buffers.
QString providerNameOf(OES_FunctionTable* table)
{
    if (!table || !table->getProviderInfo)
        return QString();
    int l1 = 0, l2 = 0, l3 = 0, l4 = 0;
    if (table->getProviderInfo(nullptr, &l1, nullptr, &l2, nullptr, &l3, nullptr, &l4) != 0 || l1 <= 0)
        return QString();
    // The extra byte keeps each text zero-terminated when the provider fills the whole length: for
    // l1 = 7 the buffer has 8 bytes, while l1 itself still says 7.
    QByteArray name(l1 + 1, '\0'), company(l2 + 1, '\0'), version(l3 + 1, '\0'), ext(l4 + 1, '\0');
    if (table->getProviderInfo(name.data(), &l1, company.data(), &l2, version.data(), &l3, ext.data(), &l4) != 0)
        return QString();
    return util_decode_text(QByteArray(name.constData()));
}

} // namespace

OESPluginManager::OESPluginManager() = default;

OESPluginManager::~OESPluginManager()
{
    qDeleteAll(m_components);
}

OESPluginManager* OESPluginManager::instance()
{
    static OESPluginManager* manager = new OESPluginManager;
    return manager;
}

// Tables that give no name are skipped. m_chosen stays set even if none is left, so loadOES then
// fails instead of falling back to the library's own table.
void OESPluginManager::useComponents(const QVector<void*>& tables)
{
    // Deletes the old records, so stOESInfo pointers handed out earlier are dead from here on. It
    // also resets m_chosen, which is why the flag is set afterwards.
    restoreComponents();
    m_chosen = true;
    for (void* t : tables) {
        const QString name = providerNameOf(static_cast<OES_FunctionTable*>(t));
        if (name.isEmpty())
            continue;
        auto* info = new stOESInfo;
        info->funcTable = t;
        info->providerName = name;
        m_components.append(info);
    }
}

void OESPluginManager::restoreComponents()
{
    qDeleteAll(m_components);
    m_components.clear();
    m_current = nullptr;
    m_chosen = false;
}

int OESPluginManager::loadOES()
{
    if (!m_components.isEmpty())
        return 0;
    if (m_chosen)
        return OES_ERR_PARAM;
    OES_FunctionTable* table = FVOES_functionTable();
    const QString name = providerNameOf(table);
    if (name.isEmpty())
        return OES_ERR_PARAM;
    auto* info = new stOESInfo;
    info->funcTable = table;
    info->providerName = name;
    m_components.append(info);
    return 0;
}

QVector<stOESInfo*> OESPluginManager::getVecOESInfo()
{
    return m_components;
}

stOESInfo* OESPluginManager::getDefaultOES()
{
    return m_components.isEmpty() ? nullptr : m_components.first();
}

stOESInfo* OESPluginManager::currentOES()
{
    return m_current ? m_current : getDefaultOES();
}

stOESInfo* OESPluginManager::getOES(const QString& providerName)
{
    for (stOESInfo* c : m_components) {
        if (c && c->providerName == providerName)
            return c;
    }
    return nullptr;
}

// Compares addresses without reading the record, so a pointer that is not in the list is turned
// away before its fields are touched.
bool OESPluginManager::owns(const stOESInfo* component) const
{
    return component && m_components.contains(const_cast<stOESInfo*>(component));
}

int OESPluginManager::loadSealList(stOESInfo* component)
{
    if (!component)
        component = currentOES();
    // Only the software component's store can be listed.
    if (!owns(component) || component->funcTable != FVOES_functionTable())
        return 0;
    component->sealList.clear();
    for (const SealEntry& e : SealStore::listSeals()) {
        stSealInfo s;
        s.sealId = e.id.toStdString();
        s.sealName = e.name.toUtf8().toStdString();
        component->sealList.append(s);
    }
    m_current = component;
    return component->sealList.isEmpty() ? 0 : 1;
}

// The index counts in the cached list, not in the store. The id found there is looked up afresh,
// so a seal deleted since the list was loaded gives the store's error.
int OESPluginManager::getSealImage(int index, stSeal** out, stOESInfo* component)
{
    if (!out)
        return OES_ERR_PARAM;
    *out = nullptr;
    if (!component)
        component = currentOES();
    if (!owns(component) || index < 0 || index >= component->sealList.size())
        return OES_ERR_SEAL_NOT_FOUND;
    int error = 0;
    *out = SealStore::getSeal(QString::fromStdString(component->sealList.at(index).sealId), &error);
    return *out ? 0 : (error ? error : OES_ERR_SEAL_NOT_FOUND);
}

int OESPluginManager::getSealByID(const QString& id, stSeal** out, stOESInfo* component)
{
    if (!out)
        return OES_ERR_PARAM;
    *out = nullptr;
    if (!component)
        component = currentOES();
    // The loop below reads sealList, so ownership has to be settled here, before getSealImage
    // tests it again.
    if (!owns(component))
        return OES_ERR_SEAL_NOT_FOUND;
    const std::string wanted = id.toStdString();
    for (int i = 0; i < component->sealList.size(); ++i)
        if (component->sealList.at(i).sealId == wanted)
            return getSealImage(i, out, component);
    return OES_ERR_SEAL_NOT_FOUND;
}

namespace {

// The picture's size in millimetres from its resolution, 96 dpi when it has none.
double pictureMM(int pixels, int dotsPerMeter)
{
    // At 11811 dots per metre, 300 pixels are 300 / 11.811 = 25.4 mm; with no resolution, 96
    // pixels give the same. The bounds turn 10 pixels at 96 dpi, about 2.6 mm, into 5 mm.
    const double perMM = dotsPerMeter > 0 ? dotsPerMeter / 1000.0 : 96 / 25.4;
    return qBound(5.0, pixels / perMM, 500.0);
}

} // namespace

stSignature* OESPluginManager::makeSealDateByImage(const stMakeSealData& data)
{
    const QImage image = data.image.toImage();
    if (image.isNull() || loadOES() != 0)
        return nullptr;
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    if (!image.save(&buf, "PNG"))
        return nullptr;
    QString id;
    // The match is byte for byte and relies on createSeal storing PNG input unchanged. A match
    // reuses that seal under its existing name, so text1 matters only when a new one is made.
    for (const SealEntry& e : SealStore::listSeals())
        if (SealStore::sealImage(e.id) == png) {
            id = e.id;
            break;
        }
    const QString name = data.text1.trimmed().isEmpty() ? QStringLiteral("签名") : data.text1.trimmed();
    if (id.isEmpty()
        && SealStore::createSeal(name, png, pictureMM(image.width(), image.dotsPerMeterX()),
                                 pictureMM(image.height(), image.dotsPerMeterY()), &id)
            != OES_OK)
        return nullptr;
    int error = 0;
    stSeal* seal = SealStore::getSeal(id, &error);
    if (!seal)
        return nullptr;
    auto* record = new stOwnedSignature;
    record->seal = seal;
    fillFromSeal(record, seal);
    record->funcTable = FVOES_functionTable();
    record->providerName = getDefaultOES() ? getDefaultOES()->providerName : QString();
    return record;
}

void OESPluginManager::setPassword(const QString& password)
{
    SealStore::setPassword(password);
}

void OESPluginManager::oesLogOut()
{
    SealStore::clearPassword();
}

} // namespace OES
