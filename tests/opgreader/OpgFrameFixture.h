#ifndef OPGFRAMEFIXTURE_H
#define OPGFRAMEFIXTURE_H

// The desktop frame with its plug-ins loaded, packages opened through it, and the package
// window's ribbon driven like a user does.

#include "FVAbstractPlugin.h"
#include "FVFrame.h"
#include "FVOPGPanel.h"
#include "FVModuleManager.h"
#include "FVTestSeams.h"
#include "OPGChildFrame.h"
#include "OpgViewFixture.h"
#include "ribbonprobe.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace OpgFrameTest {

inline FVAbstractPlugin* opgPlugin(FVFrame& frame)
{
    return frame.moduleManager()->pluginForSuffix(QStringLiteral("opg"));
}

// Puts a desktop opener "xdg-open" first on PATH, in folder `bin`, that writes the path it was
// asked to open into the file whose path it returns.
inline QString installFakeOpener(const QString& bin)
{
    const QString record = bin + QStringLiteral("/opened.txt");
    QDir().mkpath(bin);
    QFile fake(bin + QStringLiteral("/xdg-open"));
    if (!fake.open(QIODevice::WriteOnly))
        return QString();
    fake.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
    return record;
}

inline OPGChildFrame* activeWindow(FVFrame& frame) { return qobject_cast<OPGChildFrame*>(frame.activeMdiChild()); }

using ribbonprobe::control;
using ribbonprobe::isChecked;
using ribbonprobe::isEnabled;
using ribbonprobe::typeZoom;

// Clicks the ribbon button `id` of the window; false when it is missing or disabled.
inline bool clickControl(OPGChildFrame* w, const QString& id) { return ribbonprobe::clickIfEnabled(w, id); }

inline QString zoomText(OPGChildFrame* w)
{
    QComboBox* combo = ribbonprobe::zoomBox(w);
    return combo ? combo->currentText() : QString();
}

} // namespace OpgFrameTest

#endif
