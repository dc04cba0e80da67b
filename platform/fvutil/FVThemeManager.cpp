/*
 * Loads a named theme's settings from its theme.ini and keeps one current theme for the whole
 * program. A theme picks its folder once, when built, and resource paths are joined to that root
 * afterwards. The manager builds and checks a new theme before it replaces the old one.
 */
#include "FVThemeManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

static void initThemeResources()
{
    Q_INIT_RESOURCE(themes);
}

FVTheme::FVTheme(const QString& name)
    : m_name(name)
{
    initThemeResources();
    // An installed theme folder next to the program wins over the built-in one.
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/fvsuite/themes/") + name;
    if (QFileInfo(installed + QStringLiteral("/theme.ini")).exists())
        m_root = QDir::cleanPath(installed);
    else
        m_root = QStringLiteral(":/themes/") + name;

    QSettings ini(m_root + QStringLiteral("/theme.ini"), QSettings::IniFormat);
    // QSettings reports no error for a missing file, so the lack of groups is what reveals one.
    if (ini.status() != QSettings::NoError || ini.childGroups().isEmpty())
        return;
    ini.beginGroup(QStringLiteral("Integers"));
    for (const QString& key : ini.childKeys())
        m_ints.insert(key, ini.value(key).toInt());
    ini.endGroup();
    // Read after endGroup, or the key would be looked up under Integers.
    m_font = ini.value(QStringLiteral("Font/Name"), QStringLiteral("Noto Sans CJK SC")).toString();
    m_valid = true;
}

QString FVTheme::resource(const QString& relativeName) const
{
    QString rel = relativeName;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return m_root + QLatin1Char('/') + rel;
}

int FVTheme::findInt(const QString& key) const { return m_ints.value(key, 0); }

QString FVTheme::fontName() const { return m_font; }

FVThemeManager* FVThemeManager::instance()
{
    static FVThemeManager* mgr = new FVThemeManager;
    return mgr;
}

FVThemeManager::FVThemeManager()
{
    setTheme(QStringLiteral("default"));
}

FVTheme* FVThemeManager::theme() const { return m_theme; }

bool FVThemeManager::setTheme(const QString& name)
{
    auto* t = new FVTheme(name);
    if (!t->isValid()) {
        delete t;
        return false;
    }
    // Keeping the current object leaves pointers from theme() usable, and no signal is sent.
    if (m_theme && m_theme->name() == name) {
        delete t;
        return true;
    }
    // Pointers from theme() die here; receivers of the signal must fetch the new one.
    delete m_theme;
    m_theme = t;
    emit themeChanged();
    return true;
}
