#pragma once
#include "FVPluginManifest.h"

#include <QObject>

// The test plug-in built with a manifest: the plug-in manager loads it when first needed.
class LazyTestPluginManifest : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FV_PLUGIN_MANIFEST_IID FILE "lazy.json")
};
