/*
 * Takes picked WAV files through the whole import: the choice of files and slots, conversion where
 * the format needs it, one message per file, and the names request that closes the run. The import
 * tests share a Rig whose hooks record what the task asks for, while the test plays the unit by
 * handing in acknowledgements and names answers. Sends may leave from the event loop or after work
 * on another thread, so a test waits for a send before it answers. The task runner and the current
 * locale are process-wide, so tests reset them or put them back. The remaining tests cover the
 * catalogue's list controller and the pick and slot rules without a run.
 */
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Views/Editor/ir/IR_ImportTask.h"
#include "Views/Editor/ir/IrImportMessage.h"
#include "Views/Editor/ir/IrPickRules.h"
#include "Views/Global/Firmware/FirmwareImageCheck.h"
#include "model/files/VNUserFile.h"
#include "res/VNLocalizations.h"
#include "Views/Editor/ir/ir_list_controller.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "Views/Editor/ir/tests/WavFixture.h"
#include "model/task/VNask.h"
#include "model/task/VNaskMangager.h"
#include "usb_tools/testing/LinkWait.h"

// The import task on the runner with every collaborator replaced: sends are
// recorded with the time of a virtual clock that the test moves by firing
// the task's 5 s resend timer itself.
namespace {

using namespace wavfix;

// Callers assert the result, because the lines after a wait index into the list it waited for and
// would read past its end after a time-out.
bool waitFor(const std::function<bool()>& cond, int ms = 5000)
{
    return linkWaitFor(cond, ms);
}

// Twelve bytes: address, result and index, four bytes apiece. Result 1 accepts the file and 0
// refuses it. The index is normally the slot plus 30, so slot 3 is answered with 33.
QByteArray ack(int result, int index, quint32 address = 0x4000000)
{
    QByteArray b;
    put32(b, address);
    put32(b, quint32(result));
    put32(b, quint32(index));
    return b;
}

// The default format needs no conversion, so these files go straight to sending. Samples take
// three bytes: 30 bytes are 10 samples.
QByteArray directWav(int dataBytes) { return wav(Format{}, chunk("data", ramp(dataBytes))); }

// The hooks capture this, so a Rig must not move or be copied once a task was started. The task is
// the last member and is therefore destroyed first, while the counters and lists its hooks write
// to still exist.
struct Rig {
    struct Sent {
        int atMs;
        QByteArray payload;
    };
    std::vector<Sent> sent;
    int nowMs = 0;  // the virtual clock, nominal milliseconds
    int nameRequests = 0, timeouts = 0, closes = 0, successes = 0;
    QStringList errors;
    // The two answers of the latest prompt, kept so that a test can give them later, or give one
    // again after the prompt has closed.
    std::function<void()> skip, stop;
    QStringList converted;
    // Left empty, the convert hook answers an empty path, which the task takes as a failed
    // conversion.
    std::function<QString(const QString&)> convert;
    std::unique_ptr<IR_ImportTask> task;

