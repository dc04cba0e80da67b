#include "FixedFrameUILoad.h"
#include "FVMainWindow.h"

FixedFrameUILoad::FixedFrameUILoad(FVMainWindow* mainWindow, QObject* parent)
    : UILoad(parent), m_mainWindow(mainWindow)
{
}

void FixedFrameUILoad::loadChildNode(QDomElement& node, QObject* parent)
{
    const QString id = node.attribute(QStringLiteral("id"));
    // Read for every node: the host may change the map while the ribbon is built.
    QVariantMap map;
    if (m_mainWindow)
        map = m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("ToolEnabled")}).toMap();
    int value = 0;
    if (map.contains(id))
        value = map.value(id).toInt();
    else if (map.contains(QStringLiteral("all")))
        value = map.value(QStringLiteral("all")).toInt();
    if (value == 2 && !id.isEmpty())
        return;
    UILoad::loadChildNode(node, parent);
}
