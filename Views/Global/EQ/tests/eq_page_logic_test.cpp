// The page's logic without pixels: the handle mapping with its clamps, the
// values shown for what the unit reports, and the state's writes and retries
// against a captured link.

#include "Views/Global/EQ/DragMoveBox.h"
#include "Views/Global/EQ/EQBarButton.h"
#include "Views/Global/EQ/EQCurveView.h"
#include "Views/Global/EQ/VNGlobalEQ.h"
#include "Widgets/popups/DropdownSearch.h"
#include "vn_components_package/RouteHost.h"
#include "Views/Global/EQ/GlobalEQBands.h"
#include "Views/Global/EQ/VNGlobalEQGeometry.h"
#include "Views/Global/EQ/VNGlobalEQState.h"
#include "model/MessageAddress.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetLink.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// W and H of the page on a 1300 x 740 window.
const VNGlobalEQGeometry kGeo(954, 580, {1, 1, 1});

struct Sent
{
    int kind;
    quint32 address;
    QByteArray payload;
};

// Takes the unit's place: every request and write of the models lands here.
struct CapturedLink
{
    QList<Sent> sent;
    bool connected = true;
    CapturedLink()
    {
        PresetLink::setSink([this](PresetLink::Kind k, quint32 a, const QByteArray& p) {
            if (!connected)
                return false;
            sent.append({int(k), a, p});
            return true;
        });
        VNGlobalEQModel::sharedInstance().resetForTest();
    }
    ~CapturedLink() { PresetLink::setSink({}); }
    QList<Sent> of(quint32 address, int kind = PresetLink::Write) const
    {
        QList<Sent> out;
        for (const Sent& s : sent)
            if (s.address == address && s.kind == kind)
                out << s;
        return out;
    }
};

QPair<int, float> eqValue(const QByteArray& p)
{
    EXPECT_EQ(p.size(), 8);
    const int index = qFromLittleEndian<qint32>(p.constData());
    float v;
    const quint32 bits = qFromLittleEndian<quint32>(p.constData() + 4);
    std::memcpy(&v, &bits, 4);
    return {index, v};
}

void deliverNotices()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

TEST(EQHandleMapping, ValueToPositionWithClamps)
{
    const double W = 954, H = 580;
    const double maxX = 0.935 * W - 20, maxY = 0.36 * H - 20;
    struct Case
    {
        int band;
        double freq, gain;
        QPointF expected;
    };
    const Case cases[] = {
        {3, 20, 20, {0, 0}},
        {3, 200, 0, {0.915 * W / 3, 0.325 * H / 2}},
        {3, 2000, -20, {0.915 * W * 2 / 3, 0.325 * H}},
        {3, 20000, 10, {maxX, 0.325 * H / 4}},  // 0.915 W lies beyond the strip's room
        {1, 1000, 5, {0.915 * W * std::log10(50.0) / 3, 0.325 * H * 15 / 40}},
        {0, 100, 0, {0.915 * W * std::log10(5.0) / 3, 0}},  // the cuts never leave y = 0
        {7, 20000, 0, {maxX, 0}},
    };
    for (const Case& c : cases) {
        const QPointF p = kGeo.clampToStrip(c.band, kGeo.rawPositionFor(c.band, c.freq, c.gain));
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-9) << c.band << " " << c.freq;
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-9) << c.band << " " << c.gain;
    }
    EXPECT_LE(0.325 * H, maxY);
    // The whole picture stays inside its strip, whatever comes in.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(kGeo.clampToStrip(3, {-50, -50}), QPointF(0, 0));
    EXPECT_EQ(kGeo.clampToStrip(3, {5000, 5000}), QPointF(maxX, maxY));
    EXPECT_EQ(kGeo.clampToStrip(0, {100, 40}), QPointF(100, 0));
    EXPECT_EQ(kGeo.clampToStrip(3, {nan, nan}), QPointF(0, 0));
}

