#include "Views/Editor/VNEditorPage.h"

#include <algorithm>

#include "vn_components_package/ScreenAdapt.h"

#include "Widgets/popups/ContextMenu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "Views/Editor/EditorReactions.h"
#include "Views/Editor/chain/EffectChainWidget.h"
#include "Views/Editor/nodes/EffectOperateParameterWidget.h"
#include "Views/Editor/params/EditModelNoteVisibility.h"
#include "Views/Editor/params/ModelNoteSlot.h"
#include "Views/Editor/params/VNKnobView.h"
#include "Views/Editor/picker/VNModelSelect.h"
#include "Views/Editor/presetlist/PresetListSourceController.h"
#include "Views/Editor/presetlist/VNPresetList.h"
#include "Views/Editor/toolbar/EditToolBar.h"
#include "Views/Editor/toolbar/SceneList.h"
#include "Widgets/controls/VNGradientProgress.h"
#include "model/MessageAddress.h"
#include "model/preset/VNModelPresetControl.h"
#include "provider/AppNavigator.h"
#include "provider/EffectChainProvider.h"
#include "provider/Provider.h"
#include "res/VNLocalizations.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"
#include "vn_components_package/RouteHost.h"

namespace {
const QColor kFrame = QColor::fromRgba(0xFF1D1E1F);

// A block drawn with the page's 3-unit frame (scaled: left and right with the
// window's width, top and bottom with its height).
class FramedBlock : public QWidget {
public:
    using QWidget::QWidget;
    void setFrame(int x, int y)
    {
        if (x == m_x && y == m_y)
            return;
        m_x = x;
        m_y = y;
        if (layout())
            layout()->setContentsMargins(x, y, x, y);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(QRect(0, 0, r.width(), m_y), kFrame);
        p.fillRect(QRect(0, r.height() - m_y, r.width(), m_y), kFrame);
        p.fillRect(QRect(0, 0, m_x, r.height()), kFrame);
        p.fillRect(QRect(r.width() - m_x, 0, m_x, r.height()), kFrame);
    }

private:
    int m_x = VNEditorPage::kFrame;
    int m_y = VNEditorPage::kFrame;
};

class Line : public QWidget {
public:
    Line(bool vertical, QWidget* parent)
        : QWidget(parent)
        , m_vertical(vertical)
    {
        setObjectName(vertical ? QStringLiteral("dividerV") : QStringLiteral("dividerH"));
        setThickness(2);
    }
    void setThickness(int px)
    {
        if (m_vertical)
            setFixedWidth(px);
        else
            setFixedHeight(px);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kFrame); }

private:
    bool m_vertical;
};

} // namespace

