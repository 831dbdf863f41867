/*
 * Checks the catalogue on its compiled-in asset and together with its neighbours: a load started
 * by onInit must be announced once on the global event bus, a conversion must use the current
 * locale's text, and preset file names must step aside for files on disk. The load finishes later
 * than onInit returns, so the first test waits before it looks at the list.
 */
#include "model/catalogue/VNModelManagerCenter.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/testing/LinkWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

void spin(const std::function<bool()> &done, int ms)
{
    (void)linkWaitFor(done, ms);
}

} // namespace

TEST(CatalogueCore, CompiledInAssetLoadsAndIsAnnouncedOnTheBus)
{
    QObject context;
    int announced = 0;
    GlobalEventBus::instance().on<VNloadJsonFinishEvent>(&context, [&](const VNloadJsonFinishEvent &) { ++announced; });

    VNModelManagerCenter c;
    EXPECT_EQ(c.assetPath(), ":/assets/data/algorithm.json");
    c.onInit();
    spin([&] { return announced == 1; }, 5000);
    ASSERT_EQ(announced, 1) << c.lastError().toStdString();
    EXPECT_EQ(c.modelCategoryList().size(), 16);
    EXPECT_EQ(c.getCategoryName(7), QStringLiteral("IR"));

    // A malformed text announces nothing.
    EXPECT_EQ(c.loadFromData("{"), VNModelManagerCenter::LoadOutcome::Failed);
    // The predicate never holds, so this waits out the full time and gives a late announcement the
    // chance to show up in the count.
    spin([] { return false; }, 100);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(c.modelCategoryList().size(), 16);
}

TEST(CatalogueCore, MuteComesFromTheTextTable)
{
    // The locale is shared by the whole process, so the old one is put back at the end for later
    // tests.
    const QString before = VNLocalizations::currentLocale();
    VNLocalizations::setCurrentLocale("zh_CN");
    const QString mute = VNLocalizations::tr("Mute");
    EXPECT_EQ(VNModelManagerCenter::getControlsConversionValue("ValToStr_116", -61, 1), mute);
    EXPECT_EQ(VNModelManagerCenter::getControlsConversionValueNumber("ValToStr_116", mute), -61);
    VNLocalizations::setCurrentLocale(before);
}

TEST(CatalogueCore, PresetFileNamesThroughTheCatalogue)
{
    QTemporaryDir dir;
    const QString first = VNModelManagerCenter::getSaveFileWithSavePath(dir.path(), "Lead");
    EXPECT_EQ(first, dir.path() + "/Lead.prst");
    // Creating the empty file takes the name, so asking for "Lead" again must give "Lead 1".
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(VNModelManagerCenter::getSaveFileWithSavePath(dir.path(), "Lead"), dir.path() + "/Lead 1.prst");
    EXPECT_EQ(VNModelManagerCenter::getSaveFileWithSavePathWithExtern(dir.path(), "Syslog", "log"),
              dir.path() + "/Syslog.log");
    EXPECT_FALSE(VNModelManagerCenter::importPreset(dir.filePath("missing.prst"), 0));
}
