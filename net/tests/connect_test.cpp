// How a fetch gets its connection: every address of a name judged before any
// is used, the addresses tried in turn without one silent address taking the
// whole hop, and a certificate that must name the host. Names get their
// addresses from a resolver set here; the connections are real sockets to
// servers on this machine.

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "LocalHttpServer.h"
#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "net/DownloadAnswer.h"
#include "net/DownloadClient.h"
#include "net/DownloadFolder.h"
#include "net/HttpFetch.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"

namespace {

using Failure = DownloadAnswer::Failure;
using Addresses = QList<QHostAddress>;

QHostAddress at(const char* a) { return QHostAddress(QString::fromLatin1(a)); }

// Names and their addresses for as long as it lives; a name it does not know does not resolve.
class TestNames {
public:
    TestNames()
    {
        HttpFetch::setResolver([this](const QString& host, QObject* context, HttpFetch::Resolved done) {
            ++lookups;
            const Addresses found = names.value(host);
            QTimer::singleShot(0, context, [found, done] {
                done(found, found.isEmpty() ? QStringLiteral("no such name") : QString());
            });
        });
    }
    ~TestNames() { HttpFetch::setResolver({}); }
    TestNames(const TestNames&) = delete;
    TestNames& operator=(const TestNames&) = delete;

    QHash<QString, Addresses> names;
    int lookups = 0;
};

// A listener that takes no connection: its one-place queue is filled first, so
// the system drops every further connection request unanswered, as an address
// without a route does.
class SilentAddress {
public:
    SilentAddress(const char* address, quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listener, 0) != 0)
            return;
        // Connections that fill the queue, each made before the next.
        for (int i = 0; i < 4 && m_filled == 0; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            m_fill.push_back(c);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p{c, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(c, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err == 0)
                    continue;  // taken into the queue: the next one finds it full
            }
            m_filled = i;  // this one went unanswered: the queue is full
        }
        m_ready = m_filled > 0;
    }
    ~SilentAddress()
    {
        for (int c : m_fill)
            ::close(c);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentAddress(const SilentAddress&) = delete;
    SilentAddress& operator=(const SilentAddress&) = delete;
    bool ready() const { return m_ready; }

private:
    int m_listener = -1;
    std::vector<int> m_fill;
    int m_filled = 0;
    bool m_ready = false;
};

// A certificate authority only these tests trust, and server certificates it signs.
class TestAuthority {
public:
    explicit TestAuthority(const QString& dir) : m_dir(dir)
    {
        m_openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (m_openssl.isEmpty())
            return;
        m_ok = run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), file("ca.key"), QStringLiteral("-out"), file("ca.pem"),
                    QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Connect Test CA"), QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign")});
        if (m_ok)
            m_ca = read("ca.pem");
    }
    bool ok() const { return m_ok && !m_ca.isEmpty(); }
    QSslCertificate certificate() const { return QSslCertificate(m_ca); }

    // A server's certificate with this common name and these alternative names
    // ("DNS:a.example,IP:127.0.0.1"; empty: none), signed by this authority
    // or, with selfSigned, by nobody known.
    std::optional<QSslConfiguration> server(const QString& commonName, const QString& alternatives,
                                            bool selfSigned = false)
    {
        const QString n = QString::number(++m_serial);
        const QString key = file("leaf" + n + ".key"), csr = file("leaf" + n + ".csr"), pem = file("leaf" + n + ".pem"),
                      ext = file("leaf" + n + ".ext");
        QFile e(ext);
        if (!e.open(QIODevice::WriteOnly))
            return std::nullopt;
        e.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        if (!alternatives.isEmpty())
            e.write("subjectAltName=" + alternatives.toLatin1() + "\n");
        e.close();
        if (!run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                  QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                  QStringLiteral("-keyout"), key, QStringLiteral("-out"), csr, QStringLiteral("-subj"),
                  QStringLiteral("/CN=") + commonName}))
            return std::nullopt;
        QStringList sign = {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                            QStringLiteral("-out"), pem, QStringLiteral("-days"), QStringLiteral("1"),
                            QStringLiteral("-set_serial"), n, QStringLiteral("-extfile"), ext};
        if (selfSigned)
            sign << QStringLiteral("-key") << key;
        else
            sign << QStringLiteral("-CA") << file("ca.pem") << QStringLiteral("-CAkey") << file("ca.key");
        if (!run(sign))
            return std::nullopt;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setPrivateKey(QSslKey(read("leaf" + n + ".key"), QSsl::Ec));
        conf.setLocalCertificate(QSslCertificate(read("leaf" + n + ".pem")));
        if (conf.privateKey().isNull() || conf.localCertificate().isNull())
            return std::nullopt;
        return conf;
    }