    IR_ImportTask::Hooks hooks()
    {
        IR_ImportTask::Hooks h;
        // No real timer runs; a 20 s time-out is reached in no time by calling the fire methods.
        h.manualTimers = true;
        h.send = [this](const QByteArray& p) {
            sent.push_back({nowMs, p});
            return true;
        };
        // Called on a worker thread, so tests look at converted after waiting for something that
        // follows the conversion, such as the send or the prompt.
        h.convert = [this](const QString& path) {
            converted << path;
            return convert ? convert(path) : QString();
        };
        h.requestNames = [this] { ++nameRequests; };
        h.fileError = [this](const QString& name, std::function<void()> sk, std::function<void()> st) {
            errors << name;
            skip = sk;
            stop = st;
        };
        h.timedOut = [this] { ++timeouts; };
        h.closeDialogs = [this] { ++closes; };
        h.succeeded = [this] { ++successes; };
        return h;
    }
    // The three lists pair up by index. The bytes are passed in directly, so the paths need not
    // exist; they matter as the argument of the convert hook. Missing names are filled in: with
    // two files and no names they become f0.wav and f1.wav.
    void start(QList<int> dest, QList<QByteArray> files, QStringList names = {})
    {
        QStringList paths;
        for (int i = 0; i < files.size(); ++i) {
            paths << QStringLiteral("/nowhere/f%1.wav").arg(i);
            if (names.size() <= i)
                names << QStringLiteral("f%1.wav").arg(i);
        }
        task = std::make_unique<IR_ImportTask>(dest, paths, files, names, hooks());
        task->importIR();
    }
    // The clock moves before the timer fires, so a resend caused by the first tick is recorded at
    // 5000 and not at 0.
    void tick()
    {
        nowMs += IR_ImportTask::kResendMs;
        task->fireResendTimer();
    }
    // The message starts with the idnum, lowest byte first. Slots 0 to 49 give 30 to 79, so the
    // first byte holds the whole number.
    int idnumOf(size_t i) const { return quint8(sent.at(i).payload[0]); }
};

// The runner is one instance for the process, and a task left by one test would hold up the next.
// TearDown runs before the fixture's members are destroyed, so the reset happens while the rig's
// task still exists.
class IrImportTask : public ::testing::Test {
protected:
    void SetUp() override { VNaskMangager::instance().resetForTests(); }
    void TearDown() override { VNaskMangager::instance().resetForTests(); }
    Rig rig;
};

// Slots 3 and 7 carry the idnums 33 and 37. The names are requested once, after the last
// acknowledgement, and the run counts as a success when they arrive, not before.
TEST_F(IrImportTask, EachFileLeavesOnlyAfterItsPredecessorIsAcknowledged)
{
    rig.start({3, 7}, {directWav(300), directWav(10000)}, {"a.wav", "b.wav"});
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 1; }));
    EXPECT_EQ(rig.sent[0].payload, IrImportMessage::build(3, "a.wav", expectedIrData(ramp(300))));
    // Gives a second send that was wrongly queued the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.sent.size(), 1u) << "the second file waits for the first acknowledgement";
    EXPECT_TRUE(rig.task->acknowledge(ack(1, 33)));
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 2; }));
    EXPECT_EQ(rig.sent[1].payload, IrImportMessage::build(7, "b.wav", expectedIrData(ramp(10000))));
    EXPECT_EQ(rig.nameRequests, 0);
    EXPECT_TRUE(rig.task->acknowledge(ack(1, 37)));
    EXPECT_EQ(rig.nameRequests, 1);
    EXPECT_EQ(rig.successes, 0);
    rig.task->irNamesArrived();
    EXPECT_EQ(rig.successes, 1);
    EXPECT_EQ(rig.closes, 1);
    EXPECT_EQ(rig.task->input().sentCount, 2);
    // A finished run must leave the runner, or tasks queued behind it would not start.
    EXPECT_EQ(VNaskMangager::instance().taskCount(), 0);
}

// The first send is at 0 and three resends follow at 5, 10 and 15 s. The fourth interval, ending
// at 20 s, brings the time-out instead of a fifth send.
TEST_F(IrImportTask, WithoutAcknowledgementFourIdenticalSendsThenTheTimeOut)
{
    rig.start({0}, {directWav(30)});
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 1; }));
    for (int i = 0; i < 3; ++i)
        rig.tick();
    ASSERT_EQ(rig.sent.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.sent[i].atMs, int(i) * 5000);
        // A resend repeats the same bytes, so it carries the same idnum, and an answer to either
        // copy acknowledges the file.
        EXPECT_EQ(rig.sent[i].payload, rig.sent[0].payload);
    }
    EXPECT_EQ(rig.timeouts, 0);
    // The three resends are used up, so this tick aborts the run.
    rig.tick();
    EXPECT_EQ(rig.nowMs, 20000);
    EXPECT_EQ(rig.timeouts, 1);
    EXPECT_EQ(rig.sent.size(), 4u);
    EXPECT_EQ(rig.nameRequests, 1) << "the names are asked for again after an abort";
    EXPECT_EQ(VNaskMangager::instance().taskCount(), 0);
    EXPECT_EQ(IR_ImportTask::running(), nullptr);
    // Neither a late acknowledgement nor the names answer revive the run.
    EXPECT_FALSE(rig.task->acknowledge(ack(1, 30)));
    rig.task->irNamesArrived();
    rig.tick();
    EXPECT_EQ(rig.successes, 0);
    EXPECT_EQ(rig.sent.size(), 4u);
}

