/*
 * Shows and edits the drum record in a pop-up that slides into the window. Taps and slider moves
 * reach a handler, which sends the value through write() to the preset control and then updates
 * m_shown and the control concerned. Changes from elsewhere arrive as bus notices, and onNotice
 * copies the matching field from the same global record. Play, sync and close are painted on the
 * card and hit-tested by hand, while the sliders and the pattern list are child widgets. Instances
 * meant for the screen come from open(), which sets the route and host that close() needs.
 */
#include "dialog/DrumAlert.h"

#include "dialog/AlertSlide.h"
#include "vn_components_package/AnimationTimeline.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <memory>

#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/popups/PopupRoutes.h"
#include "dialog/DrumAlertLogic.h"
#include "dialog/DrumTempoFollower.h"
#include "model/MessageAddress.h"
#include "model/global/GlobalDataStruct.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"

namespace {

// Becomes null by itself when the pop-up is destroyed, and is cleared earlier when its route
// closes.
QPointer<DrumAlert> g_current;

QFont drumFont(double size, bool bold = false)
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    // Qt rejects pixel sizes below 1, hence the lower bound.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

}  // namespace

// The pattern list's content: one 40-high row per name, painted as a menu cell.
class DrumPatternList : public QWidget {
public:
    DrumPatternList(const QStringList& names, std::function<void(int)> tapped, QWidget* parent)
        : QWidget(parent)
        , m_names(names)
        , m_tapped(std::move(tapped))
    {
        // The full height of all rows, which gives the scroll area its range; the 12 taken off the
        // width leaves room for the scroll bar.
        setFixedSize(DrumAlertLogic::listRect().width() - 12, int(names.size()) * DrumAlertLogic::kRowHeight);
    }
    void setSelected(int row)
    {
        if (row != m_selected) {
            m_selected = row;
            update();
        }
    }
    int selected() const { return m_selected; }

protected:
    // Paints only the rows that the exposed area touches. With rows 40 high and an area from y 90
    // to 170, it starts at row 2 (top 80) and ends with row 4 (top 160), since row 5 would begin
    // at 200.
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(drumFont(VNFonts::size14));
        const int first = DrumAlertLogic::rowAt(e->rect().top(), int(m_names.size()));
        if (first < 0)
            return;
        for (int row = first; row < m_names.size() && row * DrumAlertLogic::kRowHeight <= e->rect().bottom(); ++row) {
            const QRect cell = DrumAlertLogic::cellRect(row);
            const bool on = row == m_selected;
            QPainterPath box;
            box.addRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.fillPath(box, QColor::fromRgba(0xFF2A2B2D));
            if (on) {
                p.setPen(QPen(VNColors::app_main, 1));
                p.drawPath(box);
            }
            p.setPen(on ? VNColors::app_main : QColor(Qt::white));
            // The text is inset 10 on the left and 6 on the right, so it is elided to the cell
            // width less 16.
            p.drawText(cell.adjusted(10, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(m_names[row], Qt::ElideRight, cell.width() - 16));
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_pressRow = DrumAlertLogic::rowAt(e->position().toPoint().y(), int(m_names.size()));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int row = DrumAlertLogic::rowAt(e->position().toPoint().y(), int(m_names.size()));
        const bool inside = rect().contains(e->position().toPoint());
        // A tap counts only when press and release fall on the same row. The row is found from y
        // alone, so the separate inside test rejects a release beside the list.
        if (inside && row >= 0 && row == m_pressRow && m_tapped)
            m_tapped(row);
        m_pressRow = -1;
        e->accept();
    }

private:
    QStringList m_names;
    std::function<void(int)> m_tapped;
    // -1 stands for no row, here and in m_pressRow.
    int m_selected = -1;
    int m_pressRow = -1;
};

// Returns null when the context has no host; nothing is created then and playChanged is dropped.
// Otherwise the pop-up is pushed first and the slide started afterwards, each step of it asking
// the route to lay out again.
DrumAlert* DrumAlert::open(QWidget* context, const QStringList& names, PlayChanged playChanged)
{
    RouteHost* host = popupHostFor(context);
    if (!host)
        return nullptr;
    DrumTempoFollower::instance();  // made at the first opening, then kept
    auto* alert = new DrumAlert(names, std::move(playChanged));
    // Slides up from below the window into the middle.
    QPointer<AnimationTimeline> slide = new AnimationTimeline(AlertSlide::spec(), alert);
    // Done before the push, so that a placement computed during it reads the start of the slide.
    slide->jumpTo(0);
    Route::Options o;
    // Centred across the window, with the top taken from the timeline: a 600-wide box in a
    // 1000-wide window would start at x = 200. If the timeline is already gone, 1.0 stands in for
    // its value.
    o.placement = [slide](const QSize& s) {
        const QSize box(DrumAlertLogic::kWidth, DrumAlertLogic::kHeight);
        const double v = slide ? slide->value() : 1.0;
        return QRect(QPoint((s.width() - box.width()) / 2, AlertSlide::top(v, s.height(), box.height())), box);
    };
    Route* route = host->push(alert, o);
    alert->m_route = route;
    alert->m_host = host;
    // The route may go before the pop-up does, so the animation checks a guarded pointer before
    // each layout.
    QPointer<Route> r(route);
    QObject::connect(slide, &AnimationTimeline::changed, alert, [r] {
        if (r)
            r->relayout();
    });
    slide->forward();
    g_current = alert;
    // Closed means gone for callers, even before the deferred deletion runs.
    QObject::connect(route, &Route::closed, alert, [alert] {
        // Compared first, so that a late close of this pop-up does not clear a newer one.
        if (g_current == alert)
            g_current = nullptr;
    });
    return alert;
}

DrumAlert* DrumAlert::current() { return g_current.data(); }

DrumAlert::DrumAlert(const QStringList& names, PlayChanged playChanged, QWidget* parent)
    : QWidget(parent)
    , m_names(names)
    , m_playChanged(std::move(playChanged))
{
    setObjectName(QStringLiteral("DrumAlert"));
    setFixedSize(DrumAlertLogic::kWidth, DrumAlertLogic::kHeight);
    const auto& drum = GlobalDataStruct::sharedInstance().drum;
    // The values must keep the order of the fields in Shown: tempo, pattern, sync, play, volume.
    // Filled before the sliders and the list are made, because they take their starting values
    // from it.
    m_shown = {drum.bpm, drum.pattern, drum.sync, drum.play, drum.volume};

    auto slider = [this](const QString& title, double min, double max, double value, const QRect& at,
                         void (DrumAlert::*handler)(double)) {
        EQSliderWidget::Properties p;
        p.title = vnTr(title);
        p.conversionId = QStringLiteral("ValToStr_000000");
        p.min = min;
        p.max = max;
        p.step = 1;
        p.value = value;
        p.width = at.width();
        p.height = at.height();
        p.trackHeight = 8;
        p.activeColor = VNColors::app_main;
        p.alignment = EQSliderAlignment::UpAndDown;
        p.editable = true;
        // The handler is a member pointer, so both sliders share this code and differ only in the
        // method called.
        p.onChanged = [this, handler](double v) { (this->*handler)(v); };
        auto* w = new EQSliderWidget(p, this);
        w->setGeometry(at);
        return w;
    };
    m_tempo = slider(QStringLiteral("BPM"), DrumAlertLogic::kTempoMin, DrumAlertLogic::kTempoMax, m_shown.tempo,
                     DrumAlertLogic::tempoSliderRect(), &DrumAlert::tempoChanged);
    m_volume = slider(QStringLiteral("Volume"), 0, DrumAlertLogic::kVolumeMax, m_shown.volume,
                      DrumAlertLogic::volumeSliderRect(), &DrumAlert::volumeChanged);

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("DrumPatternArea"));
    m_area->setGeometry(DrumAlertLogic::listRect());
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"
        "QScrollBar:vertical{background:#2A2B2D;width:6px;margin:0;border-radius:3px;}"
        "QScrollBar::handle:vertical{background:#6A6B6D;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    m_list = new DrumPatternList(m_names, [this](int row) { patternTapped(row); }, m_area);
    // The scroll area takes ownership of the list here.
    m_area->setWidget(m_list);
    m_list->setSelected(DrumAlertLogic::selectedRow(m_shown.pattern, int(m_names.size())));

    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this,
                                                        [this](const VNMessageNoticeEvent& e) { onNotice(e.address); });
    // A followed tempo is only shown; this path does not go through write().
    connect(&DrumTempoFollower::instance(), &DrumTempoFollower::tempoFollowed, this,
            [this](int bpm) { setShownTempo(bpm); });

    // Fires once, kScrollDelayMs after opening, to bring the current pattern into view.
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setSingleShot(true);
    m_scrollTimer->setInterval(DrumAlertLogic::kScrollDelayMs);
    connect(m_scrollTimer, &QTimer::timeout, this, &DrumAlert::scrollToCurrent);
    m_scrollTimer->start();
}