VNEditorPage::VNEditorPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VNEditorPage"));
    // The page is parented before it is built, so the root's provider is found.
    m_provider = Consumer::get<EffectChainProvider>(parent);
    if (!m_provider)
        return;
    auto& control = m_provider->presetControl();
    m_reactions = EditorReactions::ensure(m_provider);
    m_reactions->setPageShown(true);
    m_list = PresetListSourceController::registerShared(control);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_listPlace = new FramedBlock(this);
    m_listPlace->setObjectName(QStringLiteral("presetListPlace"));
    m_listPlace->setFixedWidth(kListWidth);
    auto* listColumn = new QVBoxLayout(m_listPlace);
    listColumn->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    m_presetList = new VNPresetList(control, m_list, m_listPlace);
    listColumn->addWidget(m_presetList);
    row->addWidget(m_listPlace);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    row->addLayout(right, 1);

    // Top block: tool bar, divider, scenes, meters and the chain.
    m_top = new FramedBlock(this);
    m_top->setObjectName(QStringLiteral("editorTopBlock"));
    m_top->setFixedHeight(kTopHeight);
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    top->setSpacing(0);
    m_toolBar = new EditToolBar(control, m_list, m_top);
    top->addWidget(m_toolBar);
    top->addWidget(new Line(false, m_top));
    auto* chainRow = new QHBoxLayout;
    chainRow->setSpacing(0);
    m_scenes = new SceneList(control, m_top);
    chainRow->addWidget(m_scenes);
    chainRow->addWidget(new Line(true, m_top));
    chainRow->addSpacing(10);
    auto addMeters = [&] {
        for (int i = 0; i < 2; ++i) {
            auto* meter = new VNGradientProgress(200, m_top);
            meter->setObjectName(QStringLiteral("levelMeterPlace"));
            meter->setFixedSize(6, 200);
            m_meters << meter;
            chainRow->addWidget(meter, 0, Qt::AlignVCenter);
            chainRow->addSpacing(4);
        }
    };
    auto addChainGap = [&] {
        auto* gap = new QSpacerItem(15, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        m_chainGaps << gap;
        chainRow->addSpacerItem(gap);
    };
    m_chainRow = chainRow;
    addMeters();
    addChainGap();
    m_chain = new EffectChainWidget(m_provider, m_top);
    // The chain's own height at the design size; it draws itself to its height.
    m_designChainHeight = m_chain->minimumSizeHint().height();
    m_chain->setFixedHeight(m_designChainHeight);
    chainRow->addWidget(m_chain, 1, Qt::AlignTop);
    addChainGap();
    addMeters();
    chainRow->addSpacing(6);
    top->addLayout(chainRow, 1);
    right->addWidget(m_top);

    // Lower block: picker and parameters, or the node panel while a routing
    // node is selected.
    m_lower = new FramedBlock(this);
    m_lower->setObjectName(QStringLiteral("editorLowerBlock"));
    auto* lowerColumn = new QVBoxLayout(m_lower);
    lowerColumn->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    lowerColumn->setSpacing(0);
    m_pickerRow = new QWidget(m_lower);
    auto* lower = new QHBoxLayout(m_pickerRow);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    m_picker = new VNModelSelect(m_provider, m_pickerRow);
    lower->addWidget(m_picker, 11);
    lower->addWidget(new Line(true, m_pickerRow));
    m_knobs = new VNKnobView(control, nullptr, m_pickerRow);
    lower->addWidget(m_knobs, 19);
    m_note = new EditModelNoteVisibility(control, nullptr, m_pickerRow);
    lower->addWidget(new ModelNoteSlot(m_note, m_pickerRow));
    lowerColumn->addWidget(m_pickerRow, 1);
    right->addWidget(m_lower, 1);
    connect(m_provider, &EffectChainProvider::changed, this, &VNEditorPage::showNodePanelOrPicker);
    showNodePanelOrPicker();
    applyScaledSizes();

    // Only the on-screen steps live here; the rest is in EditorReactions.
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        onNotice(static_cast<quint32>(e.address));
    });
    GlobalEventBus::instance().on<VNFontSizeEvent>(this, [this](const VNFontSizeEvent&) { rebuildForFontSize(); });
}

void VNEditorPage::rebuildForFontSize()
{
    ++m_fontRebuilds;
    if (m_toolBar)
        m_toolBar->applyFontSize();
    if (m_picker)
        m_picker->fontSizeChanged();
    if (m_knobs)
        m_knobs->rebuild(true);
    if (m_note)
        m_note->refresh();
    if (m_chain)
        m_chain->rebuild();
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}

VNEditorPage::~VNEditorPage()
{
    // The provider may already be gone when the whole window closes.
    if (m_reactions)
        m_reactions->setPageShown(false);
}

void VNEditorPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The main view keeps this page while another one is shown: the overload
    // caution belongs to the page on screen only. A minimised window is still
    // the page's (spontaneous events come from the window system).
    if (m_reactions && !e->spontaneous())
        m_reactions->setPageShown(true);
}

void VNEditorPage::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (m_reactions && !e->spontaneous())
        m_reactions->setPageShown(false);
}

void VNEditorPage::showNodePanelOrPicker()
{
    // The panel is made when it starts showing and goes when it stops, so it
    // always starts from the current routing and language.
    const bool show = m_provider->showOperatePanel;
    if (show == (m_nodePanel != nullptr))
        return;
    auto* column = static_cast<QVBoxLayout*>(m_lower->layout());
    if (show) {
        m_nodePanelPlace = new QWidget(m_lower);
        auto* place = new QVBoxLayout(m_nodePanelPlace);
        place->setContentsMargins(0, sizesFor(windowSize(), m_designChainHeight).nodePanelGap, 0, 0);
        m_nodePanel = new EffectOperateParameterWidget(m_provider, m_nodePanelPlace);
        place->addWidget(m_nodePanel, 1);
        column->addWidget(m_nodePanelPlace, 1);
        m_pickerRow->hide();
    } else {
        // Moving the selection clears it before it sets the new node: the panel
        // goes only if no node is selected once that is over.
        if (!m_hideQueued) {
            m_hideQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_hideQueued = false;
                if (!m_provider->showOperatePanel && m_nodePanel)
                    hideNodePanel();
            });
        }
    }
}

