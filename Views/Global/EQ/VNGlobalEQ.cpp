/*
 * Builds the page once and from then on only updates it. Input from the sliders, switches, handles
 * and output list goes to m_state, whose rebuild signal runs refresh() to write the values back
 * into the same widgets. Resizing takes a second path: layOutFor() replaces m_geometry, hands it
 * to the state and calls place(), which moves the widgets without changing their values. The build
 * functions must run before the first refresh() or place(), since both index the widget lists by
 * band number.
 */
#include "Views/Global/EQ/VNGlobalEQ.h"

#include "Views/Global/EQ/DragMoveBox.h"
#include "Views/Global/EQ/EQBarButton.h"
#include "Views/Global/EQ/EQCurveView.h"
#include "Views/Global/EQ/GlobalEQBands.h"
#include "Widgets/controls/EQSliderWidget.h"
#include "Widgets/controls/ImageToggleButton.h"
#include "Widgets/popups/DropdownSearch.h"
#include "dialog/DialogFrame.h"
#include "dialog/VNAlertWidget.h"
#include "model/global/VNGlobalEQModel.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/RouteHost.h"  // DropdownSearch.h needs Route complete
#include "Views/Global/widgets/ScaledSizes.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor kLabelColour = QColor::fromRgba(0xFFCCCCCC);
const QColor kGrey = QColor::fromRgba(0xFF666666);
const QColor kInactive = QColor::fromRgba(0xFF080808);

// One row per slider kind, indexed by VNGlobalEQState::Slider, so the order of the rows has to
// match that enum. place() and refresh() count through the sliders in the same order.
struct SliderRow
{
    double min, max, step;
    const char* conversionId;
};
// Freq, Q and Gain of every band.
const SliderRow kSliderRows[] = {
    {GlobalEQBands::kMinFreq, GlobalEQBands::kMaxFreq, 1.0, "ValToStr_072"},
    {GlobalEQBands::kMinQ, GlobalEQBands::kMaxQ, 0.01, "ValToStr_071"},
    {GlobalEQBands::kMinGain, GlobalEQBands::kMaxGain, 1.0, "ValToStr_140"},
};

// A fixed picture (the volume icon).
class PictureBox : public QWidget
{
public:
    PictureBox(const QString& asset, QWidget* parent) : QWidget(parent), m_asset(asset)
    {
        // Mouse events pass through to the content widget below, so a click on the picture also
        // takes the focus away from a value field.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        AppImages::paint(p, m_asset, QRectF(rect()));
    }

private:
    QString m_asset;
};

// toAlignedRect() rounds outwards to whole pixels, so a fractional rectangle does not cut the
// text: one from x = 9.54 to 57.24 becomes 9 to 58.
QLabel* label(const QString& text, const QRectF& r, QWidget* parent, Qt::Alignment align = Qt::AlignCenter)
{
    QLabel* l = DialogFrame::plainLabel(text, VNFonts::size14, kLabelColour, parent);
    l->setAlignment(align);
    l->setGeometry(r.toAlignedRect());
    return l;
}

}  // namespace

VNGlobalEQ* VNGlobalEQ::create(QWidget* parent)
{
    const VNGlobalEQGeometry g = VNGlobalEQGeometry::forScreen();
    auto* page = new VNGlobalEQ(g.H(), g.W(), parent);
    // The pointer turns null when the page is deleted, so a size callback that comes later does
    // nothing.
    QPointer<VNGlobalEQ> self(page);
    ScaledSizes::add(page, [self](const QSize& window) {
        if (self)
            self->layOutFor(window);
    });
    return page;
}

// The new geometry has to reach both m_geometry and the state before place() runs, because place()
// asks the state for the position of a dragged handle and m_geometry for everything else. A
// geometry equal to the current one ends the call early, so repeated calls for the same size cost
// no layout.
void VNGlobalEQ::layOutFor(const QSize& window)
{
    if (!window.isValid())
        return;
    const VNGlobalEQGeometry g = VNGlobalEQGeometry::forWindow(window);
    if (g == m_geometry)
        return;
    m_geometry = g;
    m_state->setGeometry(g);
    place();
}

