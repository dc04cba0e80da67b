#pragma once

// A plug-in library's manifest: a JSON file compiled into the library as Qt plug-in metadata,
// which the plug-in manager reads from the file without loading the library. Each plug-in
// declares it in a header of its own (moc reads the file named there):
//
//     class FVOFDReadManifest : public QObject
//     {
//         Q_OBJECT
//         Q_PLUGIN_METADATA(IID "org.fvsuite.FVAbstractPlugin/1" FILE "manifest.json")
//     };
//
// Keys, all optional lists of strings: "suffixes" the file suffixes supportFileFormat() answers,
// "controls" the ribbon control ids its createControl() adds to, "titleBarButtons" the names its
// createFuncBtn() answers. The library is loaded when the first of them is wanted.
#define FV_PLUGIN_MANIFEST_IID "org.fvsuite.FVAbstractPlugin/1"
