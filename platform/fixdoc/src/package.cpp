/*
 * Serves the parts of a zip held in memory and overlays edits on them without touching the
 * original bytes. open() indexes the entries under normalised names; write() and remove() only
 * record changes in m_changed and m_removed. Lookups go through find(), which puts those changes
 * before the zip's own entries. build() then reads each surviving part through the same path and
 * packs it into a new zip. One mutex covers the edits and QuaZip's single current entry.
 */
#include "package.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <QTextCodec>

namespace fixdoc {

Package::Package() = default;
Package::~Package()
{
    if (m_zip)
        m_zip->close();
}

// Gives the one spelling under which a part is indexed and looked up: "/Doc_0\.\Pages/../Res.xml"
// becomes "Doc_0/Res.xml". A path with nothing left, such as "/" or "..", becomes empty.
QString Package::normalize(const QString& input)
{
    QString p = input.trimmed();
    if (!p.isEmpty() && p.at(0) == QChar(0xFEFF))
        p.remove(0, 1);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& s : parts) {
        if (s == QLatin1String("."))
            continue;
        if (s == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();   // never climbs above the package root
            continue;
        }
        out << s;
    }
    return out.join(QLatin1Char('/'));
}

bool Package::open(const QByteArray& bytes, QString* error)
{
    m_bytes = bytes;
    // A zip ends with a record of at least 22 bytes, so anything shorter cannot be one.
    if (bytes.size() < 22 || !bytes.startsWith("PK")) {
        if (error)
            *error = QStringLiteral("文件不是有效的 OFD 包（不是 zip 文件）");
        return false;
    }
    m_buffer.setData(m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    m_zip.reset(new QuaZip(&m_buffer));
    m_zip->setFileNameCodec(QTextCodec::codecForName("GBK"));
    if (!m_zip->open(QuaZip::mdUnzip)) {
        if (error)
            *error = QStringLiteral("文件不是有效的 OFD 包（zip 结构损坏，错误 %1）").arg(m_zip->getZipError());
        m_zip.reset();
        return false;
    }
    const QList<QuaZipFileInfo64> infos = m_zip->getFileInfoList64();
    // An empty list alone is no failure, as a zip may hold no entries; only the error code tells
    // the two apart.
    if (infos.isEmpty() && m_zip->getZipError() != 0) {
        if (error)
            *error = QStringLiteral("文件不是有效的 OFD 包（无法读取 zip 目录）");
        return false;
    }
    for (const QuaZipFileInfo64& fi : infos) {
        if (fi.name.endsWith(QLatin1Char('/')))
            continue;
        const QString n = normalize(fi.name);
        // The first of several entries with the same normalised name wins. Names differing only in
        // case are all kept, but m_lower then points to the last of them.
        if (n.isEmpty() || m_rawName.contains(n))
            continue;
        m_order << n;
        m_rawName.insert(n, fi.name);
        m_lower.insert(n.toLower(), n);
        m_size.insert(n, qint64(fi.uncompressedSize));
    }
    return true;
}

// The caller must hold m_mutex: it is not recursive, so locking here would deadlock. Returns the
// key under which the part is kept, or an empty string. An exact match is preferred to one that
// ignores case.
QString Package::find(const QString& path) const
{
    const QString n = normalize(path);
    // Tested before the stored names, since a removed entry is still listed in m_rawName.
    if (m_removed.contains(n))
        return QString();
    if (m_changed.contains(n) || m_rawName.contains(n))
        return n;
    const QString l = n.toLower();
    for (auto it = m_changed.constBegin(); it != m_changed.constEnd(); ++it)
        if (it.key().toLower() == l)
            return it.key();
    const QString hit = m_lower.value(l);
    return m_removed.contains(hit) ? QString() : hit;
}

bool Package::contains(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return !find(path).isEmpty();
}

QByteArray Package::read(const QString& path, QString* error) const
{
    // Held to the end, because another read would move the zip's current entry while this one is
    // being unpacked.
    QMutexLocker lock(&m_mutex);
    const QString n = find(path);
    if (n.isEmpty()) {
        if (error)
            *error = QStringLiteral("包内缺少文件：%1").arg(normalize(path));
        return QByteArray();
    }
    auto ch = m_changed.constFind(n);
    if (ch != m_changed.constEnd())
        return ch.value();
    if (m_size.value(n) > kMaxEntrySize) {
        if (error)
            *error = QStringLiteral("包内文件过大：%1").arg(n);
        return QByteArray();
    }
    // The zip knows the entry only by its stored spelling, which can differ from `n`, for example
    // in its slashes.
    if (!m_zip->setCurrentFile(m_rawName.value(n), QuaZip::csSensitive)) {
        if (error)
            *error = QStringLiteral("无法定位包内文件：%1").arg(n);
        return QByteArray();
    }
    QuaZipFile f(m_zip.get());
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取包内文件：%1").arg(n);
        return QByteArray();
    }
    // The declared size may lie: read in chunks and stop past it (zip bombs).
    const qint64 declared = m_size.value(n);
    QByteArray out;
    // The reservation is capped at 64 MB so that a false declared size cannot claim more memory up
    // front; longer parts still grow as they are read.
    out.reserve(int(qMin<qint64>(declared, 64 * 1024 * 1024)));
    char buf[65536];
    for (;;) {
        qint64 got = f.read(buf, sizeof buf);
        if (got < 0) {
            if (error)
                *error = QStringLiteral("包内文件已损坏：%1").arg(n);
            return QByteArray();
        }
        if (got == 0)
            break;
        if (out.size() + got > declared || out.size() + got > kMaxEntrySize) {
            if (error)
                *error = QStringLiteral("包内文件大小与声明不符：%1").arg(n);
            return QByteArray();
        }
        out.append(buf, int(got));
    }
    f.close();
    // The checksum is compared when the entry is closed, so damage that still unpacks shows up
    // only now.
    if (f.getZipError() != 0) {
        if (error)
            *error = QStringLiteral("包内文件校验失败：%1").arg(n);
        return QByteArray();
    }
    return out;
}

