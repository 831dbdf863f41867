/*
 * Builds and lays out the parameter controls of the selected slot's model. Bus events lead to
 * rebuild(), which compares a signature of slot, model and knob forms with the last one: when it
 * differs, a new canvas with new controls replaces the old, otherwise only the values are written
 * again. placeControls() then measures the controls and takes their rectangles from
 * KnobViewLayout, which is plain arithmetic without widgets. It runs after each build and whenever
 * the view or the viewport changes size, so it has to cope with being called before the first
 * canvas exists.
 */
#include "Views/Editor/params/VNKnobView.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "Views/Editor/factory/ParameterControlFactory.h"
#include "Widgets/controls/HoverFlag.h"
#include "Widgets/controls/SliderWidget.h"
#include "Widgets/controls/SwitchButton.h"
#include "Widgets/controls/VNknobCircle.h"
#include "Widgets/controls/VnEQSlider.h"
#include "Views/Editor/factory/ParameterControlRules.h"
#include "dialog/Toast.h"
#include "model/MessageAddress.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "model/preset/KnobForms.h"
#include "model/preset/VNModelPresetControl.h"
#include "res/VNColors.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {
// The function lives in a local static that is created on first use, so it can be installed before
// any view exists. All views share the one value.
std::function<void(QWidget*)>& importSeam()
{
    static std::function<void(QWidget*)> seam;
    return seam;
}
} // namespace

// ---- Layout

KnobViewLayout::Mode KnobViewLayout::modeFor(bool equaliser, bool irModel, int controls)
{
    // The equaliser test comes first, so a model that is also an IR model still gets the slider
    // row. Five controls stay centred, six scroll.
    if (equaliser)
        return Mode::Equaliser;
    if (irModel || controls > 5)
        return Mode::Scrolling;
    return Mode::Centred;
}

// Fills lines greedily and returns the rectangles in the order of the sizes, which placeControls()
// relies on to match them by index. Three controls 100 wide in a width of 300: two fit (100 + 50 +
// 100 = 250) and start at x 25 and 175; the third would need 400, so it goes alone to the next
// line at x 100.
QList<QRect> KnobViewLayout::wrap(const QList<QSize>& sizes, int width)
{
    QList<QRect> out;
    int i = 0;
    int y = 0;
    while (i < sizes.size()) {
        // Take as many as fit in the line (at least one).
        int lineW = sizes[i].width();
        int lineH = sizes[i].height();
        int j = i + 1;
        while (j < sizes.size() && lineW + kGapX + sizes[j].width() <= width) {
            lineW += kGapX + sizes[j].width();
            lineH = std::max(lineH, sizes[j].height());
            ++j;
        }
        // A line wider than the view starts at 0 instead of a negative x, so its left end stays
        // visible.
        int x = std::max(0, (width - lineW) / 2);
        // Every control starts with its name: tops aligned, the names of a
        // line stand on one line whatever the controls' heights.
        for (int k = i; k < j; ++k) {
            out.append(QRect(QPoint(x, y), sizes[k]));
            x += sizes[k].width() + kGapX;
        }
        y += lineH + kGapY;
        i = j;
    }
    return out;
}

int KnobViewLayout::blockTop(int blockHeight, int viewHeight) { return std::max(0, (viewHeight - blockHeight) / 2); }

QList<QRect> KnobViewLayout::equaliserRow(const QList<QSize>& sizes, int width, int height)
{
    QList<QRect> out;
    const int n = sizes.size();
    if (n == 0)
        return out;
    int total = 0;
    for (const QSize& s : sizes)
        total += s.width();
    const int left = kRulerWidth;
    // Each slider gets half the space on either side. With width 440 and four sliders of 50, 200
    // remain after the scale, so the space is 50 and the sliders start at 65, 165, 265 and 365.
    // When they don't fit, the space is 0 and the row runs on to the right.
    const double space = std::max(0.0, double(width - left - total) / n);
    double x = left + space / 2;
    // x stays a double and is rounded per slider, so rounding errors don't add up along the row.
    for (const QSize& s : sizes) {
        out.append(QRect(int(std::round(x)), 6, s.width(), std::max(0, height - 12)));
        x += s.width() + space;
    }
    return out;
}

// ---- Ruler

RulerPainter::RulerPainter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rulerPainter"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Maps a value to y with 0 in the middle and 25 pixels kept free at both ends. At a height of 250
// one unit is 2 pixels: +50 lies at 25, 0 at 125 and -50 at 225.
double RulerPainter::tickY(int value, double height) { return height / 2 - (height - 50) / 100.0 * value; }