private:
    QString file(const QString& name) const { return m_dir + QLatin1Char('/') + name; }
    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool run(const QStringList& args) const
    {
        QProcess p;
        p.start(m_openssl, args);
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString m_dir, m_openssl;
    QByteArray m_ca;
    bool m_ok = false;
    int m_serial = 1;
};

// The system's trust plus the test authority, for as long as it lives.
class TrustScope {
public:
    explicit TrustScope(const QSslCertificate& ca) : m_before(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_before;
        trusting.addCaCertificate(ca);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustScope() { QSslConfiguration::setDefaultConfiguration(m_before); }
    TrustScope(const TrustScope&) = delete;
    TrustScope& operator=(const TrustScope&) = delete;

private:
    QSslConfiguration m_before;
};

class Connect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        DownloadFolder::setLocationForTests(root.filePath(QStringLiteral("downloads")));
    }
    void TearDown() override { DownloadFolder::setLocationForTests(QString()); }

    struct Ended {
        bool done = false, ok = false;
        Failure why = Failure::None;
        qint64 ms = -1;
    };
    static Ended download(const QString& u, DownloadClient::Timeouts t, int waitMs = 6000)
    {
        DownloadClient client;
        client.setTimeouts(t);
        Ended e;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&client, &DownloadClient::finished, [&](bool ok, const QString&, Failure why) {
            e = {true, ok, why, clock.elapsed()};
        });
        if (!client.start(QUrl(u), QStringLiteral("firmware.bin"), 1 << 20))
            return {true, false, client.startFailure(), 0};
        (void)QTest::qWaitFor([&] { return e.done; }, waitMs);
        return e;
    }
    struct Checked {
        bool done = false, ok = false, certificate = false;
        QString error;
        qint64 ms = -1;
    };
    static Checked check(const QString& base, int timeoutMs = 3000)
    {
        VersionCheckService service;
        service.setTimeoutMs(timeoutMs);
        Checked c;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&service, &VersionCheckService::finished, [&](const VersionCheckResult&) {
            c.done = c.ok = true;
            c.ms = clock.elapsed();
        });
        QObject::connect(&service, &VersionCheckService::failed, [&](const QString& error) {
            c.done = true;
            c.error = error;
            c.certificate = service.lastCertificateRefused();
            c.ms = clock.elapsed();
        });
        if (!service.start(QUrl(base + QStringLiteral("/check")), QStringLiteral("V1.0.5")))
            return {true, false, false, QStringLiteral("not started"), 0};
        (void)QTest::qWaitFor([&] { return c.done; }, timeoutMs + 3000);
        return c;
    }
    static LocalHttpServer::Response file()
    {
        LocalHttpServer::Response r;
        r.body = "image bytes";
        r.contentType = "application/octet-stream";
        return r;
    }
    static LocalHttpServer::Response answer()
    {
        LocalHttpServer::Response r;
        r.body = R"({"code":200,"data":[]})";
        return r;
    }

    QTemporaryDir root;
};

