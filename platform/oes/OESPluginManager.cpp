#include "OESPluginManager.h"

#include "OESErrors.h"
#include "OESFunctionTable.h"
#include "OESSealStore.h"
#include "OESUtil.h"

#include <QByteArray>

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

int OESPluginManager::loadOES()
{
    if (!m_components.isEmpty())
        return 0;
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

} // namespace OES