void RulerPainter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // w is the axis of the ticks, not the full width: labelled ticks reach 7.5 to both sides of
    // it, the others only to the right. The 8 pixels leave room for that right half.
    const double w = width() - 8;
    const double h = height();
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const QFontMetricsF fm(f);
    for (int v = -50; v <= 50; v += 10) {
        const double y = tickY(v, h);
        p.setPen(QPen(QColor::fromRgba(0xFF333333), 2));
        if (v == -50 || v == 0 || v == 50) {
            p.drawLine(QPointF(w - 7.5, y), QPointF(w + 7.5, y));
            const QString label = v > 0 ? QStringLiteral("+%1").arg(v) : QString::number(v);
            // The single character of the 0 label starts 15 left of the tick, the three-character
            // labels 30, so both end close to it.
            const double left = (w - 7.5) - (v == 0 ? 15 : 30);
            const double th = std::ceil(fm.height());
            p.setPen(QColor::fromRgba(0xFFCCCCCC));
            p.drawText(QRectF(left, y - th / 2, 30, th), Qt::AlignLeft | Qt::AlignVCenter, label);
        } else {
            p.drawLine(QPointF(w, y), QPointF(w + 7.5, y));
        }
    }
}

// ---- View

void VNKnobView::setImportIrSeam(std::function<void(QWidget*)> seam) { importSeam() = std::move(seam); }

VNKnobView::VNKnobView(VNModelPresetControl& control, VNModelManagerCenter* catalogue, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
    , m_catalogue(catalogue ? catalogue : VNModelManagerCenter::sharedInstance())
{
    setObjectName(QStringLiteral("VNKnobView"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 15, 0, 15);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Only a frame around the knobs: no Tab stop that would show nothing.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The canvas is sized by placeControls(); with a resizable widget the scroll area would set
    // that size itself.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget#knobCanvas{background:transparent;} QScrollBar:vertical{width:6px;background:transparent;margin:0;}"
        "QScrollBar::handle:vertical{background:#404040;border-radius:3px;min-height:20px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    // The viewport is watched for its resizes and for wheel events, which reach it before the
    // scroll area acts on them.
    m_scroll->viewport()->installEventFilter(this);
    lay->addWidget(m_scroll);

    auto& bus = GlobalEventBus::instance();
    // Only this event scrolls back to the top, and only when the controls were recreated. The
    // other handlers leave the scroll position alone.
    bus.on<VNAlgorithmRefreshEvent>(this, [this](const VNAlgorithmRefreshEvent&) {
        if (rebuild())
            m_scroll->verticalScrollBar()->setValue(0);
    });
    bus.on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        const auto a = static_cast<quint32>(e.address);
        if (a == MessageAddress::slotParam || a == MessageAddress::presetData || a == MessageAddress::currentScene
            || a == MessageAddress::slotModel || a == MessageAddress::chainOrder)
            rebuild();
    });
    bus.on<VNKnobEvent>(this, [this](const VNKnobEvent&) { rebuild(); });
    // Forced, because with no preset or slot the current signature equals the default m_signature,
    // and an unforced call would take the in-place path and never create a canvas.
    rebuild(true);
}

// Controls that have been destroyed are left out, so an index in this list need not match one in
// m_controls.
QList<QWidget*> VNKnobView::controls() const
{
    QList<QWidget*> out;
    for (const auto& c : m_controls) {
        if (c)
            out.append(c);
    }
    return out;
}

// Describes what a build depends on; anything that must recreate the controls when it changes has
// to be part of it. Without a preset or a valid slot it has no knobs, and a model the catalogue
// doesn't find leaves the knob list empty too.
VNKnobView::Signature VNKnobView::currentSignature() const
{
    Signature s;
    if (!m_control.currentPreset)
        return s;
    s.slotId = m_control.getSlotID(m_control.selectModelIndex);
    if (s.slotId < 0)
        return s;
    s.category = m_control.getCategoryIDWithSlotID(s.slotId);
    s.code = m_control.getAlgIDWithSlotID(s.slotId);
    if (const VNModelPtr model = m_catalogue ? m_catalogue->getModel(s.category, s.code) : nullptr) {
        // A knob's form (a tempo-sync partner's note values or its own) is
        // part of what is built: a switch turned over rebuilds its partner.
        for (qsizetype p = 0; p < model->knobs.size(); ++p) {
            // Packs id, kind and the note-value flag into one int: id 3, kind 2 with note values
            // gives (3 * 16 + 2) * 2 + 1 = 101. Distinct knobs stay distinct as long as a kind is
            // below 16.
            if (const auto& k = model->knobs.at(p))
                s.knobIds.append((k->id * 16 + int(ParameterControlRules::kindOf(*k))) * 2
                                 + (KnobForms::showsNoteValues(m_control, s.slotId, *model, int(p)) ? 1 : 0));
        }
    }
    return s;
}

