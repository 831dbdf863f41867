/*
 * Drives VersionCheckService and VNAppBar against a small HTTP server on the loopback address, in
 * the same thread, so an answer arrives only while a test runs the event loop. A test points the
 * update host at its server, starts a check, waits in qWaitFor for a signal or a state that marks
 * the end, and then compares the outcome. The host, the page index and the fields of
 * GlobalDataStruct are shared by the tests, so each test sets the ones it depends on before it
 * starts.
 */
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/AppBar/AppBarTab.h"
#include "Views/AppBar/MainPageController.h"
#include "Views/AppBar/VNAppBar.h"
#include "Views/AppBar/VersionCheckService.h"
#include "model/global/GlobalDataStruct.h"
#include "res/vn_functions.h"

namespace {

// A version service on 127.0.0.1 that answers every request with one canned body,
// or never answers.
class LocalVersionServer : public QObject {
public:
    explicit LocalVersionServer(QByteArray body, bool silent = false)
        : m_body(std::move(body))
        , m_silent(silent)
    {
        // Listening without a port number lets the system pick a free one, so host() has a usable
        // address only after construction.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_request += s->readAll();
                    // A request can arrive in pieces, so nothing is answered before the blank line
                    // that ends the headers. A silent server returns here with the socket left
                    // open: the client sees neither data nor a close, and only its own timeout can
                    // end the check.
                    if (!m_request.contains("\r\n\r\n") || m_silent)
                        return;
                    ++requests;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                             "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // The socket closes only after the pending bytes are written, so the whole
                    // body still reaches the client.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray lastRequest() const { return m_request; }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
    QByteArray m_request;
    bool m_silent;
};

struct Outcome {
    bool ok = false;
    VersionCheckResult result;
};

// Runs one check to its end against the given server, with firmware as the installed version. The
// wait is 3000 ms longer than the service's own timeout, so a timeout is seen as a failed signal
// rather than as a wait that ran out.
Outcome runCheck(LocalVersionServer& server, const QString& firmware, int timeoutMs = 3000)
{
    vn_functions::setUpdateServiceHost(server.host());
    VersionCheckService svc;
    svc.setTimeoutMs(timeoutMs);
    // Both spies are attached before start() so that no signal can be missed.
    QSignalSpy done(&svc, &VersionCheckService::finished);
    QSignalSpy failed(&svc, &VersionCheckService::failed);
    EXPECT_TRUE(svc.start(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stomp")), firmware));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.size() + failed.size() > 0; }, timeoutMs + 3000));
    Outcome o;
    // A failed check leaves the result at its defaults, which is why the failing cases below
    // expect both update flags to be false.
    o.ok = done.size() == 1;
    if (o.ok)
        o.result = done.first().first().value<VersionCheckResult>();
    return o;
}

TEST(UiVersionCheck, AnswersOfTheLoopbackService)
{
    struct Case {
        const char* name;
        QByteArray body;
        const char* firmware;
        bool ok, editor, fw;
    };
    // The version pairs are chosen to catch wrong comparisons. 1.0.10 must count as a newer editor
    // while 1.0.3 must not, although plain text order puts 1.0.10 first. In the list 1.1.0,1.3.0
    // only the second entry is above V1.2.0, and that is enough for an update. An empty list is a
    // valid answer without updates, while the oversized body is well-formed JSON that must fail
    // for its length alone.
    const Case cases[] = {
        {"newer editor", R"({"code":200,"data":[{"version":"1.0.10","fmwr_ver":"1.0.0"}]})", "V1.2.0", true, true, false},
        {"same editor", R"({"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.2.0"}]})", "V1.2.0", true, false, false},
        {"newer firmware", R"({"code":200,"data":[{"version":"1.0.0","fmwr_ver":"1.1.0,1.3.0"}]})", "V1.2.0", true, false, true},
        {"loader firmware text", R"({"code":200,"data":[{"version":"1.0.0","fmwr_ver":"1.0.8"}]})", "B1.0.7", true, false, true},
        {"empty list", R"({"code":200,"data":[]})", "V1.0.4", true, false, false},
        {"code as text", R"({"code":"200","data":[{"version":"9.0.0","fmwr_ver":"9.0.0"}]})", "V1.0.4", false, false, false},
        {"not json", "<html>busy</html>", "V1.0.4", false, false, false},
        {"data not a list", R"({"code":200,"data":{"version":"9.0.0"}})", "V1.0.4", false, false, false},
        {"entry missing fmwr_ver", R"({"code":200,"data":[{"version":"9.0.0"}]})", "V1.0.4", false, false, false},
        {"oversized", QByteArray("{\"code\":200,\"data\":[],\"pad\":\"") + QByteArray(VersionCheckService::kMaxAnswerBytes, 'x') + "\"}", "V1.0.4", false, false, false},
    };
    for (const Case& c : cases) {
        // A new server for each case keeps lastRequest() starting with that case's own request
        // line.
        LocalVersionServer server(c.body);
        const Outcome o = runCheck(server, QString::fromLatin1(c.firmware));
        EXPECT_EQ(o.ok, c.ok) << c.name;
        EXPECT_EQ(o.result.softwareUpdateAvailable, c.editor) << c.name;
        EXPECT_EQ(o.result.firmwareUpdateAvailable, c.fw) << c.name;
        // This holds for the failing cases too, since the request goes out before the answer is
        // judged. The number before the version depends on the model name: 13 for this one, 12 for
        // the MIDI model in the host test below.
        EXPECT_TRUE(server.lastRequest().startsWith(
            "GET /software_info/tp5/public/index.php?s=/getAppInfo/13/1.0.0 HTTP/1.1"))
            << c.name << server.lastRequest().left(80).toStdString();
    }
}

TEST(UiVersionCheck, SilentServiceTimesOutAsAFailureAndASecondCheckIsIgnored)
{
    LocalVersionServer server("", true);
    vn_functions::setUpdateServiceHost(server.host());
    VersionCheckService svc;
    svc.setTimeoutMs(300);
    QSignalSpy done(&svc, &VersionCheckService::finished);
    QSignalSpy failed(&svc, &VersionCheckService::failed);
    const QUrl url = VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage"));
    ASSERT_TRUE(svc.start(url, QStringLiteral("V1.0.4")));
    // A start during a running check is refused and must leave the first one alone: the single
    // failure counted below belongs to the first call.
    EXPECT_FALSE(svc.start(url, QStringLiteral("V1.0.4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 1; }, 3000));
    EXPECT_EQ(done.size(), 0);
    EXPECT_FALSE(svc.isRunning());
}

TEST(UiVersionCheck, NoHostMeansNoCheckAndPlainHttpOnlyForLoopback)
{
    vn_functions::setUpdateServiceHost(QString());
    // The environment variable is removed as well, so that a value set on the machine running the
    // test cannot supply a host.
    qunsetenv("VN_UPDATE_SERVICE_HOST");
    EXPECT_TRUE(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).isEmpty());
    // The scheme is the same as in the loopback case below; only the host differs, and that alone
    // makes the URL empty.
    vn_functions::setUpdateServiceHost(QStringLiteral("http://updates.example.com"));
    EXPECT_TRUE(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).isEmpty());
    vn_functions::setUpdateServiceHost(QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II MIDI")).toString(),
              QStringLiteral("http://127.0.0.1:8080/software_info/tp5/public/index.php?s=/getAppInfo/12/1.0.0"));
    vn_functions::setUpdateServiceHost(QString());
}

TEST(UiAppBar, RedDotAfterANewerAnswerAndTabsSetThePageIndex)
{
    LocalVersionServer server(R"({"code":200,"data":[{"version":"1.0.0","fmwr_ver":"1.0.9"}]})");
    vn_functions::setUpdateServiceHost(server.host());
    // The installed version must be in place before the bar is built, because the bar starts its
    // check by itself.
    GlobalDataStruct::sharedInstance().firwareVersion = QStringLiteral("V1.0.4");
    // Starting from page 0 makes the click on tab 2 a real change of the shared index.
    MainPageController::instance().setPageIndex(0);
    VNAppBar bar(QStringLiteral("Corvane II Stomp"));
    bar.resize(1300, 76);
    bar.show();
    // Attaching the spy after construction is early enough: the answer needs the event loop, which
    // first runs in the qWaitFor below.
    QSignalSpy checked(&bar, &VNAppBar::updateCheckDone);
    EXPECT_EQ(bar.navLogoPath(), QStringLiteral("assets/image/Nav/nav_logo_stomp.png"));
    EXPECT_FALSE(bar.globalTabHasDot());
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked.size() == 1; }, 5000));
    EXPECT_TRUE(checked.first().first().toBool());
    EXPECT_TRUE(bar.globalTabHasDot());
    // The answer offers firmware 1.0.9 against the installed V1.0.4 but no newer editor, so just
    // one of the two flags is set.
    EXPECT_TRUE(GlobalDataStruct::sharedInstance().firmwareUpdateAvailable);
    EXPECT_FALSE(GlobalDataStruct::sharedInstance().softwareUpdateAvailable);

    QTest::mouseClick(bar.tab(2), Qt::LeftButton);
    EXPECT_EQ(MainPageController::instance().pageIndex(), 2);
    EXPECT_TRUE(bar.tab(2)->isSelected());
    QTest::mouseClick(bar.tab(0), Qt::LeftButton);
    EXPECT_EQ(MainPageController::instance().pageIndex(), 0);
    EXPECT_EQ(VNAppBar::getNavLogoPath(QStringLiteral("Corvane II MIDI")), QStringLiteral("assets/image/Nav/nav_logo_253.png"));
    // An unknown model name falls back to the stage logo.
    EXPECT_EQ(VNAppBar::getNavLogoPath(QStringLiteral("Something")), QStringLiteral("assets/image/Nav/nav_logo_stage.png"));
    vn_functions::setUpdateServiceHost(QString());
}

TEST(UiAppBar, AnAnswerAfterTheBarWentStillSetsTheFlags)
{
    LocalVersionServer server(R"({"code":200,"data":[{"version":"2.0.0","fmwr_ver":"1.0.0"}]})");
    vn_functions::setUpdateServiceHost(server.host());
    GlobalDataStruct::sharedInstance().firwareVersion = QStringLiteral("V1.0.4");
    auto bar = std::make_unique<VNAppBar>(QStringLiteral("Corvane II Stage"));
    // The QPointer becomes null when the service is deleted, so the test can watch an object it
    // doesn't own.
    QPointer<VersionCheckService> check = bar->versionCheck();
    ASSERT_TRUE(check && check->isRunning());
    EXPECT_FALSE(GlobalDataStruct::sharedInstance().softwareUpdateAvailable);
    // The bar goes while its check is still waiting. The service must outlive it, store the flags
    // and then delete itself; its disappearance is the sign that the answer has been handled.
    bar.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return check.isNull(); }, 5000));
    EXPECT_TRUE(GlobalDataStruct::sharedInstance().softwareUpdateAvailable);
    vn_functions::setUpdateServiceHost(QString());
}

}  // namespace