TEST(EQHandleMapping, PositionToValuesWithClamps)
{
    const double W = 954, H = 580;
    struct Case
    {
        int band;
        QPointF at;
        double freq, gain;
    };
    const Case cases[] = {
        {3, {0, 0}, 20, 20},  // left and top edges exactly
        {3, {0.915 * W / 3, 0.325 * H / 2}, 200, 0},
        {3, {0.915 * W, 0.325 * H}, 20000, -20},
        {3, {0, 0.36 * H - 20}, 20, -20},  // the bottom edge lies past -20 dB
        {3, {-10, -10}, 20, 20},
        {3, {5000, 5000}, 20000, -20},
        {0, {0.915 * W * 2 / 3, 0}, 2000, 0},  // the cuts have no gain
        {7, {0.915 * W * 2 / 3, 80}, 2000, 0},
    };
    for (const Case& c : cases) {
        const auto v = kGeo.valuesFor(c.band, c.at);
        EXPECT_NEAR(v.freq, c.freq, 1e-9 * c.freq) << c.band << " " << c.at.x();
        EXPECT_NEAR(v.gain, c.gain, 1e-9) << c.band << " " << c.at.y();
    }
    EXPECT_EQ(kGeo.valuesFor(3, {0, 0}).freq, 20.0);
    EXPECT_EQ(kGeo.valuesFor(3, {0, 0}).gain, 20.0);
    // Not rounded to the sliders' steps; back and forth inside the ranges.
    for (double f : {20.5, 123.456, 1000.0, 7777.7}) {
        for (double g : {-19.99, -3.3, 0.0, 12.345}) {
            const auto v = kGeo.valuesFor(3, kGeo.rawPositionFor(3, f, g));
            EXPECT_NEAR(v.freq, f, 1e-9 * f);
            EXPECT_NEAR(v.gain, g, 1e-9);
        }
    }
}

TEST(EQShownValues, WhatTheUnitReportsIsShownClampedOrAsTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QList<double> v = VNGlobalEQModel::defaultValues();
    v[12] = 0, v[13] = 0, v[14] = 99;        // Band 2: f 0, Q 0, gain 99
    v[16] = nan, v[17] = inf, v[18] = -inf;  // Band 3
    v[1] = 50000, v[2] = -1;                 // Low Cut
    EXPECT_EQ(GlobalEQBands::shownFreq(v, 3), 20);
    EXPECT_EQ(GlobalEQBands::shownQ(v, 3), 0.1);
    EXPECT_EQ(GlobalEQBands::shownGain(v, 3), 20);
    EXPECT_EQ(GlobalEQBands::shownFreq(v, 4), 1600);  // Band 3's default
    EXPECT_EQ(GlobalEQBands::shownQ(v, 4), 0.71);
    EXPECT_EQ(GlobalEQBands::shownGain(v, 4), 0);
    EXPECT_EQ(GlobalEQBands::shownFreq(v, 0), 20000);
    EXPECT_EQ(GlobalEQBands::shownQ(v, 0), 0.1);
    EXPECT_EQ(GlobalEQBands::shownGain(v, 0), 0);  // no gain on the cuts
    EXPECT_EQ(kGeo.positionFor(3, v), QPointF(0, 0));
    // Only exactly 1.0 is on.
    for (double on : {0.0, 0.5, 0.999999, 2.0, nan}) {
        v[11] = on;
        EXPECT_FALSE(GlobalEQBands::isOn(v, 3)) << on;
    }
    v[11] = 1.0;
    EXPECT_TRUE(GlobalEQBands::isOn(v, 3));
    // Output outside 0..2 shows the first entry; the volume 0..100.
    EXPECT_EQ(VNGlobalEQState::shownOutput(7), 0);
    EXPECT_EQ(VNGlobalEQState::shownOutput(-1), 0);
    EXPECT_EQ(VNGlobalEQState::shownOutput(2), 2);
    v[30] = 250;
    EXPECT_EQ(VNGlobalEQState::shownVolume(v), 100);
    v[30] = nan;
    EXPECT_EQ(VNGlobalEQState::shownVolume(v), 0);
}