// A name is judged by all its addresses, in whatever order they come: one
// address of this machine or a link-local one beside an outside one refuses
// the name before anything connects, for downloads and the version check alike.
TEST_F(Connect, EveryAddressOfTheNameIsJudgedBeforeAnyIsUsed)
{
    // Stands for the server on this machine that a refused name must never reach.
    QTcpServer here;
    ASSERT_TRUE(here.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&here, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = here.nextPendingConnection()) {
            ++connections;
            s->abort();
            s->deleteLater();
        }
    });
    // Outside addresses from the ranges kept for documentation: never reached either.
    const QHostAddress outside = at("203.0.113.5"), outside6 = at("2001:db8::5");
    const struct {
        const char* name;
        Addresses addresses;
    } refused[] = {
        {"outside, then this machine", {outside, at("127.0.0.1")}},
        {"this machine, then outside", {at("127.0.0.1"), outside}},
        {"outside, then link-local", {outside, at("169.254.169.254")}},
        {"link-local, then outside", {at("169.254.169.254"), outside}},
        {"outside, then IPv6 link-local", {outside6, at("fe80::1")}},
        {"outside, then a mapped loopback", {outside6, at("::ffff:127.0.0.1")}},
        {"a mapped loopback, then outside", {at("::ffff:127.0.0.1"), outside6}},
        {"outside, then the IPv6 loopback", {outside6, at("::1")}},
        {"outside, then the any-address", {outside, at("0.0.0.0")}},
        {"outside, outside, then this machine", {outside, outside6, at("127.0.0.1")}},
        {"this machine, then link-local", {at("127.0.0.1"), at("169.254.1.1")}},
    };
    TestNames names;
    const QString port = QString::number(here.serverPort());
    for (const auto& c : refused) {
        names.names.insert(QStringLiteral("mixed.test"), c.addresses);
        const Ended d = download(QStringLiteral("https://mixed.test:%1/f.bin").arg(port), {3000, 3000, 100});
        EXPECT_TRUE(d.done) << c.name;
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.why, Failure::NearAddress) << c.name << ": " << DownloadAnswer::describe(d.why).toStdString();
        const Checked v = check(QStringLiteral("https://mixed.test:%1").arg(port));
        EXPECT_TRUE(v.done) << c.name;
        EXPECT_FALSE(v.ok) << c.name;
        EXPECT_EQ(v.error, QStringLiteral("address refused")) << c.name;
    }
    QTest::qWait(50);
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(names.lookups, 2 * int(std::size(refused)));
}

