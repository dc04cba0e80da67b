#pragma once
// The installed seal components. The suite ships one: the software component
// of this library (FVOES_functionTable), whose seals live in OES::SealStore.

#include "OESRecords.h"

#include <QObject>
#include <QString>
#include <QVector>

namespace OES {

class OESPluginManager : public QObject
{
    Q_OBJECT
public:
    static OESPluginManager* instance();

    // 0 when at least one component is usable; repeated calls are cheap.
    int loadOES();
    // The installed components; the manager owns them.
    QVector<stOESInfo*> getVecOESInfo();
    stOESInfo* getDefaultOES();
    // The component whose seal list was loaded last, else the default one.
    stOESInfo* currentOES();
    stOESInfo* getOES(const QString& providerName);

    // Loads the component's seal list into component->sealList and makes it current;
    // null means the current component. Non-zero when the list holds a seal.
    int loadSealList(stOESInfo* component);
    // Sets *out to a new record (free with OES::freeSeal) for the index in the
    // component's loaded list and answers 0; leaves *out null otherwise.
    int getSealImage(int index, stSeal** out, stOESInfo* component);
    // The signer name the components show in their dialogs; empty: their own choice.
    void setDisplaySignName(const QString& name) { m_displaySignName = name; }
    QString displaySignName() const { return m_displaySignName; }

private:
    OESPluginManager();
    ~OESPluginManager() override;
    bool owns(const stOESInfo* component) const;

    QVector<stOESInfo*> m_components;
    stOESInfo* m_current = nullptr;
    QString m_displaySignName;
};

} // namespace OES
