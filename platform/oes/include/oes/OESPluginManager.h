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
    // Installs these components' function tables (OES_FunctionTable*) in place of the suite's
    // own; an empty list leaves none usable. restoreComponents() goes back to the suite's own.
    void useComponents(const QVector<void*>& tables);
    void restoreComponents();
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
    // As getSealImage, for the seal with that identifier in the component's loaded list.
    int getSealByID(const QString& id, stSeal** out, stOESInfo* component);
    // A new signature record (caller deletes it; it owns its seal) whose seal carries the
    // record's picture, or null when the picture is empty or no seal can be made of it.
    // A picture that was made into a seal before reuses that seal.
    stSignature* makeSealDateByImage(const stMakeSealData& data);
    // The component password for the following calls, kept until oesLogOut().
    void setPassword(const QString& password);
    void oesLogOut();
    // The signer name the components show in their dialogs; empty: their own choice.
    void setDisplaySignName(const QString& name) { m_displaySignName = name; }
    QString displaySignName() const { return m_displaySignName; }

private:
    OESPluginManager();
    ~OESPluginManager() override;
    bool owns(const stOESInfo* component) const;

    QVector<stOESInfo*> m_components;
    stOESInfo* m_current = nullptr;
    bool m_chosen = false; // the components were given with useComponents
    QString m_displaySignName;
};

} // namespace OES