// Both copies of the first file may be answered. The first answer moves the run on to slot 1; the
// second then finds 31 expected, does not match with 30, and must not use up the new file's turn.
TEST_F(IrImportTask, AnAcknowledgementDelayedPastAResendAdvancesOnceAndTheSecondIsIgnored)
{
    rig.start({0, 1}, {directWav(30), directWav(60)});
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 1; }));
    rig.tick();  // 5 s: the resend
    ASSERT_EQ(rig.sent.size(), 2u);
    // Set by hand between two ticks: time passes without the resend timer firing.
    rig.nowMs = 6000;  // the first acknowledgement, late
    EXPECT_TRUE(rig.task->acknowledge(ack(1, 30)));
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 3; }));
    EXPECT_EQ(rig.idnumOf(2), 31);
    EXPECT_FALSE(rig.task->acknowledge(ack(1, 30))) << "the resend's acknowledgement is a duplicate";
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.sent.size(), 3u);
    // The duplicate left the second file in flight, still waiting for its own answer.
    EXPECT_EQ(rig.task->phase(), IR_ImportTask::Phase::AwaitingAck);
    EXPECT_TRUE(rig.task->acknowledge(ack(1, 31)));
    rig.task->irNamesArrived();
    EXPECT_EQ(rig.successes, 1);
}

// An answer is taken when its address fits, it is complete, and its index is either the idnum or
// the bare slot number. For slot 5 that means 35 or 5, but not 36.
TEST_F(IrImportTask, WhichAcknowledgementsBelongToTheFileInFlight)
{
    struct Case {
        const char* what;
        QByteArray reply;
        bool taken;
    } cases[] = {
        {"index = idnum", ack(1, 35), true},
        {"index = slot", ack(1, 5), true},
        {"other index", ack(1, 36), false},
        {"other address", ack(1, 35, 0x1000001), false},
        {"short reply", ack(1, 35).left(11), false},
    };
    for (const Case& c : cases) {
        // Cases that are not taken leave their run waiting on the runner, so it is cleared before
        // the next one starts.
        VNaskMangager::instance().resetForTests();
        Rig r;
        r.start({5}, {directWav(30)});
        ASSERT_TRUE(waitFor([&] { return r.sent.size() == 1; })) << c.what;
        EXPECT_EQ(r.task->acknowledge(c.reply), c.taken) << c.what;
        // With a single file an accepted answer is also the last one, so the names request shows
        // at once whether the run moved on.
        EXPECT_EQ(r.nameRequests, c.taken ? 1 : 0) << c.what;
    }
    // Slot 30's number is also slot 0's idnum: once slot 0 was sent, a late
    // answer for it does not pass for slot 30's.
    VNaskMangager::instance().resetForTests();
    Rig r;
    r.start({0, 30}, {directWav(30), directWav(30)});
    ASSERT_TRUE(waitFor([&] { return r.sent.size() == 1; }));
    EXPECT_TRUE(r.task->acknowledge(ack(1, 30)));
    ASSERT_TRUE(waitFor([&] { return r.sent.size() == 2; }));
    EXPECT_FALSE(r.task->acknowledge(ack(1, 30)));
    // Slot 30 has the idnum 60, which cannot be mistaken for another slot of this run.
    EXPECT_TRUE(r.task->acknowledge(ack(1, 60)));
}