// The addresses of a name are tried in turn: one that refuses hands over at
// once, one that never answers after a short delay while it is still pending,
// well within the hop's bound; the good server is reached either way.
TEST_F(Connect, EachAddressOfTheNameGetsItsTurnWithinTheHopsBound)
{
    TestAuthority ca(root.path());
    if (!ca.ok())
        GTEST_SKIP() << "no openssl to make a test certificate authority";
    const std::optional<QSslConfiguration> tls = ca.server(QStringLiteral("dual.test"), QStringLiteral("DNS:dual.test"));
    ASSERT_TRUE(tls.has_value());
    TrustScope trust(ca.certificate());
    LocalHttpServer good(&*tls);  // on 127.0.0.1
    good.route("/f.bin", file());
    good.route("/check", answer());
    const quint16 port = good.port();
    // Other loopback addresses keep the name on this machine: nothing listens on
    // 127.0.0.2 (refused at once), and 127.0.0.3 drops what comes.
    SilentAddress silent("127.0.0.3", port);
    ASSERT_TRUE(silent.ready()) << "could not make an address that drops connection requests";

    TestNames names;
    const QString base = QStringLiteral("https://dual.test:%1").arg(port);
    // A hop's bound of 2000 ms; the next address starts 150 ms after a pending
    // one, or, where only refusals are to hand over, not before the bound.
    const DownloadClient::Timeouts quick{2000, 2000, 150}, refusalsOnly{2000, 2000, 5000};
    const struct {
        const char* name;
        Addresses addresses;
        DownloadClient::Timeouts timeouts;
        qint64 withinMs;  // well inside the hop's bound
    } cases[] = {
        {"a refusing address first", {at("127.0.0.2"), at("127.0.0.1")}, refusalsOnly, 1000},
        {"two refusing addresses first", {at("127.0.0.2"), at("127.0.0.4"), at("127.0.0.1")}, refusalsOnly, 1000},
        {"a silent address first", {at("127.0.0.3"), at("127.0.0.1")}, quick, 1000},
        {"two silent addresses first", {at("127.0.0.3"), at("127.0.0.3"), at("127.0.0.1")}, quick, 1500},
        {"refusing, silent, good", {at("127.0.0.2"), at("127.0.0.3"), at("127.0.0.1")}, quick, 1000},
    };
    for (const auto& c : cases) {
        names.names.insert(QStringLiteral("dual.test"), c.addresses);
        good.requests = 0;
        const Ended d = download(base + QStringLiteral("/f.bin"), c.timeouts);
        EXPECT_TRUE(d.ok) << c.name << ": " << DownloadAnswer::describe(d.why).toStdString() << " after " << d.ms
                          << " ms";
        EXPECT_LT(d.ms, c.withinMs) << c.name;
        EXPECT_EQ(good.requests, 1) << c.name;
    }
    // The version check, with its default delay between addresses, inside its own bound.
    names.names.insert(QStringLiteral("dual.test"), {at("127.0.0.3"), at("127.0.0.1")});
    const Checked v = check(base, 2000);
    EXPECT_TRUE(v.ok) << v.error.toStdString() << " after " << v.ms << " ms";
    EXPECT_LT(v.ms, 1500);
    names.names.insert(QStringLiteral("dual.test"), {at("127.0.0.2"), at("127.0.0.1")});
    EXPECT_TRUE(check(base, 2000).ok);

    // Every address silent: the hop ends at its bound, not before and not much after.
    names.names.insert(QStringLiteral("dual.test"), {at("127.0.0.3"), at("127.0.0.3")});
    Ended d = download(base + QStringLiteral("/f.bin"), {600, 2000, 100});
    EXPECT_EQ(d.why, Failure::Stalled);
    EXPECT_GE(d.ms, 550);
    EXPECT_LT(d.ms, 1500);
    // Every address refusing: a transport failure at once.
    names.names.insert(QStringLiteral("dual.test"), {at("127.0.0.2"), at("127.0.0.4")});
    d = download(base + QStringLiteral("/f.bin"), {2000, 2000, 1000});
    EXPECT_EQ(d.why, Failure::Transport);
    EXPECT_LT(d.ms, 1000);
}

