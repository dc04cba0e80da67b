/*
 * Holds the neutral answers of a plugin that adds nothing of its own: empty texts and format list,
 * area 0, version "1.0", no button widget, and false from both ways of opening a file, so that
 * neither claims to have opened it.
 */
#include "FVAbstractPlugin.h"

FVAbstractPlugin::FVAbstractPlugin(QObject* parent) : QObject(parent) {}
FVAbstractPlugin::~FVAbstractPlugin() = default;

void FVAbstractPlugin::initPlugin() {}
QString FVAbstractPlugin::icon() { return QString(); }
QString FVAbstractPlugin::text() { return QString(); }
int FVAbstractPlugin::funcArea() { return 0; }
QString FVAbstractPlugin::version() { return QStringLiteral("1.0"); }
bool FVAbstractPlugin::openFile(const QString&, bool) { return false; }
bool FVAbstractPlugin::openFile(FVDocument*, bool) { return false; }
QStringList FVAbstractPlugin::supportFileFormat() { return QStringList(); }
void FVAbstractPlugin::createControl(const QString&, FVRibbonBar*, FVChildFrame*) {}
QWidget* FVAbstractPlugin::createFuncBtn(const QString&, int) { return nullptr; }
void FVAbstractPlugin::funcBtnClicked() {}
