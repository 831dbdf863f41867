// The edits' writes as the simulated unit receives them: the golden table,
// checked at the far end of the real library and the loopback link.

#include "GoldenWrites.h"
#include "UnitLink.h"

#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"

#include <gtest/gtest.h>

using namespace edits;

TEST(EditsUnit, TheUnitReceivesEveryGoldenWrite)
{
    if (!unitBinariesPresent())
        GTEST_SKIP() << "needs vn-virtual-unit and libVNUSBTools.so in " << binDir().toStdString();
    UnitProcess unit;
    ASSERT_TRUE(unit.start());
    ASSERT_TRUE(UnitProcess::connect()) << "the unit was not found";
    for (const GoldenCase &g : goldenCases()) {
        SCOPED_TRACE(g.name);
        const qsizetype mark = unit.records().size();
        auto &c = freshControl();
        g.op(c);
        // Each case's writes reach the unit before the next case, so that the
        // library's queue never merges two of them.
        ASSERT_TRUE(pump([&] { return !c.editWritesPending() && unit.writesSince(mark).size() >= g.writes.size(); }))
            << "only " << unit.writesSince(mark).size() << " writes arrived";
        const QList<UnitRecord> got = unit.writesSince(mark);
        ASSERT_EQ(got.size(), g.writes.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].address, g.writes[i].address) << i;
            EXPECT_EQ(got[i].payload.toHex(' '), hex(g.writes[i].payload).toHex(' ')) << i;
        }
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("VNUSBTOOLS_LOOPBACK", unitSocket().toUtf8());
    DeviceManager::setLibraryPath(binDir() + "/libVNUSBTools.so");
    VNLinkTiming::setScale(0.05);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