// A trusted certificate must name the host among its alternative names when it
// has any; the common name counts only for one without. A refused certificate
// is named as such, in both languages.
TEST_F(Connect, ACertificateMustNameTheHostInItsAlternativeNames)
{
    TestAuthority ca(root.path());
    if (!ca.ok())
        GTEST_SKIP() << "no openssl to make a test certificate authority";
    TestNames names;
    for (const char* n : {"dual.test", "a.example.test", "b.a.example.test", "example.test", "other.example", "127.0.0.1"})
        names.names.insert(QString::fromLatin1(n), {at("127.0.0.1")});
    const struct {
        const char* name;
        const char* commonName;
        const char* alternatives;
        const char* host;
        bool accepted;
        bool selfSigned = false;
    } cases[] = {
        {"only another name listed, the common name is the address", "127.0.0.1", "DNS:other.example", "127.0.0.1",
         false},
        {"only another name listed, the common name is the host", "dual.test", "DNS:other.example", "dual.test", false},
        {"the host listed", "other.example", "DNS:other.example,DNS:dual.test", "dual.test", true},
        {"the host listed in capitals", "x", "DNS:DUAL.TEST", "dual.test", true},
        {"the address listed", "x", "IP:127.0.0.1", "127.0.0.1", true},
        {"another address listed", "127.0.0.1", "IP:127.0.0.2", "127.0.0.1", false},
        {"an address named as a DNS name only", "127.0.0.1", "DNS:127.0.0.1", "127.0.0.1", false},
        {"a wildcard for one label", "x", "DNS:*.example.test", "a.example.test", true},
        {"a wildcard does not span two labels", "b.a.example.test", "DNS:*.example.test", "b.a.example.test", false},
        {"a wildcard does not stand for no label", "example.test", "DNS:*.example.test", "example.test", false},
        {"a wildcard over a top-level domain", "dual.test", "DNS:*.test", "dual.test", false},
        {"no alternative names: the common name", "dual.test", "", "dual.test", true},
        {"no alternative names, another common name", "other.example", "", "dual.test", false},
        {"not signed by a trusted authority", "dual.test", "DNS:dual.test", "dual.test", false, true},
    };
    TrustScope trust(ca.certificate());
    for (const auto& c : cases) {
        const std::optional<QSslConfiguration> tls = ca.server(QString::fromLatin1(c.commonName),
                                                               QString::fromLatin1(c.alternatives), c.selfSigned);
        ASSERT_TRUE(tls.has_value()) << c.name;
        LocalHttpServer server(&*tls);
        server.route("/f.bin", file());
        server.route("/check", answer());
        const QString base = QStringLiteral("https://%1:%2").arg(QString::fromLatin1(c.host)).arg(server.port());
        const Ended d = download(base + QStringLiteral("/f.bin"), {3000, 3000, 250});
        EXPECT_TRUE(d.done) << c.name;
        EXPECT_EQ(d.ok, c.accepted) << c.name << ": " << DownloadAnswer::describe(d.why).toStdString();
        if (!c.accepted) {
            EXPECT_EQ(d.why, Failure::Certificate) << c.name << ": " << DownloadAnswer::describe(d.why).toStdString();
        }
        const Checked v = check(base);
        EXPECT_EQ(v.ok, c.accepted) << c.name << ": " << v.error.toStdString();
        EXPECT_EQ(v.certificate, !c.accepted) << c.name;
        // Nothing was asked of a server whose certificate was refused.
        EXPECT_EQ(server.requests, c.accepted ? 2 : 0) << c.name;
    }

    const QString before = VNLocalizations::currentLocale();
    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        const QString word = VNLocalizations::isChinese() ? QStringLiteral("证书") : QStringLiteral("certificate");
        for (const QString& text : {UpdateCheckFlow::downloadFailedText(Failure::Certificate, QString()),
                                    UpdateCheckFlow::certificateRefusedText()}) {
            EXPECT_TRUE(text.contains(word)) << locale << ": " << text.toStdString();
            EXPECT_NE(text, UpdateCheckFlow::downloadFailedText()) << locale;
            EXPECT_NE(text, UpdateCheckFlow::couldNotCheckText()) << locale;
        }
    }
    VNLocalizations::setCurrentLocale(before);
}

// "Check Update" against a service whose certificate is refused says so, and
// a later check that fails otherwise says "could not check" again.
TEST_F(Connect, ACheckRefusedForItsCertificateSaysSo)
{
    TestAuthority ca(root.path());
    if (!ca.ok())
        GTEST_SKIP() << "no openssl to make a test certificate authority";
    const std::optional<QSslConfiguration> wrong =
        ca.server(QStringLiteral("updates.test"), QStringLiteral("DNS:other.example"));
    ASSERT_TRUE(wrong.has_value());
    TrustScope trust(ca.certificate());
    LocalHttpServer server(&*wrong);
    const QByteArray target = [] {
        vn_functions::setUpdateServiceHost(QStringLiteral("https://updates.test"));
        return VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage"))
            .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }();
    server.route(target, answer());
    TestNames names;
    names.names.insert(QStringLiteral("updates.test"), {at("127.0.0.1")});
    vn_functions::setUpdateServiceHost(QStringLiteral("https://updates.test:%1").arg(server.port()));

    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    flow.setTimeoutMs(3000);
    using Outcome = UpdateCheckFlow::Outcome;
    const auto run = [&flow] {
        std::optional<Outcome> got;
        QObject probe;
        QObject::connect(&flow, &UpdateCheckFlow::outcome, &probe, [&got](Outcome o) { got = o; });
        if (flow.start(UpdateCheckFlow::Kind::Firmware, QStringLiteral("Corvane II Stage"), QStringLiteral("V1.0.5")))
            (void)QTest::qWaitFor([&] { return got.has_value(); }, 6000);
        return got;
    };
    EXPECT_EQ(run(), Outcome::CouldNotCheck);
    EXPECT_EQ(flow.tipText(UpdateCheckFlow::Kind::Firmware, Outcome::CouldNotCheck),
              UpdateCheckFlow::certificateRefusedText());
    EXPECT_EQ(server.requests, 0);
    // The name no longer resolves: the network is to blame, and the tip says so.
    names.names.clear();
    EXPECT_EQ(run(), Outcome::CouldNotCheck);
    EXPECT_EQ(flow.tipText(UpdateCheckFlow::Kind::Firmware, Outcome::CouldNotCheck),
              UpdateCheckFlow::couldNotCheckText());
    flow.setTimeoutMs(VersionCheckService::kDefaultTimeoutMs);
    vn_functions::setUpdateServiceHost(QString());
}

