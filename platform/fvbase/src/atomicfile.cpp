#include "fvbase/atomicfile.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace fvbase {

namespace {

// What the producer writes into: it buffers, and hands whole blocks to the unbuffered save
// file at its current position, repeating short writes until the system refuses. Qt's own
// buffer is bypassed because a short write there is reported as "Unknown error", and
// QSaveFile::commit() in Qt 5.15 may report success although flushing that buffer failed.
class CheckedSink : public QIODevice
{
public:
    explicit CheckedSink(QSaveFile* file) : m_file(file) { open(QIODevice::WriteOnly); }

    // Writes out what is buffered; false (with reason()) when the system refused.
    bool drain()
    {
        qint64 done = 0;
        while (m_failure.isEmpty() && done < m_buffer.size()) {
            const qint64 n = m_file->write(m_buffer.constData() + done, m_buffer.size() - done);
            if (n <= 0)
                m_failure = m_file->errorString();
            else
                done += n;
        }
        m_buffer.clear();
        return m_failure.isEmpty();
    }
    QString reason() const { return m_failure; }
    // Producers that go back to fill in what they wrote (zip headers) move in the file itself.
    bool seek(qint64 pos) override
    {
        if (!drain())
            return false;
        if (!m_file->seek(pos)) {
            m_failure = m_file->errorString();
            return false;
        }
        return QIODevice::seek(pos);
    }
    qint64 size() const override { return qMax(m_file->size(), m_file->pos() + m_buffer.size()); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (!m_failure.isEmpty())
            return -1;
        m_buffer.append(data, int(len));
        if (m_buffer.size() >= BlockSize && !drain())
            return -1;
        return len;
    }

private:
    static constexpr int BlockSize = 64 * 1024;
    QSaveFile* m_file;
    QByteArray m_buffer;
    QString m_failure;
};

} // namespace

bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice*)>& produce, QString* error)
{
    QSaveFile f(path);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    CheckedSink sink(&f);
    const bool produced = produce(&sink);
    if (produced && sink.drain() && f.error() == QFileDevice::NoError && f.commit())
        return true;
    if (error) {
        if (!sink.reason().isEmpty())
            *error = sink.reason();
        else if (f.error() != QFileDevice::NoError)
            *error = f.errorString();
        else if (!produced)
            *error = QCoreApplication::translate("fvbase", "无法生成文件内容");
        else
            *error = f.errorString();
    }
    f.cancelWriting();
    return false;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    return writeFileAtomically(
        path, [&data](QIODevice* dev) { return dev->write(data) == data.size(); }, error);
}

} // namespace fvbase
