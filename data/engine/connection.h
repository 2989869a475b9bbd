#pragma once

#include "backend.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <memory>

class ServerBackend;

// The ADO-style connection: a connection string of "Key=Value" items joined by ";". The provider
// Microsoft.Jet.OLEDB.4.0 with a Data Source file opens that file (a SQLite 3 database) through QtSql; an
// Access file there is first converted into one (data/access). With a server set, the school's PostgreSQL
// server is opened instead and the connection string's file is not used.
// Failures throw Failure with the object's name and ": " in front of the text.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(const QString& objectName, QObject* parent = nullptr);
    ~Connection() override;

    QString connectionString() const { return m_connectionString; }
    // Kept as given; a new string takes effect at the next open (an open connection is reopened then).
    void setConnectionString(const QString& text);
    // The value of one item of the connection string, keys compared without regard to case; empty if absent.
    QString item(const QString& key) const;
    // A libpq URI of the school's server (postgresql://user:password@host:port/dbname); empty for the file.
    // Takes effect at the next open, like a new connection string.
    void setServer(const QString& uri);
    QString server() const { return m_server; }

    // No-op when open with the same string. A file the database can only read opens, announced by
    // cannotWrite; so does one in a folder where no file can be made (its journal could not be).
    void open();
    void close();
    bool isConnected() const { return m_connected; }

    QSqlDatabase database() const;
    // Real table and column names, found without regard to letter case (Cyrillic included).
    QString resolveTableName(const QString& name) const; // empty if none
    QString resolveColumnName(const QString& table, const QString& column) const;

    using ColumnInfo = backend::ColumnInfo;
    QVector<ColumnInfo> columns(const QString& realTable) const;
    QStringList tableNames() const;
    // The database behind the open connection; a Failure when it is closed.
    backend::Backend& backend() const;
    // The server behind the open connection; null when it is a file or closed.
    ServerBackend* serverBackend() const;
    // Names compared as the database engine does: letter case ignored, Cyrillic included.
    static bool sameName(const QString& a, const QString& b);
    // A table or column name quoted for SQL ("name", inner quotes doubled).
    static QString quoted(const QString& name);
    // A value for an item of a connection string, between double quotes with inner ones doubled (ADO's rule),
    // so that it reads back as it is: ";", quotes, "=" and blanks at its ends included.
    static QString quotedItemValue(const QString& value);
    [[noreturn]] void fail(const QString& text) const;

signals:
    void connectedChanged(bool connected);
    // The database just opened can be read but not written; `text` says so in the user's words.
    void cannotWrite(const QString& text);
    // An Access file was converted while opening: the sentence that tells the user where each file is.
    void converted(const QString& notice);

private:
    void openFile();

    QString m_connectionString;
    QString m_server;
    QString m_openedString; // the connection string and the server open now
    QString m_lockedPath;   // the file whose last opening failed after waiting for its lock
    std::unique_ptr<backend::Backend> m_backend;
    bool m_connected = false;
};