// Has to cover each widget whose place depends on the geometry: one that is added in a build
// function but left out here would keep its old rectangle after a resize.
void VNGlobalEQ::place()
{
    const VNGlobalEQGeometry& g = m_geometry;
    m_content->setFixedSize(g.contentSize().toSize());

    // Top bar.
    if (m_forLabel)
        m_forLabel->setGeometry(g.forLabelRect().toAlignedRect());
    // The list is created together with its frame, so this one test covers both pointers.
    if (m_outputFrame) {
        m_outputFrame->setGeometry(g.outputRect().toAlignedRect());
        m_output->setGeometry(m_outputFrame->rect().adjusted(1, 1, -1, -1));
    }
    m_volumePicture->setGeometry(g.volumePictureRect().toAlignedRect());
    const QRectF vol = g.volumeSliderRect();
    // The track height is passed back unchanged, since it is a fixed size here, unlike the band
    // sliders' track, which follows the text scale.
    m_volume->setSize(vol.width(), vol.height(), m_volume->properties().trackHeight);
    m_volume->move(vol.topLeft().toPoint());
    m_switchButton->setGeometry(g.switchButtonRect().toAlignedRect());
    m_resetButton->setGeometry(g.resetButtonRect().toAlignedRect());

    // Curve area: the view's mapping and the handles' strips go together, so
    // what is drawn is what is dragged.
    m_curveArea->setGeometry(g.curveAreaRect().toAlignedRect());
    m_curve->setPageGeometry(g);
    m_curve->setGeometry(m_curveArea->rect());
    const QList<double> values = m_state->shownValues();
    const int dragged = m_state->draggedBand();
    for (int b = 0; b < m_handles.size(); ++b) {
        // For the dragged band the state's position wins over the one computed from the values, so
        // a resize in the middle of a drag does not replace it. If the state has no position to
        // give, the values decide, as they do for the other bands.
        const std::optional<QPointF> at = b == dragged ? m_state->draggedPosition() : std::nullopt;
        m_handles.at(b)->setStrip(g.strip(b), g.pictureSize(), at ? *at : g.positionFor(b, values));
    }

    // Band columns.
    m_bandRow->setGeometry(g.bandRowRect().toAlignedRect());
    const QList<QRectF> labels = g.fieldLabelRects();
    for (int i = 0; i < m_fieldLabels.size(); ++i)
        m_fieldLabels.at(i)->setGeometry(labels.at(i).toAlignedRect());
    // This rectangle and the three slider rectangles are relative to a band's column, so the same
    // four serve all the columns.
    const QRectF sr = g.bandSwitchRect();
    const QRectF sliderRects[] = {g.freqSliderRect(), g.qSliderRect(), g.gainSliderRect()};
    for (int b = 0; b < m_columns.size(); ++b) {
        m_columns.at(b)->setGeometry(g.bandColumnRect(b).toAlignedRect());
        // Rounded up so that no part of the picture is lost: a width of 100.4 gives 101 pixels.
        m_switches.at(b)->setFixedSize(int(std::ceil(sr.width())), int(std::ceil(sr.height())));
        m_switches.at(b)->move(sr.topLeft().toPoint());
        for (int s = 0; s < 3; ++s) {
            EQSliderWidget* slider = m_sliders.at(b).at(s);
            slider->setSize(sliderRects[s].width(), sliderRects[s].height(), 10 * g.scale().t);
            slider->move(sliderRects[s].topLeft().toPoint());
        }
    }
}