bool VNKnobView::rebuild(bool force)
{
    // An equal signature means the existing widgets still suit the model, so they keep focus,
    // scroll position and any running drag.
    const Signature sig = currentSignature();
    if (!force && sig == m_signature) {
        updateInPlace();
        return false;
    }
    m_signature = sig;
    m_slotId = sig.slotId;
    ++m_builds;
    // takeWidget() hands the old canvas back to this view. It is deleted later rather than at
    // once, because a rebuild may run inside an event that one of its controls has raised.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_controls.clear();
    // The import button and the ruler are children of the old canvas. These are raw pointers, so
    // they must be cleared before anything lays out again.
    m_import = nullptr;
    m_ruler = nullptr;
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("knobCanvas"));
    m_canvas->setAttribute(Qt::WA_TranslucentBackground);

    const VNModelPtr model = sig.slotId >= 0 && m_catalogue ? m_catalogue->getModel(sig.category, sig.code) : nullptr;
    bool equaliser = false;
    bool irModel = false;
    if (model) {
        irModel = model->module.compare(QStringLiteral("IR"), Qt::CaseInsensitive) == 0;
        for (const auto& k : model->knobs)
            equaliser = equaliser || (k && k->type == 4);
        for (QWidget* w : ParameterControlFactory::getKnobWidgets(model, sig.slotId, m_canvas, m_catalogue))
            m_controls.append(w);
    }
    // Chosen from the number of controls actually created, not from the number of knobs in the
    // model.
    m_mode = KnobViewLayout::modeFor(equaliser, irModel, int(m_controls.size()));
    if (m_mode == KnobViewLayout::Mode::Equaliser)
        m_ruler = new RulerPainter(m_canvas);
    if (irModel) {
        auto* b = new QPushButton(vnTr(QStringLiteral("Import IR")), m_canvas);
        b->setObjectName(QStringLiteral("importIrButton"));
        b->setFixedSize(KnobViewLayout::kImportW, KnobViewLayout::kImportH);
        const QString accent = VNColors::app_main.name();
        b->setStyleSheet(QStringLiteral("QPushButton{background:black;color:%1;border:1px solid %1;border-radius:4px;}")
                             .arg(accent));
        QPointer<VNKnobView> self(this);
        // The seam is read at the click, so one installed after this build still takes effect.
        // Without one, a toast with the button's own text appears.
        connect(b, &QPushButton::clicked, this, [self] {
            if (!self)
                return;
            if (importSeam())
                importSeam()(self);
            else
                Toast::showToast(vnTr(QStringLiteral("Import IR")), ToastMessageType::hint);
        });
        m_import = b;
    }
    // The bar is fixed on or off per mode. An automatic bar would change the viewport width with
    // the content height, and the wrapping depends on that width. Changing the policy can resize
    // the viewport and so call placeControls() right here, which is why m_canvas and m_controls
    // are already set.
    m_scroll->setVerticalScrollBarPolicy(m_mode == KnobViewLayout::Mode::Scrolling ? Qt::ScrollBarAlwaysOn
                                                                                     : Qt::ScrollBarAlwaysOff);
    // Value fields take the focus only from a tap: focus handed back to the page
    // (a dialog or menu closing) must not land in one, whose focus loss commits.
    for (QLineEdit* field : m_canvas->findChildren<QLineEdit*>())
        field->setFocusPolicy(Qt::ClickFocus);
    m_scroll->setWidget(m_canvas);
    placeControls();
    // A scroll area that is already visible doesn't show a widget given to it later, so every
    // rebuild has to do it.
    m_canvas->show();
    return true;
}