TEST(EQPageGeometry, BandColumnsFitThePageAndLabelsDescend)
{
    for (const VNGlobalEQGeometry& g : {kGeo, VNGlobalEQGeometry(954 * 0.8, 580 * 0.9, {0.8, 0.9, 0.8}),
                                        VNGlobalEQGeometry(954 * 1.5, 580 * 1.3, {1.5, 1.3, 1.5})}) {
        EXPECT_LE(g.bandColumnRect(7).right(), g.W() + 1e-9);
        EXPECT_GE(g.bandGap(), 0);
        EXPECT_GE(g.bandColumnRect(0).left(), g.fieldLabelRects()[0].right());
        const QList<QRectF> gains = g.gainLabelRects();
        ASSERT_EQ(gains.size(), 11);
        for (int i = 1; i < gains.size(); ++i)
            EXPECT_GT(gains[i].top(), gains[i - 1].top());
        // Evenly spaced, each centred on its level of the curve (+25 at the top, -25 at the bottom).
        for (int i = 0; i < gains.size(); ++i) {
            const double db = 25 - 5 * i;
            EXPECT_NEAR(gains[i].center().y(), g.curveRect().top() + (1 - (db + 25) / 50) * g.painterHeight(), 0.5)
                << db << " dB";
            if (i > 0) {
                EXPECT_NEAR(gains[i].top() - gains[i - 1].top(), g.painterHeight() / 10, 1e-6);
            }
        }
        // The middle of the band strip is near the curve's 0 dB line.
        EXPECT_NEAR(g.bandStrip().center().y(), g.curveRect().top() + g.painterHeight() / 2, 4 * g.scale().h);
        EXPECT_LE(g.bandRowRect().bottom(), g.contentSize().height());
    }
    EXPECT_EQ(VNGlobalEQGeometry::gainLabelTexts(),
              QStringList({"25", "20", "15", "10", "5", "0", "-5", "-10", "-15", "-20", "-25"}));
    EXPECT_DOUBLE_EQ(kGeo.bandGap(),
                     20.0 > (954 - 0.06 * 954 - 10 - 800) / 7 ? (954 - 0.06 * 954 - 10 - 800) / 7 : 20.0);
}

TEST(EQPageState, ADragStoresWithoutWritingAndItsEndWritesFrequencyThenGain)
{
    CapturedLink link;
    VNGlobalEQState state(kGeo);
    int rebuilds = 0;
    QObject::connect(&state, &VNGlobalEQState::rebuild, [&] { ++rebuilds; });
    auto& m = VNGlobalEQModel::sharedInstance();

    const QPointF mid = kGeo.rawPositionFor(3, 1000, 6);
    state.setGlobalEQValue(3, mid, false);
    EXPECT_NEAR(m.values[12], 1000, 1e-9);
    EXPECT_NEAR(m.values[14], 6, 1e-9);
    EXPECT_TRUE(link.sent.isEmpty());
    EXPECT_EQ(state.draggedBand(), 3);
    EXPECT_EQ(rebuilds, 1);

    // The unit reports another frequency for the band meanwhile: the model
    // takes it, the page keeps showing the drag's.
    m.setEQValue(12, 5000, false);
    EXPECT_NEAR(state.shownValues()[12], 1000, 1e-9);
    EXPECT_NEAR(state.shownValues()[14], 6, 1e-9);

    const QPointF end = kGeo.rawPositionFor(3, 2000, -4);
    state.setGlobalEQValue(3, end, true);
    EXPECT_EQ(state.draggedBand(), -1);
    const QList<Sent> writes = link.of(MessageAddress::globalEqValue);
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(eqValue(writes[0].payload).first, 12);
    EXPECT_NEAR(eqValue(writes[0].payload).second, 2000, 1e-3);
    EXPECT_EQ(eqValue(writes[1].payload).first, 14);
    EXPECT_NEAR(eqValue(writes[1].payload).second, -4, 1e-5);
    EXPECT_NEAR(m.values[12], 2000, 1e-9);
    EXPECT_EQ(link.sent.size(), 2);

    // The low cut: only its frequency, whatever the vertical place.
    link.sent.clear();
    state.setGlobalEQValue(0, QPointF(100, 60), true);
    ASSERT_EQ(link.sent.size(), 1);
    EXPECT_EQ(eqValue(link.sent[0].payload).first, 1);
    // A band number outside 0..7 does nothing at all.
    link.sent.clear();
    const QList<double> before = m.values;
    for (int bad : {-1, 8, 31})
        state.setGlobalEQValue(bad, QPointF(10, 10), true);
    EXPECT_TRUE(link.sent.isEmpty());
    EXPECT_EQ(m.values, before);
}