// A missing part gives empty data with *complete true. With `max` 100, a stored part of 5000 bytes
// gives 100 bytes and *complete false, and only the head is unpacked.
QByteArray Package::readPrefix(const QString& path, int max, bool* complete) const
{
    *complete = true;
    {
        // The inner block releases the mutex before read() below, which takes it again.
        QMutexLocker lock(&m_mutex);
        const QString n = find(path);
        if (n.isEmpty())
            return QByteArray();
        auto ch = m_changed.constFind(n);
        if (ch != m_changed.constEnd()) {
            *complete = ch.value().size() <= max;
            return ch.value().left(max);
        }
        if (m_size.value(n) > max && m_zip->setCurrentFile(m_rawName.value(n), QuaZip::csSensitive)) {
            QuaZipFile f(m_zip.get());
            if (f.open(QIODevice::ReadOnly)) {
                QByteArray out(max, '\0');
                const qint64 got = f.read(out.data(), max);
                f.close();
                if (got >= 0) {
                    out.truncate(int(got));
                    *complete = got < max;
                    return out;
                }
            }
        }
    }
    return read(path);
}

// Stored parts come first in zip order, replaced ones keeping their place; added parts follow in
// key order.
QStringList Package::names() const
{
    QMutexLocker lock(&m_mutex);
    QStringList r;
    for (const QString& n : m_order)
        if (!m_removed.contains(n))
            r << n;
    for (auto it = m_changed.constBegin(); it != m_changed.constEnd(); ++it)
        if (!m_rawName.contains(it.key()))
            r << it.key();
    return r;
}

void Package::write(const QString& path, const QByteArray& data)
{
    QMutexLocker lock(&m_mutex);
    // Reusing the existing key lets "doc_0/a.xml" replace "Doc_0/A.xml" instead of adding a second
    // part beside it.
    QString n = find(path);
    if (n.isEmpty())
        n = normalize(path);
    m_removed.remove(n);
    m_changed.insert(n, data);
}

void Package::remove(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    const QString n = find(path);
    if (n.isEmpty())
        return;
    m_changed.remove(n);
    // A stored entry needs a mark to hide it; an added part is gone once it leaves m_changed.
    if (m_rawName.contains(n))
        m_removed.insert(n);
}

bool Package::isChanged(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_changed.contains(normalize(path));
}

// names() and read() each lock for themselves, so the mutex must not be held here. Any part that
// cannot be read fails the whole build, so no partial package is returned.
QByteArray Package::build(QString* error) const
{
    if (!m_zip && m_bytes.isEmpty() && m_changed.isEmpty()) {
        if (error)
            *error = QStringLiteral("没有可保存的内容");
        return QByteArray();
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QuaZip zip(&buf);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        if (error)
            *error = QStringLiteral("无法创建 zip 包");
        return QByteArray();
    }
    const QStringList all = names();
    for (const QString& n : all) {
        QString err;
        QByteArray data = read(n, &err);
        // An empty part is valid, so the error text decides whether the read failed.
        if (data.isNull() && !err.isEmpty()) {
            if (error)
                *error = err;
            return QByteArray();
        }
        QuaZipFile f(&zip);
        QuaZipNewInfo info(n);
        if (!f.open(QIODevice::WriteOnly, info) || f.write(data) != data.size()) {
            if (error)
                *error = QStringLiteral("写入包内文件失败：%1").arg(n);
            return QByteArray();
        }
        f.close();
        // Closing flushes the compressed data and can fail even after a full write.
        if (f.getZipError() != 0) {
            if (error)
                *error = QStringLiteral("写入包内文件失败：%1").arg(n);
            return QByteArray();
        }
    }
    // The zip directory is written on close; until then `out` is not a readable package.
    zip.close();
    if (zip.getZipError() != 0) {
        if (error)
            *error = QStringLiteral("无法完成 zip 包");
        return QByteArray();
    }
    return out;
}

} // namespace fixdoc
