// Export then import of every preset of a unit: the unit gets back exactly the
// bytes it gave, through the library's own compression and a file on disk.

#include "model/preset/edit_tests/UnitLink.h"

#include "model/MessageAddress.h"
#include "model/VNBaseDefine.h"
#include "model/files/VNPresetFileCodec.h"
#include "model/files/VNPresetFiles.h"
#include "model/preset/PresetByteReader.h"
#include "model/preset/PresetLink.h"
#include "model/preset/UnitLayout.h"
#include "model/preset/VNModelPresetControl.h"
#include "usb_tools/DeviceManager.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "usb_tools/thirdTools/EventBus/VNEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHash>

using namespace edits;

namespace {

// Answers from the unit arrive as signals and bus events while pump() runs. The handlers only
// store them in the members, and a test sends a request and then pumps until the matching member
// shows the answer.
class FilesUnit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // FAIL leaves SetUp, and GoogleTest then skips the test body, so no test tries to start a
        // unit that isn't there.
        if (!unitBinariesPresent())
            FAIL() << "needs vn-virtual-unit and libVNUSBTools.so in \"" << binDir().toStdString()
                      << "\": set VN_TEST_BIN_DIR to the build's bin/ folder and VN_SOURCE_DIR to the source tree, as ctest does";
        auto &c = VNModelPresetControl::sharedInstance();
        // The control object is a singleton shared by all tests of this program, so what an
        // earlier test left in it is cleared first.
        c.resetForTest();
        UnitLayout::set(PresetLayout::stage());
        // m_context ties the connection to the fixture: Qt drops it when the fixture is destroyed,
        // and the handler can't run with a dead this pointer while the singleton lives on.
        QObject::connect(&c, &VNModelPresetControl::presetExport, &m_context,
                         [this](int index, const QByteArray &data) { m_exported[index] = data; });
        QObject::connect(&c, &VNModelPresetControl::operate, &m_context, [this](int code, const QByteArray &data) {
            if (code != int(MessageAddress::operationResult))
                return;
            // The result message holds the address it answers, the outcome and the preset
            // location, in this order. The reader is checked once after the three reads, and
            // results for other addresses are ignored.
            PresetByteReader r(data);
            const int address = r.i32();
            const int ok = r.i32();
            const int index = r.i32();
            if (r.ok() && address == int(MessageAddress::presetTransfer))
                m_imported[index] = ok;
        });
        GlobalEventBus::instance().on<VNMessageNoticeEvent>(&m_context, [this](const VNMessageNoticeEvent &e) {
            // The bytes are copied, so the log outlives the event. The first four are kept here,
            // and exportDeviceLog takes them off.
            if (e.address == int32_t(MessageAddress::systemLog))
                m_log = QByteArray(reinterpret_cast<const char *>(e.data.data()), qsizetype(e.data.size()));
            if (e.address == int32_t(MessageAddress::presetList))
                m_listArrived = true;
        });
    }

    QByteArray exportOne(int index)
    {
        // An answer from an earlier export of this preset would end the wait at once and return
        // old bytes. If no answer comes, value() gives an empty array, which the callers notice.
        m_exported.remove(index);
        VNModelPresetControl::sharedInstance().requestPresetExportWithIndex(index);
        pump([&] { return m_exported.contains(index); });
        return m_exported.value(index);
    }

    QObject m_context;
    QHash<int, QByteArray> m_exported;
    QHash<int, int> m_imported;
    QByteArray m_log;
    bool m_listArrived = false;
};

} // namespace

