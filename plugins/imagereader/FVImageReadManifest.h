#pragma once
#include "FVPluginManifest.h"

#include <QObject>

// What the plug-in manager reads from this library without loading it (see FVPluginManifest.h);
// manifest.json must agree with FVImageRead's supportFileFormat(), createControl() and createFuncBtn().
class FVImageReadManifest : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FV_PLUGIN_MANIFEST_IID FILE "manifest.json")
};