void VNEditorPage::hideNodePanel()
{
    m_nodePanelPlace->hide();
    m_nodePanelPlace->deleteLater();
    m_nodePanelPlace = nullptr;
    m_nodePanel = nullptr;
    m_pickerRow->show();
}

void VNEditorPage::cancelPopWindow()
{
    // Menus open over the page (the slot menu) go, each by its own handle. A pointer
    // press faked at the window's corner would also close pop-ups that have nothing
    // to do with the page, such as the drum pop-up following the scene's tempo.
    RouteHost* host = AppNavigator::host();
    if (!host || !host->surface())
        return;
    const auto menus = host->surface()->findChildren<ContextMenu*>();
    for (const QPointer<ContextMenu> menu : menus) {
        if (menu && menu->isOpen())
            menu->closeMenu();
    }
}

void VNEditorPage::onNotice(quint32 address)
{
    auto& control = m_provider->presetControl();
    if (address == MessageAddress::sceneSlotStates || address == MessageAddress::templateData
        || (address >= 0x01050000u && address <= 0x0105000Bu)) {
        m_provider->refresh();
    }
    if (address == MessageAddress::currentScene && control.scene != 0) {
        cancelPopWindow();
        m_provider->setOperateCancelClick();
    }
    if (address == MessageAddress::routingSummary) {
        if (m_provider->operateSelected && !m_provider->keepOperateSelection)
            m_provider->operateOnTap(m_provider->inputA);
        m_provider->keepOperateSelection = false;
    }
}

void VNEditorPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(0xFF050505));
}

VNEditorPage::Sizes VNEditorPage::sizesFor(const QSize& window, int designChainHeight)
{
    // Widths follow the window's width, heights its height (not below 700), as
    // everything marked scaled does.
    const double sx = window.width() / 1300.0;
    const double sy = std::max(window.height(), 700) / 740.0;
    Sizes s{qRound(kListWidth * sx), qRound(kTopHeight * sy), qRound(designChainHeight * sy), qRound(6 * sx),
            qRound(200 * sy),          qRound(15 * sx),          qRound(kNodePanelGap * sy)};
    s.frameX = std::max(1, qRound(kFrame * sx));
    s.frameY = std::max(1, qRound(kFrame * sy));
    s.lineX = std::max(1, qRound(2 * sx));
    s.lineY = std::max(1, qRound(2 * sy));
    s.widthFactor = sx;
    return s;
}

void VNEditorPage::applyScaledSizes()
{
    if (!m_listPlace || !m_top)
        return;
    const Sizes s = sizesFor(windowSize(), m_designChainHeight);
    if (m_listPlace->minimumWidth() != s.listWidth)
        m_listPlace->setFixedWidth(s.listWidth);
    if (m_top->minimumHeight() != s.topHeight)
        m_top->setFixedHeight(s.topHeight);
    if (m_chain && m_designChainHeight > 0 && m_chain->minimumHeight() != s.chainHeight)
        m_chain->setFixedHeight(s.chainHeight);
    for (QWidget* meter : std::as_const(m_meters))
        if (meter->size() != QSize(s.meterWidth, s.meterHeight))
            meter->setFixedSize(s.meterWidth, s.meterHeight);
    bool gapsChanged = false;
    for (QSpacerItem* gap : std::as_const(m_chainGaps)) {
        if (gap->sizeHint().width() != s.chainGap) {
            gap->changeSize(s.chainGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            gapsChanged = true;
        }
    }
    if (gapsChanged && m_chainRow)
        m_chainRow->invalidate();
    if (m_chain)
        m_chain->setScaleX(s.widthFactor);
    for (QWidget* block : {m_listPlace, m_top, m_lower})
        if (block)
            static_cast<FramedBlock*>(block)->setFrame(s.frameX, s.frameY);
    // Line is no QObject class of its own: it is found by its name.
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("dividerV")))
        static_cast<Line*>(line)->setThickness(s.lineX);
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("dividerH")))
        static_cast<Line*>(line)->setThickness(s.lineY);
    if (m_nodePanelPlace && m_nodePanelPlace->layout()->contentsMargins().top() != s.nodePanelGap)
        m_nodePanelPlace->layout()->setContentsMargins(0, s.nodePanelGap, 0, 0);
}

QSize VNEditorPage::windowSize() const
{
    // The window itself: its layout places this page before the window's own
    // resize handler passes the new size on to ScreenAdapt.
    return isWindow() ? ScreenAdapt::windowSize() : window()->size();
}

void VNEditorPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyScaledSizes();
}
