// Raw replacement of package parts, for editors that rewrite page content.
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"

namespace fixdoc {

bool OfdBackend::setPartData(const QString& path, const QByteArray& data)
{
    const QString p = Package::normalize(path);
    if (p.isEmpty() || !m_pkg.contains(p))
        return false;
    // Parts whose parsed trees the backend keeps and writes itself.
    m_annots.ensureAnnotations();
    const QString held[] = {QStringLiteral("OFD.xml"), m_docPath, m_annots.m_annotsPath};
    for (const QString& h : held)
        if (!h.isEmpty() && Package::normalize(h).compare(p, Qt::CaseInsensitive) == 0)
            return false;
    for (const AnnotFile& f : qAsConst(m_annots.m_annotFiles))
        if (Package::normalize(f.path).compare(p, Qt::CaseInsensitive) == 0)
            return false;
    if (p.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && !parseXml(data, nullptr))
        return false;
    m_pkg.write(p, data);
    // Pages, templates and resources are read again on next use.
    m_pageCache.clear();
    m_templates.clear();
    m_templateFiles.clear();
    m_docRes = ResSet();
    m_resLoaded = false;
    m_images.clear();
    m_imageBytes = 0;
    // Fonts loaded on every thread are keyed by their program's path: a new program takes
    // new keys.
    bool font = false;
    for (auto it = m_fontKeys.constBegin(); it != m_fontKeys.constEnd() && !font; ++it)
        font = it.key().startsWith(QLatin1String("file:"))
               && Package::normalize(it.key().mid(5)).compare(p, Qt::CaseInsensitive) == 0;
    if (font) {
        m_fontKeys.clear();
        m_fonts.renew();
    }
    return true;
}

} // namespace fixdoc