// Writes current values into the existing controls. It looks the model up by the stored signature,
// which rebuild() has just found equal to the current one.
void VNKnobView::updateInPlace()
{
    if (m_slotId < 0)
        return;
    const VNModelPtr model = m_catalogue ? m_catalogue->getModel(m_signature.category, m_signature.code) : nullptr;
    if (!model)
        return;
    QWidget* focus = QApplication::focusWidget();
    // Any pressed mouse button counts, but only the control under the pointer is spared; the
    // others still follow the preset.
    const bool held = QApplication::mouseButtons() != Qt::NoButton;
    for (const auto& c : m_controls) {
        if (!c)
            continue;
        // The control under the user's hand keeps its value until released.
        if ((focus && c->isAncestorOf(focus)) || (held && c->underMouse()))
            continue;
        // Controls are matched to knobs by id, not by position; one whose id the model doesn't
        // know keeps its value.
        const int id = ParameterControlFactory::knobIdOf(c);
        const VNKnobModelPtr knob = model->getKnobModelWithId(id);
        if (!knob)
            continue;
        const double v = ParameterControlRules::valueShown(*knob, m_slotId, model->code, *m_catalogue, m_control);
        // Each kind of control takes the value in its own form. A slider gets it cut toward zero
        // (3.9 becomes 3) and 0 for a value that isn't finite, since converting that to int is
        // undefined. A switch may sit inside a wrapper, so the child is tried before the widget
        // itself; it is on for 1 up to but not including 2.
        if (auto* k = qobject_cast<VNknobCircle*>(c))
            k->setValue(v);
        else if (auto* s = qobject_cast<SliderWidget*>(c))
            s->setValue(std::isfinite(v) ? int(std::trunc(v)) : 0);
        else if (auto* e = qobject_cast<VnEQSlider*>(c))
            e->setValue(v);
        else if (auto* sw = c->findChild<SwitchButton*>(); sw || qobject_cast<SwitchButton*>(c))
            (sw ? sw : qobject_cast<SwitchButton*>(c))->setValue(std::trunc(v) == 1);
    }
}

void VNKnobView::placeControls()
{
    // The viewport's first resize can arrive through the event filter while the constructor is
    // still running, before any canvas exists.
    if (!m_canvas)
        return;
    // At least 1, so a view that has no size yet still gives a usable layout.
    const int width = std::max(1, m_scroll->viewport()->width());
    const int height = std::max(1, m_scroll->viewport()->height());
    // Every control adds an entry, a destroyed one an empty size, so that the rectangles below
    // keep the indexes of m_controls.
    QList<QSize> sizes;
    for (const auto& c : m_controls) {
        if (qobject_cast<SliderWidget*>(c.data()))
            // The slider row takes a whole line of the view, never more.
            sizes.append(QSize(std::max(c->minimumSizeHint().width(), width - 2 * KnobViewLayout::kSideInset),
                               c->height()));
        else
            sizes.append(c ? c->sizeHint().expandedTo(c->minimumSize()) : QSize());
    }
    // top is the room the import button and its gap take above the controls: 32 + 20 = 52, or 0
    // without a button.
    int top = 0;
    if (m_import)
        top = KnobViewLayout::kImportH + KnobViewLayout::kImportGap;
    int bottom = top;
    if (m_mode == KnobViewLayout::Mode::Equaliser) {
        if (m_import)
            m_import->move((width - KnobViewLayout::kImportW) / 2, 0);
        const QList<QRect> rects = KnobViewLayout::equaliserRow(sizes, width, height - top);
        if (m_ruler)
            m_ruler->setGeometry(0, top, KnobViewLayout::kRulerWidth, height - top);
        for (int i = 0; i < rects.size(); ++i) {
            if (m_controls[i])
                m_controls[i]->setGeometry(rects[i].translated(0, top));
        }
        // The row is made to fit the view height, so the canvas needs no more than that and
        // nothing scrolls vertically.
        bottom = height;
    } else {
        const QList<QRect> rects = KnobViewLayout::wrap(sizes, width - 2 * KnobViewLayout::kSideInset);
        int contentH = 0;
        // QRect::bottom() is the last row inside the rectangle, so the height is one more.
        for (const QRect& r : rects)
            contentH = std::max(contentH, r.bottom() + 1);
        // One rule for every model: what fits stands in the middle of the
        // view, what does not starts at the top and scrolls.
        const int blockTop = KnobViewLayout::blockTop(top + contentH, height);
        if (m_import)
            m_import->move((width - KnobViewLayout::kImportW) / 2, blockTop);
        // Button and controls are centred as one block. With controls 100 high in a view of 400,
        // the block of 152 starts at 124: the button stands there and the controls begin at 176.
        const int offset = blockTop + top;
        for (int i = 0; i < rects.size(); ++i) {
            if (m_controls[i])
                m_controls[i]->setGeometry(rects[i].translated(KnobViewLayout::kSideInset, offset));
        }
        bottom = offset + contentH;
    }
    // The canvas fills at least the view; it only scrolls when the block is taller.
    m_canvas->resize(width, std::max(height, bottom));
}

void VNKnobView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeControls();
}

bool VNKnobView::eventFilter(QObject* watched, QEvent* event)
{
    // While the pointer is over a knob the wheel turns the knob, not the list.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel && rotateContainer::knobHover().value())
        return true;
    // The viewport can change width while the view keeps its size, for instance when the scroll
    // bar policy changes. The event is still passed on.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeControls();
    return QWidget::eventFilter(watched, event);
}