// A refusal with result 0 is still this file's answer, so acknowledge() returns true and the
// prompt opens. Skipping goes on with the next slot; stopping closes the dialogs, asks for the
// names again and ends without success.
TEST_F(IrImportTask, ARefusedFileAsksAndOkSkipsWhileCancelEndsTheRun)
{
    rig.start({0, 1, 2}, {directWav(30), directWav(30), directWav(30)}, {"a.wav", "b.wav", "c.wav"});
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 1; }));
    EXPECT_TRUE(rig.task->acknowledge(ack(0, 30)));
    ASSERT_EQ(rig.errors, QStringList{"a.wav"});
    rig.tick();
    EXPECT_EQ(rig.sent.size(), 1u) << "no resend while the prompt is open";
    // Slot 1 goes out next, so the following refusal has to carry 31.
    rig.skip();
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 2; }));
    EXPECT_TRUE(rig.task->acknowledge(ack(0, 31)));
    ASSERT_EQ(rig.errors.size(), 2);
    rig.stop();
    EXPECT_EQ(rig.closes, 1);
    EXPECT_EQ(rig.nameRequests, 1);
    // The names answer after a stop refreshes the list but must not report the import as done.
    rig.task->irNamesArrived();
    EXPECT_EQ(rig.successes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.sent.size(), 2u);
    rig.skip();  // a second answer of a closed prompt does nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.sent.size(), 2u);
}

// A file that yields no data opens its prompt when its turn comes, not at the start, and the next
// one waits for the answer. Skipping the last file ends the run normally: the names are requested
// and success is reported although nothing was sent.
TEST_F(IrImportTask, FilesWithoutDataAskAtTheirTurnAndOkOnTheLastStillEndsTheRun)
{
    QByteArray notRiff = directWav(30);
    notRiff.replace(0, 4, "RIFX");
    // An oversized pick, a 37-byte file, not RIFF, no data chunk.
    rig.start({0, 1, 2, 3}, {QByteArray(), directWav(30).left(37), notRiff, wav(Format{}, chunk("LIST", "ab"))});
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(waitFor([&] { return rig.errors.size() == i + 1; })) << i;
        rig.skip();
    }
    EXPECT_TRUE(rig.sent.empty());
    // Files without usable data are not handed to the converter either.
    EXPECT_TRUE(rig.converted.isEmpty());
    EXPECT_EQ(rig.nameRequests, 1);
    rig.task->irNamesArrived();
    EXPECT_EQ(rig.successes, 1);
}

TEST_F(IrImportTask, OtherFormatsAreConvertedOffTheUiThreadAndTheResultCheckedAgain)
{
    QTemporaryDir dir;
    const QByteArray raw = frames(Format{}, 500);
    // What a converter writes: a JUNK chunk before the format chunk.
    QByteArray out = wav(Format{}, chunk("data", raw));
    // Offset 12 follows the RIFF tag, the size and the WAVE tag, four bytes apiece. The format
    // chunk is thus pushed back, and a reader that expects it at a fixed place would fail.
    out.insert(12, chunk("JUNK", QByteArray(28, '\0')));
    const QString convertedPath = dir.filePath("Temporary.wav");
    Qt::HANDLE uiThread = QThread::currentThreadId();
    Qt::HANDLE convertThread = nullptr;
    rig.convert = [&](const QString&) {
        convertThread = QThread::currentThreadId();
        writeFile(convertedPath, out);
        return convertedPath;
    };
    Format stereo;
    // Two channels rule out the direct way and force a conversion.
    stereo.channels = 2;
    rig.start({4}, {wav(stereo, chunk("data", frames(stereo, 500)))});
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 1; }));
    EXPECT_EQ(rig.converted, QStringList{"/nowhere/f0.wav"});
    EXPECT_NE(convertThread, uiThread);
    // The expected data comes from the mono samples in the converted file, not from the stereo
    // source.
    EXPECT_EQ(rig.sent[0].payload, IrImportMessage::build(4, "f0.wav", expectedIrData(raw)));
    EXPECT_FALSE(QFile::exists(convertedPath)) << "the converted file is deleted after reading";

    // A converter that fails, or answers a file the unit still cannot take.
    struct Case {
        const char* what;
        std::function<QString(const QString&)> convert;
        int readErrors;
    } cases[] = {
        {"no file", [](const QString&) { return QString(); }, 1},
        {"a folder", [&](const QString&) { return dir.path(); }, 1},
        {"still stereo", [&](const QString&) {
             writeFile(convertedPath, wav(stereo, chunk("data", frames(stereo, 10))));
             return convertedPath;
         }, 0},
    };
    for (const Case& c : cases) {
        VNaskMangager::instance().resetForTests();
        Rig r;
        r.convert = c.convert;
        Format f48;
        // 48 kHz is not taken directly, so these cases reach their converter.
        f48.rate = 48000;
        r.start({0}, {wav(f48, chunk("data", frames(f48, 10)))});
        ASSERT_TRUE(waitFor([&] { return r.errors.size() == 1; })) << c.what;
        EXPECT_TRUE(r.sent.empty()) << c.what;
        EXPECT_EQ(r.task->readErrors(), c.readErrors) << c.what;
    }
}

