/*
 * Draws one page tab and turns a completed click into a change of the shared page index. The tab
 * keeps no selected flag of its own: font weight, colours, underline and size hint ask
 * MainPageController each time. A click therefore only writes the index, and the controller's
 * signal makes the tabs measure and paint themselves again.
 */
#include "Views/AppBar/AppBarTab.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Views/AppBar/MainPageController.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

namespace {
constexpr int kUnderlineGap = 6;
constexpr int kUnderline = 2;
constexpr int kDot = 8;
}

AppBarTab::AppBarTab(int index, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_text(text)
{
    setCursor(Qt::PointingHandCursor);
    connect(&MainPageController::instance(), &MainPageController::pageIndexChanged, this, [this] {
        updateGeometry();
        update();
    });
    // The label and its underline take the new size at once, not at the next tab switch.
    GlobalEventBus::instance().on<VNFontSizeEvent>(this, [this](const VNFontSizeEvent&) {
        updateGeometry();
        update();
    });
}

bool AppBarTab::isSelected() const { return MainPageController::instance().pageIndex() == m_index; }

void AppBarTab::setUpdateIcon(bool on)
{
    // Past this check the width hint really changes by kDot, so the layout is told as well as the
    // painter.
    if (on == m_updateIcon)
        return;
    m_updateIcon = on;
    updateGeometry();
    update();
}

QFont AppBarTab::labelFont(bool selected) const
{
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qMax(1, qRound(VNFonts::size18)));
    f.setWeight(selected ? QFont::Bold : QFont::Normal);
    return f;
}

QSize AppBarTab::sizeHint() const
{
    const QFontMetrics fm(labelFont(isSelected()));
    // Must stay the same sum as underlineW in paintEvent. A 61 px label gives 81, or a hint of 89
    // with the dot.
    const int underline = int(std::ceil(fm.horizontalAdvance(m_text))) + 20;
    const int w = underline + (m_updateIcon ? kDot : 0);
    return {w, fm.height() + kUnderlineGap + kUnderline + 4};
}

void AppBarTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected();
    const QFont f = labelFont(selected);
    const QFontMetrics fm(f);
    const int underlineW = int(std::ceil(fm.horizontalAdvance(m_text))) + 20;
    const int labelH = fm.height();
    // Centres label, gap and underline as one block; at the hinted height the 4 spare pixels leave
    // top at 2.
    const int top = (height() - (labelH + kUnderlineGap + kUnderline)) / 2;
    p.setFont(f);
    p.setPen(selected ? VNColors::app_main : QColor(Qt::white));
    p.drawText(QRect(0, top, underlineW, labelH), Qt::AlignCenter, m_text);
    if (selected)
        p.fillRect(QRect(0, top + labelH + kUnderlineGap, underlineW, kUnderline), VNColors::app_main);
    if (m_updateIcon) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        p.drawEllipse(QRectF(underlineW - 8, (height() - kDot) / 2.0 - 11, kDot, kDot));
    }
}

void AppBarTab::mousePressEvent(QMouseEvent* e) { e->accept(); }

void AppBarTab::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Letting go outside the tab cancels the click.
    if (rect().contains(e->position().toPoint()))
        MainPageController::instance().setPageIndex(m_index);
}