DrumAlert::~DrumAlert() = default;

void DrumAlert::close()
{
    // Both pointers are guarded, so calling this after the route or the host is gone does nothing.
    if (m_route && m_host)
        m_host->remove(m_route);
}

void DrumAlert::scrollToCurrent()
{
    // The record's pattern at this moment: a notice may have moved it since opening.
    const int pattern = GlobalDataStruct::sharedInstance().drum.pattern;
    if (DrumAlertLogic::selectedRow(pattern, int(m_names.size())) < 0)
        return;
    QScrollBar* bar = m_area->verticalScrollBar();
    // Limited to the bar's maximum, so the animation runs to a position the bar can reach.
    const int target = qMin(DrumAlertLogic::scrollOffset(pattern, int(m_names.size()), m_area->viewport()->height()),
                            bar->maximum());
    // An earlier scroll must end first, or two timelines would move the bar at once. Deleting null
    // on the first run is harmless.
    delete m_scroll;
    m_scroll = new AnimationTimeline(DrumAlertLogic::scrollSpec(), this);
    const int from = bar->value();
    connect(m_scroll, &AnimationTimeline::changed, bar,
            [bar, from, target](double v) { bar->setValue(qRound(from + (target - from) * v)); });
    m_scroll->forward();
}

bool DrumAlert::write(quint32 address, int value)
{
    // The model stores the value with the write, so that the unit's late
    // confirmation of an earlier value does not show over it.
    return VNModelPresetControl::sharedInstance().writeDrumItem(address, value);
}