// The names timer ends the run just as the answer would, so a silent unit cannot keep the dialog
// open. Whichever comes second finds the run finished and changes nothing.
TEST_F(IrImportTask, AnUnansweredNamesRequestStillEndsTheRunOnce)
{
    rig.start({0}, {directWav(30)});
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 1; }));
    EXPECT_TRUE(rig.task->acknowledge(ack(1, 30)));
    EXPECT_EQ(rig.task->phase(), IR_ImportTask::Phase::AwaitingNames);
    rig.task->fireNamesTimer();
    EXPECT_EQ(rig.successes, 1);
    EXPECT_EQ(rig.closes, 1);
    rig.task->irNamesArrived();  // the late answer finishes nothing again
    rig.task->fireNamesTimer();
    EXPECT_EQ(rig.successes, 1);
    EXPECT_EQ(VNaskMangager::instance().taskCount(), 0);
}

// After cancel() the events that normally drive the run, namely the resend timer, an
// acknowledgement and the names answer, are all offered and must have no effect, not even a
// time-out report.
TEST_F(IrImportTask, CancelledMidImportNothingMoreLeavesAndNothingFinishes)
{
    rig.start({0, 1}, {directWav(30), directWav(30)});
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 1; }));
    rig.task->cancel();
    EXPECT_EQ(IR_ImportTask::running(), nullptr);
    EXPECT_EQ(VNaskMangager::instance().taskCount(), 0);
    rig.tick();
    EXPECT_FALSE(rig.task->acknowledge(ack(1, 30)));
    rig.task->irNamesArrived();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.successes, 0);
    EXPECT_EQ(rig.timeouts, 0);
}

