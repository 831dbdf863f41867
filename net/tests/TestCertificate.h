#pragma once

// A certificate for "localhost" made for one test run, for a LocalHttpServer
// over TLS; trusted only where a test adds it to the default configuration
// (TrustedForThisScope), and only until that scope ends.

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QString>

#include <optional>

namespace testtls {

// Key and certificate are written to dir; nothing when openssl is missing.
// extraNames adds alternative names, e.g. ",DNS:other.example".
inline std::optional<QSslConfiguration> localhostCertificate(const QString& dir, const QString& extraNames = QString())
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return std::nullopt;
    const QString key = dir + QStringLiteral("/tls-key.pem"), cert = dir + QStringLiteral("/tls-cert.pem");
    QProcess p;
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                      QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                      QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                      QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                      QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost") + extraNames});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return std::nullopt;
    QFile kf(key), cf(cert);
    if (!kf.open(QIODevice::ReadOnly) || !cf.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPrivateKey(QSslKey(kf.readAll(), QSsl::Ec));
    conf.setLocalCertificate(QSslCertificate(cf.readAll()));
    if (conf.privateKey().isNull() || conf.localCertificate().isNull())
        return std::nullopt;
    return conf;
}

// The process trusts the certificate while this lives.
class TrustedForThisScope {
public:
    explicit TrustedForThisScope(const QSslConfiguration& server) : m_before(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_before;
        trusting.addCaCertificate(server.localCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedForThisScope() { QSslConfiguration::setDefaultConfiguration(m_before); }
    TrustedForThisScope(const TrustedForThisScope&) = delete;
    TrustedForThisScope& operator=(const TrustedForThisScope&) = delete;

private:
    QSslConfiguration m_before;
};

}  // namespace testtls