// The drum reference points into the live record, so reading it again after the write gives the
// stored state, which is what the icon then shows.
void DrumAlert::togglePlay()
{
    const auto& drum = GlobalDataStruct::sharedInstance().drum;
    write(MessageAddress::drumPlay, DrumAlertLogic::nextPlay(drum.play));
    m_shown.play = drum.play;
    update(DrumAlertLogic::playRect());
    if (m_playChanged)
        m_playChanged(true);
}

void DrumAlert::toggleSync()
{
    const auto& drum = GlobalDataStruct::sharedInstance().drum;
    // A refused write leaves the switch as it was.
    if (!write(MessageAddress::drumSync, DrumAlertLogic::nextSync(drum.sync)))
        return;
    m_shown.sync = drum.sync;
    update(DrumAlertLogic::syncSwitchRect());
    // Turning sync on shows the preset's tempo at once; turning it off leaves the shown tempo
    // alone.
    if (drum.sync == 1)
        setShownTempo(VNModelPresetControl::sharedInstance().getBpm());
}

void DrumAlert::tempoChanged(double value)
{
    const int v = DrumAlertLogic::truncated(value, DrumAlertLogic::kTempoMin, DrumAlertLogic::kTempoMax);
    write(MessageAddress::drumTempo, v);
    // Taken from the record, not from v, so the slider settles on the value actually stored, also
    // when the write did not take.
    setShownTempo(GlobalDataStruct::sharedInstance().drum.bpm);
}

void DrumAlert::volumeChanged(double value)
{
    const int v = DrumAlertLogic::truncated(value, 0, DrumAlertLogic::kVolumeMax);
    write(MessageAddress::drumVolume, v);
    m_shown.volume = GlobalDataStruct::sharedInstance().drum.volume;
    // Puts the slider on the stored whole number, in the same way as the tempo.
    m_volume->setValue(m_shown.volume);
}

// The row index is itself the pattern number that is written. The selection moves only after a
// successful write, so a refused one leaves the old row marked.
void DrumAlert::patternTapped(int row)
{
    if (row < 0 || row >= m_names.size())
        return;
    if (!write(MessageAddress::drumPattern, row))
        return;
    m_shown.pattern = row;
    m_list->setSelected(row);
    // The app bar shows the new pattern's name on this notice.
    GlobalEventBus::instance().fire(VNMessageNoticeEvent(MessageAddress::drumPattern));
}

// Keeps the field and the slider in step for all three sources of a tempo: the user's own changes,
// drum notices and the follower.
void DrumAlert::setShownTempo(int bpm)
{
    m_shown.tempo = bpm;
    m_tempo->setValue(bpm);
}

