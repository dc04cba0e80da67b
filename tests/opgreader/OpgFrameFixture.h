#ifndef OPGFRAMEFIXTURE_H
#define OPGFRAMEFIXTURE_H

// The desktop frame with its plug-ins loaded, packages opened through it, and the package
// window's ribbon driven like a user does.

#include "FVAbstractPlugin.h"
#include "FVFrame.h"
#include "FVOPGPanel.h"
#include "FVModuleManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "OPGChildFrame.h"
#include "OpgViewFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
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

inline FVRibbonControl* control(OPGChildFrame* w, const QString& id)
{
    return w && w->ribbonBar() ? w->ribbonBar()->findChild<FVRibbonControl*>(id) : nullptr;
}

// Clicks the ribbon button `id` of the window.
inline bool clickControl(OPGChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr;
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

inline bool isEnabled(OPGChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    return c && c->contentWidget() && c->contentWidget()->isEnabled();
}

inline bool isChecked(OPGChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr;
    return button && button->isChecked();
}

// Types `text` into the zoom box and ends the edit with Return.
inline void typeZoom(OPGChildFrame* w, const QString& text)
{
    auto* combo = qobject_cast<QComboBox*>(control(w, QStringLiteral("ribbon_button_bili"))->contentWidget());
    combo->lineEdit()->selectAll();
    combo->lineEdit()->setText(text);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
}

inline QString zoomText(OPGChildFrame* w)
{
    auto* combo = qobject_cast<QComboBox*>(control(w, QStringLiteral("ribbon_button_bili"))->contentWidget());
    return combo ? combo->currentText() : QString();
}

} // namespace OpgFrameTest

#endif