TEST_F(IrImportTask, ATaskAddedBehindAnotherWaitsForIt)
{
    auto other = std::make_shared<VNask>();
    // A two-step task: the start input takes it from state 0 to 1, and input 9 from 1 to its end.
    // It therefore occupies the runner until the test sends 9.
    other->AddRunCallBack(0, VNask::kStartInput, nullptr, 1);
    other->AddRunCallBack(1, 9, nullptr, VNask::kEndState);
    VNaskMangager::instance().AddNewTask(other);
    VNaskMangager::instance().InputEvent(VNask::kStartInput);
    rig.start({0}, {directWav(30)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.sent.empty());
    EXPECT_EQ(other->state, 1) << "the running task was not fed the new task's start";
    // Ending the first task is enough: the import starts without a second call to importIR().
    VNaskMangager::instance().InputEvent(9);
    ASSERT_TRUE(waitFor([&] { return rig.sent.size() == 1; }));
}

TEST(IrListController, FollowsTheCataloguesUserIrList)
{
    VNModelManagerCenter catalogue;
    ir_list_controller::followCatalogue(&catalogue);
    ir_list_controller::followCatalogue(&catalogue);  // once is enough
    int changes = 0;
    catalogue.setUserIRList({VNUserIR("Room"), VNUserIR("User IR 2")});
    ir_list_controller* c = ir_list_controller::find();
    ASSERT_TRUE(c) << "registered by the first list";
    // Registering again returns the existing controller, so views and catalogue share one list.
    EXPECT_EQ(c, ir_list_controller::registerIfMissing());
    // Connected after the first list was set, so the count covers the second one alone.
    QObject::connect(c, &ir_list_controller::irListChanged, c, [&] { ++changes; });
    EXPECT_EQ(c->irList(), (QList<VNUserIR>{VNUserIR("Room"), VNUserIR("User IR 2")}));
    catalogue.setUserIRList({VNUserIR("Hall")});
    EXPECT_EQ(c->irList(), QList<VNUserIR>{VNUserIR("Hall")});
    EXPECT_EQ(changes, 2) << "emptied, then set";
}

TEST(IrPickRules, NamesCountsAndCharacters)
{
    // Fifty names are still accepted and a fifty-first is not; the slots run from 0 to 49.
    QStringList fifty;
    for (int i = 0; i < 50; ++i)
        fifty << QStringLiteral("ir%1.wav").arg(i);
    using V = IrPickRules::Verdict;
    EXPECT_EQ(IrPickRules::checkNames(fifty), V::Ok);
    EXPECT_EQ(IrPickRules::checkNames(fifty + QStringList{"one.wav"}), V::TooMany);
    EXPECT_EQ(IrPickRules::checkNames({"a.wav", "x.mp3"}), V::WrongType);
    EXPECT_EQ(IrPickRules::checkNames({"noext"}), V::WrongType);
    // The type check ignores case and wants .wav at the end, even if nothing comes before it.
    EXPECT_EQ(IrPickRules::checkNames({"voice.WAV", "a.wav.b.wav", ".wav"}), V::Ok);
    // One unsuitable name refuses the whole pick, good files included.
    EXPECT_EQ(IrPickRules::checkNames({"ok.wav", "co$t.wav"}), V::BadName);
    EXPECT_EQ(IrPickRules::checkNames({QStringLiteral(u"caf\u00e9.wav")}), V::BadName);
    // Taking out .wav would leave an empty name here, so the file name is kept as it is.
    EXPECT_EQ(IrImportMessage::irName(".wav"), ".wav");
    EXPECT_EQ(IrImportMessage::irName("a.wav.b.wav"), "a.b");
}

// Opening a pipe that has no writer blocks, and a device such as /dev/zero has no end, so both
// must be refused by type. A regression may show as a hanging test instead of a failed one.
TEST(IrPickRules, OnlyRegularFilesAreReadAndBigOnesAreLeftUnread)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath("big.wav");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets a length one byte over the limit without writing that much content.
        ASSERT_TRUE(f.resize(IrPickRules::kMaxFileBytes + 1));
    }
    const QString good = dir.filePath("good.wav");
    ASSERT_TRUE(writeFile(good, directWav(30)));
    IrPickRules::PickedFile f;
    using R = IrPickRules::ReadVerdict;
    EXPECT_EQ(IrPickRules::readPicked(fifo, &f), R::NotRegular);
    // A folder counts as unreadable, like a missing file, and not as a special file.
    EXPECT_EQ(IrPickRules::readPicked(dir.path(), &f), R::Unreadable);
    EXPECT_EQ(IrPickRules::readPicked(dir.filePath("missing.wav"), &f), R::Unreadable);
    EXPECT_EQ(IrPickRules::readPicked("/dev/zero", &f), R::NotRegular);
    // Too big is not a read failure: the verdict is Ok with the flag set and no bytes. The import
    // later treats the empty bytes as a file without data.
    EXPECT_EQ(IrPickRules::readPicked(big, &f), R::Ok);
    EXPECT_TRUE(f.oversized);
    EXPECT_TRUE(f.bytes.isEmpty());
    EXPECT_EQ(IrPickRules::readPicked(good, &f), R::Ok);
    // The same object is used again, so this also checks that the flag of the earlier read is
    // cleared.
    EXPECT_FALSE(f.oversized);
    EXPECT_EQ(f.bytes, directWav(30));
}