// m_geometry is declared before m_state and so is initialised first, which lets the state take it
// as an argument. The parameters come as height, width, while the geometry wants width, height;
// both are doubles, so the compiler would not notice a swap.
VNGlobalEQ::VNGlobalEQ(double height, double width, QWidget* parent)
    : QWidget(parent), m_geometry(width, height, VNGlobalEQGeometry::screenScale()),
      m_state(new VNGlobalEQState(m_geometry, this))
{
    setObjectName(QStringLiteral("VNGlobalEQ"));
    // Both name lists are filled before the builders run: buildTopBar() reads outputNames and
    // buildBandRow() reads bandNames.
    for (const GlobalEQBand& b : GlobalEQBands::all())
        bandNames << vnTr(QString::fromLatin1(b.name));
    for (const char* o : {"Unbalanced Output", "Balanced Output", "All Outputs"})
        outputNames << vnTr(QString::fromLatin1(o));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 16, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("eqScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // The controls inside take the keyboard; the area itself shows no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    col->addWidget(m_scroll);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("eqContent"));
    m_content->setAutoFillBackground(false);
    // A tap that no control takes lands here and takes the focus away from a
    // value field being typed in, which commits it.
    m_content->setFocusPolicy(Qt::ClickFocus);
    m_content->setFixedSize(m_geometry.contentSize().toSize());
    m_scroll->setWidget(m_content);
    // setWidget turns the background on; the page lies on the shell's dark frame.
    m_content->setAutoFillBackground(false);

    buildTopBar();
    buildCurveArea();
    buildBandRow();

    // start() comes last, so a rebuild signalled from then on finds the slot connected and the
    // widgets in place. The refresh() before it is needed as well, because the builders create the
    // band sliders as not editable and without their values.
    connect(m_state, &VNGlobalEQState::rebuild, this, &VNGlobalEQ::refresh);
    refresh();
    m_state->start();
}

// On the device tested for below, m_forLabel, m_outputFrame and m_output stay null, which is why
// place(), refresh() and eventFilter() check them before use. Code that is added later has to do
// the same.
void VNGlobalEQ::buildTopBar()
{
    const VNGlobalEQGeometry& g = m_geometry;
    // The Stomp has one output pair: its boxes stay empty, the rest keeps its
    // place.
    if (vn_functions::connectedDeviceName() != QLatin1String("Corvane II Stomp")) {
        m_forLabel = label(vnTr(QStringLiteral("FOR")), g.forLabelRect(), m_content);
        m_forLabel->setObjectName(QStringLiteral("eqForLabel"));
        m_outputFrame = new EQOutlineFrame(m_content);
        m_outputFrame->setObjectName(QStringLiteral("eqOutputFrame"));
        m_outputFrame->setGeometry(g.outputRect().toAlignedRect());
        QList<DropdownEntry> entries;
        for (int i = 0; i < outputNames.size(); ++i)
            entries.append({outputNames.at(i), i});
        // Each entry carries its position in outputNames as its value. That number goes to
        // setOutput() and is compared in refresh(), so reordering the names would change which
        // output a choice stands for.
        const int shown = VNGlobalEQState::shownOutput(VNGlobalEQModel::sharedInstance().output);
        m_output = new DropdownSearch(entries, shown, m_outputFrame);
        m_output->setObjectName(QStringLiteral("eqOutput"));
        m_output->setGeometry(m_outputFrame->rect().adjusted(1, 1, -1, -1));
        m_output->setButtonPicture(QStringLiteral("assets/image/global/global_settings_icon_global_eq_drop_down.png"));
        QPointer<DropdownSearch> dd(m_output);
        // The frame keeps this test while the list is its child and can be gone first. The pointer
        // is then null and the test answers false.
        m_outputFrame->setFocusedTest([dd] { return dd && dd->showsFocusFrame(); });
        m_output->installEventFilter(this);
        connect(m_output, &DropdownSearch::picked, this, [this](const QVariant& v) {
            m_state->setOutput(v.toInt());
            m_outputFrame->update();
        });
        connect(m_output, &DropdownSearch::popupClosed, m_outputFrame, qOverload<>(&QWidget::update));
    }

    auto* vol = new PictureBox(QStringLiteral("assets/image/global/global_settings_icon_global_eq_vol.png"), m_content);
    vol->setObjectName(QStringLiteral("eqVolumePicture"));
    vol->setGeometry(g.volumePictureRect().toAlignedRect());
    m_volumePicture = vol;

    // Volume runs from 0 to 100 in steps of 1. It can be edited from the start, whereas a band
    // slider has to wait until its band is on.
    EQSliderWidget::Properties p;
    p.conversionId = QStringLiteral("ValToStr_000000");
    p.min = 0;
    p.max = 100;
    p.step = 1.0;
    p.index = 1;
    p.value = VNGlobalEQState::shownVolume(VNGlobalEQModel::sharedInstance().values);
    p.width = g.volumeSliderRect().width();
    p.height = g.volumeSliderRect().height();
    p.trackHeight = 8;
    p.textFont = 14;
    p.activeColor = VNColors::app_main;
    p.inactiveColor = kInactive;
    p.alignment = EQSliderAlignment::LeftAndRight;
    p.editable = true;
    p.onChanged = [this](double v) { m_state->setVolume(v); };
    m_volume = new EQSliderWidget(p, m_content);
    m_volume->setObjectName(QStringLiteral("eqVolume"));
    m_volume->move(g.volumeSliderRect().topLeft().toPoint());

    // The second size is the first one scaled by 20/36: 22 * 20 / 36 is about 12.2. The button
    // gets its text and colours from refresh(), which follows the switch in the model.
    m_switchButton = new EQBarButton(QStringLiteral("assets/image/global/global_settings_btn_global_eq_switch.png"), 22,
                                     22.0 * 20 / 36, m_content);
    m_switchButton->setObjectName(QStringLiteral("eqSwitchButton"));
    m_switchButton->setGeometry(g.switchButtonRect().toAlignedRect());
    connect(m_switchButton, &EQBarButton::clicked, m_state, &VNGlobalEQState::toggleSwitch);

    m_resetButton = new EQBarButton(QStringLiteral("assets/image/global/global_settings_btn_global_eq_reset.png"), 26,
                                    26, m_content);
    m_resetButton->setObjectName(QStringLiteral("eqResetButton"));
    m_resetButton->setGeometry(g.resetButtonRect().toAlignedRect());
    // Set once here, because refresh() does not touch the look of this button.
    m_resetButton->setLook(QString(), kGrey, kLabelColour, kLabelColour);
    connect(m_resetButton, &EQBarButton::clicked, this, &VNGlobalEQ::confirmReset);
}

// The curve fills m_curveArea and the handles are its children, so both use the coordinates of
// that area and the strips from the geometry can be passed on unchanged.
void VNGlobalEQ::buildCurveArea()
{
    const VNGlobalEQGeometry& g = m_geometry;
    m_curveArea = new QWidget(m_content);
    m_curveArea->setObjectName(QStringLiteral("eqCurveArea"));
    m_curveArea->setGeometry(g.curveAreaRect().toAlignedRect());
    m_curve = new EQCurveView(g, m_curveArea);
    m_curve->setGeometry(m_curveArea->rect());

    // Later widgets lie on top: the cut strip's handles first, then the band
    // strip's, each strip in band order.
    m_handles.resize(GlobalEQBands::kCount);
    const QList<double> values = m_state->shownValues();
    // The handles are made in the order 0, 7, 1 to 6, so each is stored at its band number in a
    // list that already has its full size. Appending them would put band 7 at index 1 and mix up
    // the lookups in place() and refresh().
    auto make = [&](int b) {
        auto* h = new DragMoveBox(
            GlobalEQBands::band(b).handlePicture(), g.positionFor(b, values), b,
            [this](int band, QPointF at) { m_state->setGlobalEQValue(band, at, false); },
            [this](int band, QPointF at) { m_state->setGlobalEQValue(band, at, true); }, g.strip(b), g.pictureSize(),
            m_curveArea);
        // A band that is off has a handle too, only hidden, so refresh() can show it later without
        // creating anything.
        h->setVisible(GlobalEQBands::isOn(values, b));
        m_handles[b] = h;
    };
    make(0);
    make(GlobalEQBands::kCount - 1);
    for (int b = 1; b < GlobalEQBands::kCount - 1; ++b)
        make(b);
}

// Takes range, step and text conversion from the slider's row in kSliderRows and its rectangle
// from the geometry. The track height, 10 times the text scale, is the same formula as in place();
// if the two differed, the first resize would change the track.
EQSliderWidget* VNGlobalEQ::makeBandSlider(int band, VNGlobalEQState::Slider slider, QWidget* parent)
{
    const SliderRow& row = kSliderRows[slider];
    const QRectF r = slider == VNGlobalEQState::Freq ? m_geometry.freqSliderRect()
                     : slider == VNGlobalEQState::Q  ? m_geometry.qSliderRect()
                                                     : m_geometry.gainSliderRect();
    EQSliderWidget::Properties p;
    p.conversionId = QString::fromLatin1(row.conversionId);
    p.min = row.min;
    p.max = row.max;
    p.step = row.step;
    p.index = slider;
    p.width = r.width();
    p.height = r.height();
    p.trackHeight = 10 * m_geometry.scale().t;
    p.sizeBoxHeight = 5;
    p.textFont = 10;
    p.activeColor = GlobalEQBands::band(band).color();
    p.inactiveColor = kInactive;
    p.alignment = EQSliderAlignment::UpAndDown;
    p.editable = false;  // the first refresh sets it from the band's switch
    // The band and the slider kind are captured by value because the callback runs long after this
    // function has returned.
    p.onChanged = [this, band, slider](double v) { m_state->setBandValue(band, slider, v); };
    auto* s = new EQSliderWidget(p, parent);
    s->setObjectName(QStringLiteral("eqSlider%1_%2").arg(band).arg(int(slider)));
    s->move(r.topLeft().toPoint());
    return s;
}

// A column is the parent of its band's switch and sliders, so moving the column moves the whole
// band. Appending in band order keeps the index in m_columns, m_switches and m_sliders equal to
// the band number, which the other methods rely on.
void VNGlobalEQ::buildBandRow()
{
    const VNGlobalEQGeometry& g = m_geometry;
    auto* row = new QWidget(m_content);
    m_bandRow = row;
    row->setObjectName(QStringLiteral("eqBandRow"));
    row->setGeometry(g.bandRowRect().toAlignedRect());
    const QList<QRectF> labels = g.fieldLabelRects();
    const char* const names[] = {"Freq", "Q", "Gain"};
    for (int i = 0; i < 3; ++i)
        m_fieldLabels << label(vnTr(QString::fromLatin1(names[i])), labels.at(i), row, Qt::AlignLeft | Qt::AlignVCenter);

    for (int b = 0; b < GlobalEQBands::kCount; ++b) {
        auto* column = new QWidget(row);
        column->setObjectName(QStringLiteral("eqBandColumn%1").arg(b));
        column->setGeometry(g.bandColumnRect(b).toAlignedRect());
        m_columns << column;
        const QRectF sr = g.bandSwitchRect();
        auto* sw = new ImageToggleButton(
            GlobalEQBands::band(b).switchPicture(), bandNames.at(b), sr.width(), sr.height(),
            [this](bool selected, int band) { m_state->setBandOn(band, selected); }, false, b, column);
        sw->setObjectName(QStringLiteral("eqBandSwitch%1").arg(b));
        sw->move(sr.topLeft().toPoint());
        m_switches << sw;
        QList<EQSliderWidget*> sliders;
        for (auto s : {VNGlobalEQState::Freq, VNGlobalEQState::Q, VNGlobalEQState::Gain})
            sliders << makeBandSlider(b, s, column);
        // The cuts have no gain: the slider is there but never shown.
        sliders.last()->setVisible(GlobalEQBands::band(b).hasGain());
        // A cut's hidden gain slider is in the list as well, so each band has three entries and
        // the loops in place() and refresh() need no special case.
        m_sliders << sliders;
    }
}

// Gives null for a band out of range through the test, and for a slider out of range through
// QList::value().
EQSliderWidget* VNGlobalEQ::bandSlider(int band, VNGlobalEQState::Slider slider) const
{
    if (band < 0 || band >= m_sliders.size())
        return nullptr;
    return m_sliders.at(band).value(int(slider));
}

// Sliders and the output list are set only where they differ from what should be shown, so a
// change to one control does not disturb the others. Switches, handles, the curve and the on/off
// button are set on each call.
void VNGlobalEQ::refresh()
{
    ++m_rebuilds;
    const VNGlobalEQModel& model = VNGlobalEQModel::sharedInstance();
    const QList<double> values = m_state->shownValues();
    for (int b = 0; b < GlobalEQBands::kCount; ++b) {
        const bool on = GlobalEQBands::isOn(values, b);
        m_switches.at(b)->setSelected(on);
        // These are the values after clamping: a reported frequency of 5 is shown as 20, and a
        // cut's gain as 0 on its hidden slider.
        const double shown[] = {GlobalEQBands::shownFreq(values, b), GlobalEQBands::shownQ(values, b),
                                GlobalEQBands::shownGain(values, b)};
        for (int s = 0; s < 3; ++s) {
            EQSliderWidget* slider = m_sliders.at(b).at(s);
            if (slider->properties().editable != on)
                slider->setEditable(on);
            if (slider->value() != shown[s])
                slider->setValue(shown[s]);
        }
        // Visibility is held back together with the position: if a band goes off in the middle of
        // a drag, its handle stays on screen until a refresh after the drag has ended.
        DragMoveBox* h = m_handles.at(b);
        // The handle being dragged stays where the pointer has it.
        if (!h->dragging()) {
            h->setVisible(on);
            h->setPosition(m_geometry.positionFor(b, values));
        }
    }
    m_curve->setValues(values);

    // The volume comes from the state's shown values, like the bands, while the output and the
    // on/off switch are read from the model itself.
    const double volume = VNGlobalEQState::shownVolume(values);
    if (m_volume->value() != volume)
        m_volume->setValue(volume);
    // A drag step leaves the output alone: the selector is not repainted.
    const int output = VNGlobalEQState::shownOutput(model.output);
    if (m_output && m_output->currentValue() != QVariant(output))
        m_output->setCurrentValue(output);
    // The trailing space is part of the key given to vnTr(), so removing it would look up a
    // different text.
    if (VNGlobalEQState::switchShownOn(model.eqSwitch))
        m_switchButton->setLook(vnTr(QStringLiteral("ON ")), VNColors::app_main, VNColors::app_main, kLabelColour);
    else
        m_switchButton->setLook(vnTr(QStringLiteral("OFF ")), kGrey, kGrey, kGrey);
}

// The page may be deleted while the alert is open, so the callback reaches it through a QPointer
// and does nothing once it is gone. The reset is written from that callback, not from this
// function.
void VNGlobalEQ::confirmReset()
{
    QPointer<VNGlobalEQ> self(this);
    VNAlertWidget::getInstance().getTipAlert(
        this, QStringLiteral("Global EQ"),
        QStringLiteral("Do you need to reset the Global EQ parameters to a defaul state?"), [self](bool) {
            if (self)
                self->m_state->writeReset();
        });
}

// Only watches the list: the base class returns false, so the event still reaches it. A filter
// runs before the watched widget handles the event, so the update is queued to come after the list
// has changed its own state.
bool VNGlobalEQ::eventFilter(QObject* watched, QEvent* e)
{
    // The output frame turns to the accent colour while its list is open.
    if (watched == m_output && m_outputFrame &&
        (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        QMetaObject::invokeMethod(m_outputFrame, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    return QWidget::eventFilter(watched, e);
}

// Qt also sends show and hide events when a window is restored or minimised, so this pair can run
// many times in the life of one page.
void VNGlobalEQ::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_state->setShown(true);
}

// Only the state is told; the widgets stay built, so the next show has nothing to create.
void VNGlobalEQ::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    m_state->setShown(false);
}
