#pragma once
#include "FVPluginManifest.h"

#include <QObject>

// What the plug-in manager reads from this library without loading it (see FVPluginManifest.h);
// manifest.json must agree with FVWordRead's supportFileFormat(), createControl() and createFuncBtn().
class FVWordReadManifest : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FV_PLUGIN_MANIFEST_IID FILE "manifest.json")
};