TEST(EQPageState, SlidersSwitchesAndTopBarWrites)
{
    CapturedLink link;
    VNGlobalEQState state(kGeo);
    auto& m = VNGlobalEQModel::sharedInstance();

    state.setBandValue(3, VNGlobalEQState::Q, 2.5);
    state.setBandOn(3, true);
    state.setBandValue(0, VNGlobalEQState::Gain,
                       5);  // the cuts' gain reports nowhere
    state.setBandValue(7, VNGlobalEQState::Freq, 8000);
    state.setVolume(42);
    const QList<Sent> writes = link.of(MessageAddress::globalEqValue);
    ASSERT_EQ(writes.size(), 4);
    EXPECT_EQ(eqValue(writes[0].payload), qMakePair(13, 2.5f));
    EXPECT_EQ(eqValue(writes[1].payload), qMakePair(11, 1.0f));
    EXPECT_EQ(eqValue(writes[2].payload), qMakePair(28, 8000.0f));
    EXPECT_EQ(eqValue(writes[3].payload), qMakePair(30, 42.0f));
    EXPECT_EQ(m.values[11], 1.0);

    state.setOutput(2);
    state.setOutput(3);  // no such entry: nothing
    state.setOutput(-1);
    ASSERT_EQ(link.of(MessageAddress::globalEqOutput).size(), 1);
    EXPECT_EQ(link.of(MessageAddress::globalEqOutput)[0].payload, QByteArray("\x02\0\0\0", 4));

    m.eqSwitch = 5;  // anything but 1 counts as off: the tap turns it on
    state.toggleSwitch();
    state.toggleSwitch();
    const QList<Sent> sw = link.of(MessageAddress::globalEqSwitch);
    ASSERT_EQ(sw.size(), 2);
    EXPECT_EQ(sw[0].payload, QByteArray("\x01\0\0\0", 4));
    EXPECT_EQ(sw[1].payload, QByteArray("\0\0\0\0", 4));

    const QList<double> before = m.values;
    state.writeReset();
    ASSERT_EQ(link.of(MessageAddress::globalEqReset).size(), 1);
    EXPECT_EQ(link.of(MessageAddress::globalEqReset)[0].payload, QByteArray(4, '\0'));
    EXPECT_EQ(m.values, before);
}

TEST(EQPageState, FourRequestsAtMostAndANoticeStopsThem)
{
    CapturedLink link;
    {
        VNGlobalEQState state(kGeo);
        state.start();
        EXPECT_EQ(link.of(MessageAddress::globalEqSettings, PresetLink::Request).size(), 1);
        EXPECT_TRUE(state.retrying());
        for (int tick = 0; tick < 6; ++tick)
            state.retryTick();
        EXPECT_EQ(link.of(MessageAddress::globalEqSettings, PresetLink::Request).size(), 4);
        EXPECT_FALSE(state.retrying());
    }
    link.sent.clear();
    {
        VNGlobalEQState state(kGeo);
        int rebuilds = 0;
        QObject::connect(&state, &VNGlobalEQState::rebuild, [&] { ++rebuilds; });
        state.start();
        // Another group's notice changes nothing; an EQ value notice ends the
        // repeats.
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(MessageAddress::globalEqReset));
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(0x10000));
        deliverNotices();
        EXPECT_TRUE(state.retrying());
        EXPECT_EQ(rebuilds, 0);
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(MessageAddress::globalEqValue));
        deliverNotices();
        EXPECT_FALSE(state.retrying());
        EXPECT_EQ(rebuilds, 1);
        state.retryTick();
        EXPECT_EQ(link.of(MessageAddress::globalEqSettings, PresetLink::Request).size(), 1);
        // Not shown: notices change nothing.
        state.setShown(false);
        GlobalEventBus::instance().fire(VNMessageNoticeEvent(MessageAddress::globalEqSettings));
        deliverNotices();
        EXPECT_EQ(rebuilds, 1);
    }
    link.sent.clear();
    {
        // Leaving the page or losing the unit ends them too.
        VNGlobalEQState left(kGeo);
        left.start();
        left.setShown(false);
        EXPECT_FALSE(left.retrying());
        VNGlobalEQState lost(kGeo);
        lost.start();
        GlobalEventBus::instance().fire(VNDeviceStateChangeEvent{ConnectionStatus::notConnected});
        deliverNotices();
        EXPECT_FALSE(lost.retrying());
    }
    // No unit: no request goes anywhere, and nothing repeats.
    link.connected = false;
    link.sent.clear();
    VNGlobalEQState alone(kGeo);
    alone.start();
    EXPECT_FALSE(alone.retrying());
    EXPECT_TRUE(link.sent.isEmpty());
}

