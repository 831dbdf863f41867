/*
 * Shows the controls of the selected node in an effect chain: a header box, an optional title box
 * and a scrolling column of rows. The state object describes what to show, and rebuild() compares
 * that with the present rows, updating those of the same shape and replacing the others. A user's
 * change goes the other way, through the row's callback into the state's apply(), together with
 * the row description it was given. Provider changes, the state itself and incoming preset data
 * all trigger a rebuild, which can thus happen inside a row's own callback. For this reason
 * replaced rows are hidden first and deleted later.
 */
#include "Views/Editor/nodes/EffectOperateParameterWidget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Views/Editor/border/VnBorder.h"
#include "Views/Global/GlobalWidgets.h"
#include "Widgets/controls/HoverFlag.h"
#include "Widgets/controls/VnSliderApp.h"
#include "model/MessageAddress.h"
#include "provider/EffectChainProvider.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/AppImages.h"
#include "vn_components_package/ScreenAdapt.h"

namespace {

const QColor kDivider = QColor::fromRgba(0xFF1D1E1F);
const QString kIoPicture = QStringLiteral("assets/image/Edit/icon_chain_io.png");

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        // Only the width is fixed. The height comes from the layout unless the owner sets one, as
        // is done for the divider beside the title.
        setFixedWidth(2);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kDivider); }
};

