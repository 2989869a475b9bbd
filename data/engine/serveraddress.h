#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A libpq connection URI, postgresql://user:password@host:port/dbname?key=value&..., taken apart for QtSql's
// PostgreSQL driver. The host may be a socket folder, percent-encoded in the host part or given as
// ?host=/folder. A wrong URI is a Failure whose sentence shows the URI without its password.
struct ServerAddress {
    QString user;
    QString password;
    QString host; // a name, an address or a socket folder; empty for libpq's default socket
    int port = -1;
    QString database;
    QStringList options; // the other parameters, key=value, passed on to libpq

    static ServerAddress parse(const QString& uri);

    // The URI with everything but the password: what messages show.
    QString shown() const;
    // The same server and database for another login, ready for a shell file (/etc/muzyka.conf).
    QString uriFor(const QString& login) const;
};

// `uri` as a message may show it: whatever stands where a password would is left out.
QString withoutPassword(const QString& uri);

// Opens a connection to the server under `connectionName`; a failure is a Failure with one Russian sentence
// that names the server (wrong password, no such database, a server that does not answer, no driver).
QSqlDatabase openServer(const ServerAddress& address, const QString& connectionName,
                        const QString& applicationName = QStringLiteral("muzyka_server"));
