#pragma once
// Whole-document encryption with a password or bound to one machine.
// An encrypted file is a zip package of Encryptions.xml (the parameters) and
// Encrypted.dat (the document's bytes under AES-256-GCM); the key comes from
// PBKDF2-SHA256 over the password or the machine key, salted per file.
#include <QByteArray>
#include <QObject>
#include <QString>

class FVDocument;

class FVDocEncryptManager : public QObject
{
    Q_OBJECT
public:
    enum Mode { None = 0, Password = 1, Machine = 2 };

    explicit FVDocEncryptManager(FVDocument* doc);

    // Each writes the document's file at once (atomically); the modified state stays.
    virtual bool encryptByPassword(const QString& user, const QString& password);
    virtual bool removeEncrypt(const QString& user);
    virtual bool isEncrypted();
    // An empty bind text binds to this machine.
    virtual bool bindMachine(const QString& user, const QString& bindText);
    virtual int isBoundToMachine(const QString& user);
    virtual int unlockByMachine(const QString& user, const QString& machineKey);
    // Unlocks a password-protected file; non-zero on success.
    virtual int unlockByPassword(const QString& user, const QString& password);

    // After an unlock: the document's plain bytes, for opening.
    QByteArray plainData() const { return m_plain; }
    // The bytes to write when saving: encrypted again while protected.
    QByteArray protect(const QByteArray& plain) const;

    // The user name the file was protected for; empty when it is not protected.
    QString protectedFor() const { return m_user; }
    // The user name the windows pass: setting "EncryptUserName" of the suite's Settings.ini in
    // its data folder, the store the windows read; "admin" when unset.
    static QString userName();
    static bool isEncryptedFile(const QString& path);
    // Whether the zip package at `path` holds an entry "Encryptions.xml": at its root, or with
    // `anyFolder` in any folder and in any case. Reads the package's directory, not its parts.
    static bool hasEncryptionEntry(const QString& path, bool anyFolder);
    static bool isEncryptedData(const QByteArray& data);
    // Format helpers, also used by tests.
    static QByteArray encryptData(const QByteArray& plain, int mode, const QString& user, const QString& secret);
    static bool decryptData(const QByteArray& data, const QString& user, const QString& secret, QByteArray* plain,
                            int* mode = nullptr);
    static int modeOf(const QByteArray& data);

private:
    QString filePath() const;
    bool writeFile(const QByteArray& bytes);
    QByteArray currentPlain() const;
    bool encrypt(int mode, const QString& user, const QString& secret);

    FVDocument* m_doc;
    int m_mode = None;        // protection of the file as last read or written
    QString m_user, m_secret; // kept while protected so that saving re-encrypts
    QByteArray m_plain;
};