// The notice is used only for its address; the value is read from the record, which must therefore
// be updated before the notice is fired. Addresses other than the five drum ones are ignored. Sync
// and play repaint just their own rectangle, being drawn on the card, while the others pass the
// value to a child widget.
void DrumAlert::onNotice(int address)
{
    const auto& drum = GlobalDataStruct::sharedInstance().drum;
    switch (quint32(address)) {
    case MessageAddress::drumSync:
        m_shown.sync = drum.sync;
        update(DrumAlertLogic::syncSwitchRect());
        break;
    case MessageAddress::drumVolume:
        m_shown.volume = drum.volume;
        m_volume->setValue(drum.volume);
        break;
    case MessageAddress::drumTempo:
        setShownTempo(drum.bpm);
        break;
    case MessageAddress::drumPattern:
        m_shown.pattern = drum.pattern;
        // The row is looked up again because the record's pattern may have no entry in the names;
        // the list then marks none.
        m_list->setSelected(DrumAlertLogic::selectedRow(drum.pattern, int(m_names.size())));
        break;
    case MessageAddress::drumPlay:
        m_shown.play = drum.play;
        update(DrumAlertLogic::playRect());
        break;
    default:
        break;
    }
}

// Draws the card and what has no widget of its own: title, cross, lines, play icon and sync
// switch. The rectangles come from DrumAlertLogic, the same ones the mouse handlers test, so
// picture and touch area stay together.
void DrumAlert::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(box, QColor::fromRgba(0xFF1E1F21));
    p.setFont(drumFont(VNFonts::size16, true));
    p.setPen(Qt::white);
    p.drawText(DrumAlertLogic::titleRect(), Qt::AlignVCenter | Qt::AlignLeft, vnTr(QStringLiteral("Drum")));
    // Close button: a cross.
    const QRectF x = QRectF(DrumAlertLogic::closeRect()).adjusted(11, 11, -11, -11);
    p.setPen(QPen(QColor::fromRgba(0xFFCCCCCC), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, DrumAlertLogic::ruleY(), width(), 1), QColor::fromRgba(0xFF3A3B3D));
    const QRect list = DrumAlertLogic::listRect();
    p.fillRect(QRect(DrumAlertLogic::dividerX(), list.top(), 1, list.height()), QColor::fromRgba(0xFF3A3B3D));
    p.setRenderHint(QPainter::Antialiasing);

    // The icon shows what a tap will do: pause while play is 1, play for any other value.
    AppImages::paint(p,
                     m_shown.play == 1 ? QStringLiteral("assets/image/Nav/nav_btn_drum_pause.png")
                                       : QStringLiteral("assets/image/Nav/nav_btn_drum_play.png"),
                     DrumAlertLogic::playRect(), VNColors::app_main);
    p.setFont(drumFont(VNFonts::size14));
    p.setPen(Qt::white);
    p.drawText(DrumAlertLogic::syncTextRect(), Qt::AlignVCenter | Qt::AlignLeft, vnTr(QStringLiteral("Drum Sync")));
    AppImages::paint(p, QStringLiteral("assets/image/global/global_settings_btn_global_eq_switch.png"),
                     DrumAlertLogic::syncSwitchRect(), m_shown.sync == 1 ? VNColors::app_main : QColor(Qt::white));
}

void DrumAlert::mousePressEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    // Cleared first, so a press on an empty part of the card leaves nothing for the release to
    // trigger.
    m_press = Press::none;
    if (DrumAlertLogic::playRect().contains(at))
        m_press = Press::play;
    else if (DrumAlertLogic::syncSwitchRect().contains(at))
        m_press = Press::sync;
    else if (DrumAlertLogic::closeRect().contains(at))
        m_press = Press::close;
    e->accept();  // a press inside the pop-up never reaches the barrier
}

// Acts only when the release falls on the control that was pressed; sliding off it cancels.
void DrumAlert::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const QPoint at = e->position().toPoint();
    const Press pressed = m_press;
    // Reset before acting, so that no member is used after close() has removed the route.
    m_press = Press::none;
    if (pressed == Press::play && DrumAlertLogic::playRect().contains(at))
        togglePlay();
    else if (pressed == Press::sync && DrumAlertLogic::syncSwitchRect().contains(at))
        toggleSync();
    else if (pressed == Press::close && DrumAlertLogic::closeRect().contains(at))
        close();
}