// A pipe or a device among the picks is found by its type alone, before any
// read; the prompt says so in the firmware page's words, in both languages.
TEST(IrPickRules, SpecialFilesAreNamedAsNotRegular)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.wav");
    // The link itself ends in .wav; what counts is the type of the file it points to.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString good = dir.filePath("good.wav");
    ASSERT_TRUE(writeFile(good, directWav(30)));
    EXPECT_EQ(IrPickRules::firstSpecialFile({good, fifo}), fifo);
    // The first special file in list order is reported, not the first pipe.
    EXPECT_EQ(IrPickRules::firstSpecialFile({good, zero, fifo}), zero);
    EXPECT_EQ(IrPickRules::firstSpecialFile({"/dev/zero"}), "/dev/zero");
    // Folders and missing files are passed over here, since readPicked() reports them as
    // unreadable.
    EXPECT_EQ(IrPickRules::firstSpecialFile({good, dir.path(), dir.filePath("missing.wav")}), QString());

    const QString key = IrPickRules::notRegularText();
    EXPECT_EQ(key, "This is not a regular file (it is a pipe, a device or another special file). "
                   "Please choose the WAV file again. ");
    const QString firmware = FirmwareImageCheck::refusalText(FirmwareImageCheck::Refusal::NotRegular);
    EXPECT_TRUE(firmware.startsWith(VNUserFile::notRegularFileText())) << firmware.toStdString();
    // The locale applies to the whole process, so it is put back before the texts are compared.
    const QString before = VNLocalizations::currentLocale();
    VNLocalizations::setCurrentLocale("zh_CN");
    const QString zh = vnTr(key);
    const QString zhFirmware = vnTr(firmware);
    VNLocalizations::setCurrentLocale(before);
    EXPECT_EQ(zh, QStringLiteral(u"这不是普通文件（它是管道、设备或其他特殊文件）。请重新选择 WAV 文件。"));
    EXPECT_TRUE(zhFirmware.startsWith(QStringLiteral(u"这不是普通文件（它是管道、设备或其他特殊文件）。")));
}

TEST(IrPickRules, SlotSelection)
{
    // The arguments are the number of rows and of files. Import is possible when exactly as many
    // rows are checked as there are files.
    IrPickRules::Selection s(50, 2);
    EXPECT_FALSE(s.importEnabled());
    EXPECT_TRUE(s.toggle(7));
    EXPECT_TRUE(s.toggle(3));
    EXPECT_TRUE(s.allSelect());
    EXPECT_FALSE(s.toggle(9)) << "more rows than files";
    EXPECT_FALSE(s.isChecked(9));
    // Destinations come in ascending order whatever the order of the clicks: 7 and then 3 gives 3,
    // 7.
    EXPECT_EQ(s.destinations(), (QList<int>{3, 7}));
    EXPECT_TRUE(s.importEnabled());
    s.setAllSelect(false);
    EXPECT_EQ(s.checkedCount(), 0);
    s.toggle(20);
    // Selecting all keeps row 20 and fills up from the lowest free row until two are checked,
    // hence 0 and 20.
    s.setAllSelect(true);
    EXPECT_EQ(s.destinations(), (QList<int>{0, 20}));
    // Fewer rows than files: every row, and never "Import".
    IrPickRules::Selection few(3, 5);
    few.setAllSelect(true);
    EXPECT_EQ(few.checkedCount(), 3);
    EXPECT_FALSE(few.importEnabled());
    EXPECT_TRUE(IrPickRules::Selection(50, 1).toggle(99));  // outside the rows: nothing
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the tests run, because they process events and wait
    // for work queued on its loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