// The rule itself, address by address: a mix is judged the same in every order,
// on the first hop and on a redirect from outside.
TEST(DownloadAnswer, EveryAddressOfAHopCountsInAnyOrder)
{
    const struct {
        const char* name;
        Addresses addresses;
        bool firstHop, fromOutside;  // allowed as the first hop; as a redirect from an outside start
    } cases[] = {
        {"outside and this machine", {at("203.0.113.5"), at("127.0.0.1")}, false, false},
        {"outside and link-local", {at("203.0.113.5"), at("169.254.169.254")}, false, false},
        {"outside and IPv6 link-local", {at("2001:db8::5"), at("fe80::1")}, false, false},
        {"outside and a mapped loopback", {at("2001:db8::5"), at("::ffff:127.0.0.1")}, false, false},
        {"outside and a mapped link-local", {at("203.0.113.5"), at("::ffff:169.254.1.1")}, false, false},
        {"outside and the any-address", {at("203.0.113.5"), at("::")}, false, false},
        {"this machine and link-local", {at("127.0.0.1"), at("169.254.1.1")}, false, false},
        {"this machine twice over", {at("127.0.0.1"), at("::1"), at("::ffff:127.0.0.1")}, true, false},
        {"outside twice over", {at("203.0.113.5"), at("2001:db8::5")}, true, true},
    };
    for (const auto& c : cases) {
        for (bool reversed : {false, true}) {
            Addresses a = c.addresses;
            if (reversed)
                std::reverse(a.begin(), a.end());
            const std::string name = std::string(c.name) + (reversed ? ", reversed" : "");
            DownloadAnswer first(100, QUrl(QStringLiteral("https://mixed.test/f")));
            EXPECT_EQ(first.resolved(a), c.firstHop) << name;
            if (!c.firstHop) {
                EXPECT_EQ(first.failure(), Failure::NearAddress) << name;
            }
            DownloadAnswer hop(100, QUrl(QStringLiteral("https://files.example.com/f")));
            ASSERT_TRUE(hop.resolved({at("198.51.100.7")})) << name;
            ASSERT_TRUE(hop.redirect(QUrl(QStringLiteral("https://mixed.test/f")))) << name;
            EXPECT_EQ(hop.resolved(a), c.fromOutside) << name;
            if (!c.fromOutside) {
                EXPECT_EQ(hop.failure(), Failure::Redirect) << name;
            }
        }
    }
}

TEST(HttpFetch, TheTwoFamiliesTakeTurns)
{
    const Addresses in{at("2001:db8::1"), at("2001:db8::2"), at("2001:db8::3"), at("192.0.2.1"), at("192.0.2.2")};
    const Addresses want{at("2001:db8::1"), at("192.0.2.1"), at("2001:db8::2"), at("192.0.2.2"), at("2001:db8::3")};
    EXPECT_EQ(HttpFetch::tryingOrder(in), want);
    EXPECT_EQ(HttpFetch::tryingOrder({at("192.0.2.1"), at("192.0.2.2")}),
              Addresses({at("192.0.2.1"), at("192.0.2.2")}));
    EXPECT_TRUE(HttpFetch::tryingOrder({}).isEmpty());
}

}  // namespace
