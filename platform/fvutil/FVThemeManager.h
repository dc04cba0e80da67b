#pragma once
#include <QHash>
#include <QObject>
#include <QString>

// One theme: resource paths, integers and the default font.
class FVTheme
{
public:
    explicit FVTheme(const QString& name);

    QString name() const { return m_name; }
    // File path of a theme resource; an unknown name gives a path that does not exist.
    QString resource(const QString& relativeName) const;
    // A theme integer; unknown keys answer 0.
    int findInt(const QString& key) const;
    QString fontName() const;
    bool isValid() const { return m_valid; }

private:
    QString m_name;
    QString m_root;
    QHash<QString, int> m_ints;
    QString m_font;
    bool m_valid = false;
};

class FVThemeManager : public QObject
{
    Q_OBJECT
public:
    static FVThemeManager* instance();

    FVTheme* theme() const;
    bool setTheme(const QString& name);

signals:
    void themeChanged();

private:
    FVThemeManager();
    FVTheme* m_theme = nullptr;
};