// Fills in just the texts a kind of row needs and leaves the others at their defaults; a plain row
// therefore shows bare numbers.
ParameSliderLabels labelsOf(NodeRow::Labels l)
{
    ParameSliderLabels out;
    switch (l) {
    case NodeRow::Labels::level:
        out.valueSuffix = QStringLiteral("dB");
        out.minString = vnTr(QStringLiteral("Mute"));
        break;
    case NodeRow::Labels::pan:
        out.midString = vnTr(QStringLiteral("Center"));
        out.lessThanPrefix = QStringLiteral("L");
        out.moreThanPrefix = QStringLiteral("R");
        // The L prefix already tells the side, so values below the middle are shown without their
        // minus sign.
        out.lessMidValueIgnoreNegative = true;
        break;
    case NodeRow::Labels::polarity:
        out.minString = vnTr(QStringLiteral("Normal 2"));
        out.maxString = vnTr(QStringLiteral("Reverse"));
        break;
    case NodeRow::Labels::onOff:
        out.minString = vnTr(QStringLiteral("OFF"));
        out.maxString = vnTr(QStringLiteral("ON"));
        break;
    case NodeRow::Labels::plain: break;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- NodeHeaderBox

NodeHeaderBox::NodeHeaderBox(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(int(kHeight));
}

void NodeHeaderBox::setState(Look look, const QString& text)
{
    // rebuild() calls this on each pass, mostly with unchanged content, so equal values cause no
    // repaint.
    if (look == m_look && text == m_text)
        return;
    m_look = look;
    m_text = text;
    update();
}

// A stroke is centred on its path. Moving the path inwards by half the stroke width keeps the
// outer half from being cut off at the widget's edge.
QRectF NodeHeaderBox::borderRect() const
{
    const double half = kStroke / 2;
    return QRectF(rect()).adjusted(half, half, -half, -half);
}

// Both icons are centred vertically in the same column starting at x = 12. The empty result for a
// title box also tells paintEvent() to centre the text.
QRectF NodeHeaderBox::iconRect() const
{
    const double cy = height() / 2.0;
    if (m_look == Look::ioPicture)
        return QRectF(12, cy - kIconWidth / 2, kIconWidth, kIconWidth);
    if (m_look == Look::nodeDot)
        return QRectF(12 + (kIconWidth - kDot) / 2, cy - kDot / 2, kDot, kDot);
    return {};
}

void NodeHeaderBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    VnBorder(kCorner, VNColors::app_main, kStroke).paint(p, borderRect());
    const QRectF icon = iconRect();
    if (m_look == Look::ioPicture) {
        // The picture is requested in physical pixels and then marked with the screen's ratio, so
        // it keeps its logical size and stays sharp on high-density screens.
        QPixmap pm = AppImages::pixmap(kIoPicture, (icon.size() * devicePixelRatioF()).toSize());
        pm.setDevicePixelRatio(devicePixelRatioF());
        p.drawPixmap(icon, pm, QRectF());
    } else if (m_look == Look::nodeDot) {
        // A black dot inside a ring drawn wholly within the 16 x 16 box.
        p.setPen(QPen(QColor::fromRgba(kRingColour), kRing));
        p.setBrush(Qt::black);
        // The ring is drawn around the path, so the ellipse shrinks by half the ring width on each
        // side to stay within the box.
        p.drawEllipse(icon.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
    }
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(int(VNFonts::size15));
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    // Next to an icon the text starts 10 pixels after it and ends 4 before the right edge, which
    // makes the 14 taken off the width.
    const QRectF textArea = icon.isEmpty() ? QRectF(rect()) : QRectF(icon.right() + 10, 0, width() - icon.right() - 14, height());
    p.drawText(textArea, (icon.isEmpty() ? Qt::AlignCenter : (Qt::AlignVCenter | Qt::AlignLeft)), m_text);
}

// ---------------------------------------------------------------- NodeRowsScroll

void NodeRowsScroll::wheelEvent(QWheelEvent* e)
{
    // While the wheel is set to move sliders, the rows must not scroll as well. Ignoring the event
    // passes it on to the parent.
    if (vn_slider_app::sliderMouseOnScroll().value()) {
        e->ignore();
        return;
    }
    QScrollArea::wheelEvent(e);
}

// ---------------------------------------------------------------- the panel

EffectOperateParameterWidget::EffectOperateParameterWidget(EffectChainProvider* provider, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_state(std::make_unique<EffectOperateParameterWidgetState>(
          *provider, NodeRoutingTables::variantOfDevice(vn_functions::connectedDeviceName())))
{
    setObjectName(QStringLiteral("EffectOperateParameterWidget"));
    using namespace NodeRoutingTables;
    // The variant is settled once, from the device connected when the panel is made, and it
    // decides which output lists are used.
    const Variant v = m_state->variant();
    // The routing option names are translated once here and looked up by text() whenever a row is
    // made or updated. A list that gains keys elsewhere has to be added here, or its options
    // appear untranslated.
    QStringList keys = bInputSources() + inputChannels();
    for (auto list : {OutputList::aOutput, OutputList::bOutput, OutputList::bWhenAFxSend, OutputList::bWhenSplitAtEnd,
                      OutputList::bWhenAOnBalanced})
        keys += outputList(list, v);
    for (const QString& k : keys)
        if (!k.isEmpty())
            m_optionTexts.insert(k, vnTr(k));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget(this);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(12, 0, 12, 0);
    leftRow->setSpacing(10);
    m_header = new NodeHeaderBox(left);
    m_header->setObjectName(QStringLiteral("nodeHeaderBox"));
    m_titleDivider = new Divider(left);
    m_titleDivider->setFixedHeight(int(NodeHeaderBox::kHeight));
    m_title = new NodeHeaderBox(left);
    m_title->setObjectName(QStringLiteral("nodeTitleBox"));
    leftRow->addWidget(m_header, 1, Qt::AlignTop);
    leftRow->addWidget(m_titleDivider, 0, Qt::AlignTop);
    leftRow->addWidget(m_title, 1, Qt::AlignTop);
    // The stretch factors 12 and 20 divide the width 3 to 5 between the header side and the rows.
    row->addWidget(left, 12);

    m_mainDivider = new Divider(this);
    row->addWidget(m_mainDivider);

    m_scroll = new NodeRowsScroll(this);
    m_scroll->setObjectName(QStringLiteral("nodeRows"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it and the rows in it.
    m_rowsHost = new QWidget;
    m_rowsHost->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays last and pushes the rows to the top. Rows are inserted by index, which
    // keeps them in front of it.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    row->addWidget(m_scroll, 20);

    // The panel is the timer's context object, so a delayed call is dropped if the panel is
    // destroyed first.
    m_state->setScheduler([this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); });
    m_state->setRebuild([this] { rebuild(); });
    connect(m_provider, &EffectChainProvider::changed, this, &EffectOperateParameterWidget::rebuild);
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        // Other messages on the bus do not change what the panel shows.
        if (static_cast<quint32>(e.address) == MessageAddress::presetData)
            rebuild();
    });
    // Fills the panel at once, since no change signal need follow its creation.
    rebuild();
    // The rows take their scaled widths when they are made; after a resize
    // they are made again, once the new size has reached ScreenAdapt (the
    // window passes it on after its watchers have seen the resize).
    ScreenAdapt::follow(this, [this](const QSize&) {
        QTimer::singleShot(0, this, &EffectOperateParameterWidget::remakeRowsForWindowSize);
    });
}

void EffectOperateParameterWidget::remakeRowsForWindowSize()
{
    // The state is asked for a view before anything is removed. Without a node rebuild() returns
    // early, and the panel would be left with no rows.
    if (m_rows.isEmpty() || ScreenAdapt::windowSize() == m_rowsMadeFor || !m_state->build())
        return;
    for (const BuiltRow& r : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(r.widget);
        r.widget->hide();
        r.widget->deleteLater();
    }
    // With an empty list rebuild() finds nothing to update in place and makes each row anew at the
    // current scale.
    m_rows.clear();
    rebuild();
}

// Left to the base class, the child widgets would be destroyed after m_state, and a callback
// running at that moment would reach a state that no longer exists.
EffectOperateParameterWidget::~EffectOperateParameterWidget()
{
    // Rows hold callbacks into the state; they go first.
    delete m_scroll;
    m_scroll = nullptr;
}

// Keys not collected in the constructor, the empty one among them, come back unchanged.
QString EffectOperateParameterWidget::text(const QString& key) const
{
    const auto it = m_optionTexts.constFind(key);
    return it != m_optionTexts.constEnd() ? *it : key;
}

bool EffectOperateParameterWidget::titleShown() const
{
    // Asks whether the title itself was hidden, so the answer is right even while the whole panel
    // is not on screen.
    return !m_title->isHidden();
}

QList<QWidget*> EffectOperateParameterWidget::rowWidgets() const
{
    QList<QWidget*> out;
    for (const BuiltRow& r : m_rows)
        out << r.widget;
    return out;
}

QList<NodeRow> EffectOperateParameterWidget::rowSpecs() const
{
    QList<NodeRow> out;
    for (const BuiltRow& r : m_rows)
        out << r.spec;
    return out;
}

// Looks for the untranslated title and returns the first match, or null if no row has it.
QWidget* EffectOperateParameterWidget::row(const QString& titleKey) const
{
    for (const BuiltRow& r : m_rows)
        if (r.spec.title == titleKey)
            return r.widget;
    return nullptr;
}

// Brings the panel in line with the state's current view. Rows are matched by position: if five
// are shown and the new view has three, the first three are updated or replaced and the last two
// removed.
void EffectOperateParameterWidget::rebuild()
{
    const std::optional<NodePanelView> view = m_state->build();
    if (!view)
        return;  // no node: the controls built last stay
    ++m_builds;
    m_shown = view->node;
    const NodeHeaderBox::Look look = view->header == NodeHeader::node ? NodeHeaderBox::Look::nodeDot
                                                                      : NodeHeaderBox::Look::ioPicture;
    const QString kind = view->header == NodeHeader::inputSource    ? QStringLiteral("Input Source")
                         : view->header == NodeHeader::outputSource ? QStringLiteral("Output Source")
                                                                    : QStringLiteral("Node");
    m_header->setState(look, vnTr(kind));
    const bool hasTitle = !view->title.isEmpty();
    m_title->setState(NodeHeaderBox::Look::titleOnly, hasTitle ? vnTr(view->title) : QString());
    // Without a title the box and both dividers disappear together, so the header box gets the
    // full width of the left side.
    m_title->setVisible(hasTitle);
    m_titleDivider->setVisible(hasTitle);
    m_mainDivider->setVisible(hasTitle);

    // Rows of the same shape take the new values in place; the rest are replaced.
    for (int i = 0; i < view->rows.size(); ++i) {
        const NodeRow& spec = view->rows.at(i);
        // Keeping the widget lets a slider that is being dragged survive the rebuild its own
        // change has caused.
        if (i < m_rows.size() && m_rows[i].spec.sameShape(spec)) {
            m_rows[i].spec = spec;
            updateRow(m_rows[i].widget, spec);
            continue;
        }
        QWidget* w = makeRow(spec);
        if (i < m_rows.size()) {
            // The old row may be the one whose callback runs now.
            m_rows[i].widget->hide();
            m_rows[i].widget->deleteLater();
            // The new row takes over the old one's place in the layout, so the order on screen
            // stays that of the view.
            m_rowsLayout->replaceWidget(m_rows[i].widget, w);
            m_rows[i] = {spec, w};
        } else {
            m_rowsLayout->insertWidget(i, w);
            m_rows.append({spec, w});
        }
    }
    // Surplus rows are taken from the end, so the indices of the remaining ones still match the
    // view.
    while (m_rows.size() > view->rows.size()) {
        QWidget* w = m_rows.takeLast().widget;
        m_rowsLayout->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
}

// Makes the control for one row description. The callbacks hold their own copy of it, because the
// view it came from is gone once rebuild() returns.
QWidget* EffectOperateParameterWidget::makeRow(const NodeRow& spec)
{
    // Noted so that remakeRowsForWindowSize() can tell whether the rows were scaled for another
    // window size.
    m_rowsMadeFor = ScreenAdapt::windowSize();
    GlobalWidgets& f = GlobalWidgets::getInstance();
    QWidget* w = nullptr;
    switch (spec.kind) {
    case NodeRow::Kind::indexDrop: {
        QStringList options;
        for (const QString& k : spec.options)
            options << text(k);
        w = f.getDownbox(vnTr(spec.title), 200, options, spec.current,
                         [this, spec](int i) { m_state->apply(spec, i); }, QColor::fromRgba(0xFF666666), 10, m_rowsHost);
        break;
    }
    case NodeRow::Kind::mapDrop: {
        QStringList menu;
        // The menu list fixes the order shown, which a hash does not keep; the hash leads from the
        // chosen text back to the value that apply() needs.
        QHash<QString, int> map;
        for (const auto& e : spec.menu) {
            menu << text(e.key);
            map.insert(text(e.key), e.value);
        }
        w = f.getDownboxMap(vnTr(spec.title), 150, 200, menu, map, text(spec.shown),
                            [this, spec](int v) { m_state->apply(spec, v); }, 10, m_rowsHost);
        break;
    }
    case NodeRow::Kind::slider:
        // The maximum is passed before the minimum.
        w = f.getParameSlider(spec.max, spec.min, [this, spec](double v) { m_state->apply(spec, v); },
                              vnTr(spec.title), spec.value, labelsOf(spec.labels), m_rowsHost);
        break;
    }
    w->setFixedHeight(kRowHeight);
    return w;
}

// Gives an existing row new values and is meant for rows whose shape is unchanged. A slider gets
// only its value: its callback still holds the description it was made with, so sameShape() has to
// cover what apply() reads from it. Drop-downs also receive new options and a new callback.
void EffectOperateParameterWidget::updateRow(QWidget* w, const NodeRow& spec)
{
    if (spec.kind == NodeRow::Kind::slider) {
        if (auto* s = w->findChild<VnSliderApp*>())
            s->setValue(spec.value);
        return;
    }
    auto* box = qobject_cast<DownboxRow*>(w);
    if (!box)
        return;
    if (spec.kind == NodeRow::Kind::indexDrop) {
        QStringList options;
        for (const QString& k : spec.options)
            options << text(k);
        // The callback is renewed as well, so that a later choice is applied with the present
        // description and not the earlier one.
        box->setByPosition(vnTr(spec.title), options, spec.current, [this, spec](int i) { m_state->apply(spec, i); });
    } else {
        QStringList menu;
        QHash<QString, int> map;
        for (const auto& e : spec.menu) {
            menu << text(e.key);
            map.insert(text(e.key), e.value);
        }
        box->setByMap(vnTr(spec.title), menu, map, text(spec.shown), [this, spec](int v) { m_state->apply(spec, v); });
    }
}
