#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "LocalHttpServer.h"
#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "model/global/GlobalDataStruct.h"
#include "res/AppPreferences.h"
#include "res/vn_functions.h"

namespace {

using Kind = UpdateCheckFlow::Kind;
using Outcome = UpdateCheckFlow::Outcome;

const QString kStage = QStringLiteral("Corvane II Stage");

QByteArray targetFor(const QString& device)
{
    return VersionCheckService::checkUrlFor(device).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        vn_functions::setUpdateServiceHost(server.base());
        UpdateCheckFlow::instance().setTimeoutMs(300);
        resetFlags();
    }
    void TearDown() override { vn_functions::setUpdateServiceHost(QString()); }
    static void resetFlags()
    {
        auto& g = GlobalDataStruct::sharedInstance();
        g.softwareUpdateAvailable = false;
        g.firmwareUpdateAvailable = false;
    }
    void answer(const QByteArray& body, int status = 200, const QString& device = kStage)
    {
        LocalHttpServer::Response r;
        r.status = status;
        r.body = body;
        server.clear();
        server.route(targetFor(device), r);
    }
    // Runs one check to its dialog and returns what it ended in.
    std::optional<Outcome> run(Kind kind, const QString& firmware, const QString& device = kStage)
    {
        std::optional<Outcome> got;
        QObject probe;
        QObject::connect(&UpdateCheckFlow::instance(), &UpdateCheckFlow::outcome, &probe,
                         [&got](Outcome o) { got = o; });
        if (!UpdateCheckFlow::instance().start(kind, device, firmware))
            return std::nullopt;
        (void)QTest::qWaitFor([&] { return got.has_value(); }, 5000);
        return got;
    }
    LocalHttpServer server;
};

QByteArray entries(std::initializer_list<std::pair<const char*, const char*>> list)
{
    QByteArray out = R"({"code":200,"data":[)";
    bool first = true;
    for (const auto& [v, f] : list) {
        out += (first ? "" : ",") + QByteArray(R"({"version":")") + v + R"(","fmwr_ver":")" + f + R"("})";
        first = false;
    }
    return out + "]}";
}

TEST_F(UpdateFlow, VersionTableForBothKinds)
{
    struct Case {
        const char* name;
        Kind kind;
        QString firmware;
        QByteArray body;
        Outcome want;
        bool softwareFlag, firmwareFlag;
    } cases[] = {
        {"empty data", Kind::Editor, "V1.0.5", R"({"code":200,"data":[]})", Outcome::Latest, false, false},
        {"empty data, firmware", Kind::Firmware, "V1.0.5", R"({"code":200,"data":[]})", Outcome::Latest, false, false},
        {"JSON code 500", Kind::Firmware, "V1.0.5", R"({"code":500,"data":[{"version":"9.0.0","fmwr_ver":"9.0.0"}]})",
         Outcome::Latest, false, false},
        {"editor equal", Kind::Editor, "V1.0.5", entries({{"1.0.3", "1.0.5"}}), Outcome::Latest, false, false},
        {"editor 1.0.10", Kind::Editor, "V1.0.5", entries({{"1.0.10", "1.0.5"}}), Outcome::Offer, true, false},
        {"editor V1.0.4", Kind::Editor, "V1.0.5", entries({{"V1.0.4", "1.0.5"}}), Outcome::Offer, true, false},
        {"unit 1.0.4,1.0.5", Kind::Firmware, "V1.0.5", entries({{"1.0.3", "1.0.4,1.0.5"}}), Outcome::Latest, false, false},
        {"unit 1.0.5,1.0.6", Kind::Firmware, "V1.0.5", entries({{"1.0.3", "1.0.5,1.0.6"}}), Outcome::Offer, false, true},
        {"B1.0.7 as 1.0.7", Kind::Firmware, "B1.0.7", entries({{"1.0.3", "1.0.7"}}), Outcome::Latest, false, false},
        {"B1.0.7 older", Kind::Firmware, "B1.0.7", entries({{"1.0.3", "1.0.8"}}), Outcome::Offer, false, true},
        {"editor kind, newer firmware only", Kind::Editor, "V1.0.5", entries({{"1.0.3", "1.0.6"}}), Outcome::Latest,
         false, true},
    };
    for (const Case& c : cases) {
        resetFlags();
        answer(c.body);
        EXPECT_EQ(run(c.kind, c.firmware), c.want) << c.name;
        const auto& g = GlobalDataStruct::sharedInstance();
        EXPECT_EQ(g.softwareUpdateAvailable, c.softwareFlag) << c.name;
        EXPECT_EQ(g.firmwareUpdateAvailable, c.firmwareFlag) << c.name;
    }
    // A flag raised earlier stays when a later check finds nothing newer, or fails.
    resetFlags();
    answer(entries({{"1.0.3", "1.0.6"}}));
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::Offer);
    answer(entries({}));
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::Latest);
    answer("nonsense");
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck);
    EXPECT_TRUE(GlobalDataStruct::sharedInstance().firmwareUpdateAvailable);
}