namespace {

QImage drawn(EQCurveView& view)
{
    QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    view.render(&img);
    return img;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                             std::abs(p.blue() - q.blue())});
        }
    return most;
}

QList<double> everyBandOn()
{
    QList<double> v = VNGlobalEQModel::defaultValues();
    for (int b = 0; b < GlobalEQBands::kCount; ++b)
        v[GlobalEQBands::band(b).onIndex] = 1.0;
    v[6] = 4, v[10] = -6, v[14] = 8, v[18] = -3, v[22] = 5, v[26] = -2;
    return v;
}

}  // namespace

// While one band changes, the others are drawn from kept pictures: what shows
// is what a view drawing everything afresh shows, band order included.
TEST(EQCurveViewLayers, OneBandChangingDrawsAsAFreshView)
{
    const VNGlobalEQGeometry g(954, 580, {1, 1, 1});
    EQCurveView dragged(g);
    dragged.resize(g.curveAreaRect().size().toSize());
    QList<double> v = everyBandOn();
    dragged.setValues(v);
    for (double f : {300.0, 800.0, 2500.0}) {
        v[12] = f;  // band 2's frequency, as a handle drag changes it
        v[14] = f / 200;
        dragged.setValues(v);
        EXPECT_EQ(dragged.layeredBand(), 3);
        EQCurveView fresh(g);
        fresh.resize(dragged.size());
        fresh.setValues(v);
        EXPECT_EQ(fresh.layeredBand(), -1);
        EXPECT_LE(largestDifference(drawn(dragged), drawn(fresh)), 3) << f;
    }
    // Another band: the pictures are made again for it.
    v[20] = 6000;
    dragged.setValues(v);
    EXPECT_EQ(dragged.layeredBand(), 5);
    // Two at once (a reset, a notice): everything is drawn afresh.
    v[4] = 150, v[24] = 9000;
    dragged.setValues(v);
    EXPECT_EQ(dragged.layeredBand(), -1);
    // The volume changes nothing drawn: the painter stays.
    const VNGlobalEQPainter* before = dragged.painter();
    const QImage image = drawn(dragged);
    v[30] = v.value(30) + 10;
    dragged.setValues(v);
    EXPECT_EQ(dragged.painter(), before);
    EXPECT_EQ(drawn(dragged), image);
}

namespace {

// Counts the paint events a widget receives.
struct PaintCount : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

}  // namespace

// A handle drag step repaints the curve and the handle, and leaves the top
// bar's output selector (and its frame) alone: nothing about it changed.
TEST(EQPageDrag, AStepDoesNotRepaintTheOutputSelector)
{
    CapturedLink link;
    auto& model = VNGlobalEQModel::sharedInstance();
    for (int b = 0; b < GlobalEQBands::kCount; ++b)
        model.values[GlobalEQBands::band(b).onIndex] = 1.0;
    QWidget top;
    top.resize(1300, 740);
    new RouteHost(&top);
    auto* page = new VNGlobalEQ(580, 954, &top);
    page->setGeometry(top.rect());
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->curveView()->paintCount() > 0; }, 5000));
    deliverNotices();
    ASSERT_NE(page->outputChoice(), nullptr);
    DragMoveBox* handle = page->handle(3);
    ASSERT_TRUE(handle && handle->isVisible());
    const QPoint c = handle->rect().center();
    // The press activates the window, which repaints what shows the focus.
    QTest::mousePress(handle, Qt::LeftButton, {}, c);
    deliverNotices();
    PaintCount selector, frame;
    page->outputChoice()->installEventFilter(&selector);
    page->outputFrame()->installEventFilter(&frame);
    for (int i = 0; i < 6; ++i) {
        const int painted = page->curveView()->paintCount();
        QTest::mouseMove(handle, c + QPoint(i % 2 ? 3 : -3, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->curveView()->paintCount() > painted; }, 5000)) << "step " << i;
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, c);
    deliverNotices();
    EXPECT_EQ(selector.paints, 0);
    EXPECT_EQ(frame.paints, 0);
    // The selector still repaints when the output does change.
    model.output = 1;
    page->refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return selector.paints > 0; }, 5000));
    EXPECT_EQ(page->outputChoice()->currentValue().toInt(), 1);
    model.resetForTest();
}