TEST_F(FilesUnit, EveryPresetComesBackByteForByte)
{
    UnitProcess unit;
    ASSERT_TRUE(unit.start());
    ASSERT_TRUE(UnitProcess::connect());
    auto &c = VNModelPresetControl::sharedInstance();
    c.startLoadPresetList();
    // The list has to be there before the loop, because the file names are made from its preset
    // names.
    ASSERT_TRUE(pump([&] { return m_listArrived; }));
    ASSERT_EQ(c.presetList.size(), VNModelPresetControl::kPresetCount);

    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    QHash<int, QByteArray> original;
    QHash<int, QString> files;
    for (int i = 0; i < VNModelPresetControl::kPresetCount; ++i) {
        const QByteArray bytes = exportOne(i);
        ASSERT_FALSE(bytes.isEmpty()) << "preset " << i << " was not exported";
        original[i] = bytes;
        const QString base = VNPresetFiles::presetBaseName(i, c.presetList[i].name, "Corvane II Stage");
        files[i] = VNPresetFiles::exportToFolder(dir.path(), base, "prst", bytes);
        ASSERT_FALSE(files[i].isEmpty()) << "preset " << i << " was not written";
    }
    // One file for each preset shows that no export replaced another, even where presets share a
    // name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), VNModelPresetControl::kPresetCount);

    // Into the same places: the unit stores each and reports it.
    for (int i = 0; i < VNModelPresetControl::kPresetCount; ++i) {
        // Forgets any earlier result, so that the wait below ends on the answer to this import.
        // The next import starts only after the unit has reported this one.
        m_imported.remove(i);
        QString why;
        ASSERT_TRUE(VNPresetFiles::importPreset(files[i], i, &why)) << i << ": " << why.toStdString();
        ASSERT_TRUE(pump([&] { return m_imported.contains(i); })) << "no result for " << i;
        EXPECT_EQ(m_imported.value(i), 1) << i;
    }
    // Reading back starts after the last import, so an import that changed some other location is
    // found too.
    for (int i = 0; i < VNModelPresetControl::kPresetCount; ++i)
        ASSERT_EQ(exportOne(i), original[i]) << "preset " << i;
    std::printf("300 presets out, in and out again in %lld ms\n", static_cast<long long>(clock.elapsed()));
}

TEST_F(FilesUnit, ImportingElsewhereCopiesThePresetAndTheListEntry)
{
    UnitProcess unit;
    ASSERT_TRUE(unit.start());
    ASSERT_TRUE(UnitProcess::connect());
    auto &c = VNModelPresetControl::sharedInstance();
    c.startLoadPresetList();
    ASSERT_TRUE(pump([&] { return m_listArrived; }));
    QTemporaryDir dir;
    const QByteArray bytes = exportOne(17);
    const QString path = VNPresetFiles::exportToFolder(dir.path(), "seventeen", "prst", bytes);
    // The target differs from the source. Location 250 must then return the bytes of preset 17,
    // and its list entry must carry the new name without loading the list again.
    ASSERT_TRUE(VNPresetFiles::importPreset(path, 250));
    ASSERT_TRUE(pump([&] { return m_imported.contains(250); }));
    EXPECT_EQ(exportOne(250), bytes);
    EXPECT_EQ(c.presetList[250].name, c.presetList[17].name);
}

TEST_F(FilesUnit, TheUnitsLogIsSavedAsSyslog)
{
    UnitProcess unit;
    ASSERT_TRUE(unit.start());
    ASSERT_TRUE(UnitProcess::connect());
    PresetLink::request(MessageAddress::systemLog);
    ASSERT_TRUE(pump([&] { return !m_log.isEmpty(); }));
    QTemporaryDir dir;
    const QString path = VNPresetFiles::exportDeviceLog(dir.path(), m_log);
    EXPECT_EQ(QFileInfo(path).fileName(), "Syslog.log");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto compressed = VNPresetFileCodec::decode(f.readAll());
    ASSERT_TRUE(compressed);
    const VNBytes in(compressed->begin(), compressed->end());
    // The file is unpacked with the library's own decompression, which shows that a log saved here
    // can be read by the library itself.
    const VNBytes out = VNDeviceManager::startDecompressData(in);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size())), m_log.mid(4));
    EXPECT_EQ(QFileInfo(VNPresetFiles::exportDeviceLog(dir.path(), m_log)).fileName(), "Syslog 1.log");
}

// The tests need their own main: pump() and the signals rely on a QCoreApplication. The socket of
// the virtual unit, the library path and the timing scale are all set before RUN_ALL_TESTS,
// because the tests connect as soon as they run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("VNUSBTOOLS_LOOPBACK", unitSocket().toUtf8());
    DeviceManager::setLibraryPath(binDir() + "/libVNUSBTools.so");
    VNLinkTiming::setScale(0.05);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