TEST_F(UpdateFlow, HostileAnswersCouldNotCheckAndSetNothing)
{
    const QByteArray newer = entries({{"9.9.9", "9.9.9"}});
    struct Case {
        const char* name;
        LocalHttpServer::Response r;
    } cases[] = {
        {"not JSON", {200, "<html>hello</html>", "text/html", true, -1, false, {}}},
        {"2 MB body", {200, "{\"code\":200,\"data\":[" + QByteArray(2 * 1024 * 1024, ' ') + "]}", "application/json", true, -1, false, {}}},
        {"data missing", {200, R"({"code":200})", "application/json", true, -1, false, {}}},
        {"data not a list", {200, R"({"code":200,"data":{"version":"9.9.9"}})", "application/json", true, -1, false, {}}},
        {"version a number", {200, R"({"code":200,"data":[{"version":9,"fmwr_ver":"9.9.9"}]})", "application/json", true, -1, false, {}}},
        {"HTTP 500 holding a good answer", {500, newer, "application/json", true, -1, false, {}}},
        {"stall", {200, newer, "application/json", true, -1, true, {}}},
        {"redirect to plain http elsewhere", {302, {}, "text/html", true, -1, false, "http://192.0.2.1/x"}},
        {"truncated body", {200, newer, "application/json", true, 10, false, {}}},
    };
    for (const Case& c : cases) {
        resetFlags();
        server.clear();
        server.route(targetFor(kStage), c.r);
        EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck) << c.name;
        EXPECT_FALSE(GlobalDataStruct::sharedInstance().firmwareUpdateAvailable) << c.name;
        EXPECT_FALSE(GlobalDataStruct::sharedInstance().softwareUpdateAvailable) << c.name;
    }
    // An HTML 404 (nothing routed), no host, an unknown unit, no unit version.
    server.clear();
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck) << "404";
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5"), QStringLiteral("Other Unit")), Outcome::CouldNotCheck);
    answer(newer);
    EXPECT_EQ(run(Kind::Firmware, QString()), Outcome::CouldNotCheck) << "no unit version";
    vn_functions::setUpdateServiceHost(QString());
    const int before = server.requests;
    EXPECT_EQ(run(Kind::Editor, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck) << "no host";
    EXPECT_EQ(server.requests, before);
    EXPECT_FALSE(GlobalDataStruct::sharedInstance().firmwareUpdateAvailable);
}

TEST_F(UpdateFlow, ASecondCheckWhileOneRunsDoesNothing)
{
    LocalHttpServer::Response slow;
    slow.body = entries({});
    slow.stall = true;
    server.route(targetFor(kStage), slow);
    int outcomes = 0;
    QObject probe;
    QObject::connect(&UpdateCheckFlow::instance(), &UpdateCheckFlow::outcome, &probe, [&] { ++outcomes; });
    ASSERT_TRUE(UpdateCheckFlow::instance().start(Kind::Firmware, kStage, QStringLiteral("V1.0.5")));
    EXPECT_TRUE(UpdateCheckFlow::instance().isRunning());
    EXPECT_FALSE(UpdateCheckFlow::instance().start(Kind::Editor, kStage, QStringLiteral("V1.0.5")));
    (void)QTest::qWaitFor([&] { return outcomes > 0; }, 5000);
    QTest::qWait(50);
    EXPECT_EQ(outcomes, 1);
    EXPECT_EQ(server.requests, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir prefs;
    AppPreferences::openStore(prefs.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