// A drag going on while the window is resized: the handle keeps its band's
// frequency and gain, moves to where they lie in the new mapping, and the drag
// goes on from there with the new mapping; only its end writes.
TEST(EQPageDrag, ADragGoesOnAcrossANewWindowSize)
{
    CapturedLink link;
    auto& model = VNGlobalEQModel::sharedInstance();
    model.values[GlobalEQBands::band(3).onIndex] = 1.0;
    model.values[GlobalEQBands::band(3).freqIndex] = 1000;
    model.values[GlobalEQBands::band(3).gainIndex] = 6;
    QWidget top;
    top.resize(1300, 740);
    new RouteHost(&top);
    auto* page = new VNGlobalEQ(580, 954, &top);
    page->setGeometry(top.rect());
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    deliverNotices();
    DragMoveBox* handle = page->handle(3);
    ASSERT_TRUE(handle && handle->isVisible());
    const QPoint c = handle->rect().center();
    // Where the pointer is after the first step (the handle moves with it).
    const QPoint pointer = handle->mapToGlobal(c + QPoint(4, 0));
    QTest::mousePress(handle, Qt::LeftButton, {}, c);
    QTest::mouseMove(handle, c + QPoint(4, 0));
    ASSERT_TRUE(handle->dragging());
    const QList<double> dragged = page->state()->shownValues();
    const double f = dragged.at(GlobalEQBands::band(3).freqIndex);
    const double g = dragged.at(GlobalEQBands::band(3).gainIndex);
    const qsizetype sentBefore = link.sent.size();

    page->layOutFor(QSize(1920, 1080));
    const double W = 954 * 1920 / 1300.0, H = 580 * 1080 / 740.0;
    EXPECT_DOUBLE_EQ(page->pageWidth(), W);
    EXPECT_DOUBLE_EQ(page->state()->geometry().W(), W);
    EXPECT_EQ(page->handle(3), handle);
    EXPECT_TRUE(handle->dragging());
    EXPECT_DOUBLE_EQ(handle->pictureSide(), 20 * 1920 / 1300.0);
    // x = 0.915 W log10(f / 20) / 3, y = 0.325 H (20 - g) / 40 from the band strip's corner.
    EXPECT_NEAR(handle->lastPosition().x(), 0.915 * W * std::log10(f / 20) / 3, 1e-6);
    EXPECT_NEAR(handle->lastPosition().y(), 0.325 * H * (20 - g) / 40, 1e-6);
    EXPECT_EQ(page->state()->draggedPosition(), handle->lastPosition());
    const QList<double> kept = page->state()->shownValues();
    EXPECT_NEAR(kept.at(GlobalEQBands::band(3).freqIndex), f, 1e-9 * f);
    EXPECT_NEAR(kept.at(GlobalEQBands::band(3).gainIndex), g, 1e-9);
    EXPECT_EQ(link.sent.size(), sentBefore) << "a resize sends nothing";

    // The drag goes on with the new mapping: 30 px to the right.
    const QPointF at = handle->lastPosition();
    QTest::mouseMove(handle, handle->mapFromGlobal(pointer + QPoint(30, 0)));
    EXPECT_NEAR(handle->lastPosition().x(), at.x() + 30, 1e-9);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(pointer + QPoint(30, 0)));
    deliverNotices();
    EXPECT_FALSE(handle->dragging());
    const double fEnd = model.values.at(GlobalEQBands::band(3).freqIndex);
    EXPECT_NEAR(fEnd, 20 * std::pow(10.0, 3 * (at.x() + 30) / (0.915 * W)), 1e-4 * fEnd);
    model.resetForTest();
}
