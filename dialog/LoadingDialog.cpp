#include "dialog/LoadingDialog.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>

#include "provider/AppNavigator.h"
#include "res/VNFonts.h"
#include "vn_components_package/RouteHost.h"
#include "vn_components_package/ScreenAdapt.h"
#include "vn_components_package/UiLog.h"

namespace {
const QColor kSpinnerColor = QColor::fromRgba(0xFFE2AA50);
constexpr double kSpinnerSize = 50.0;
}

LoadingDialog::LoadingDialog(const QString& text, double width, double height, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_size(qMax(1, qRound(width)), qMax(1, qRound(height)))
    , m_timer(new QTimer(this))
{
    qCDebug(lcUi) << "object LoadingDialog";
    setObjectName(QStringLiteral("LoadingDialog"));
    setFixedSize(m_size);
    m_timer->setInterval(kTurnMs / kDots);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kDots;
        update();
    });
    m_timer->start();
}

Route* LoadingDialog::open()
{
    RouteHost* host = AppNavigator::host();
    if (!host)
        return nullptr;
    const double width = ScreenAdapt::windowSize().width() - ScreenAdapt::w(180);
    const double height = ScreenAdapt::h(300);
    Route::Options o;
    o.barrier = Qt::transparent;
    o.barrierDismissible = false;
    o.refuseBack = true;
    return host->push(new LoadingDialog(QString(), width, height), o);
}

QSize LoadingDialog::sizeHint() const { return m_size; }

void LoadingDialog::mousePressEvent(QMouseEvent* e) { e->accept(); }

void LoadingDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect().center();
    const double radius = kSpinnerSize / 2.0;
    const double dot = kSpinnerSize * 0.15;
    for (int i = 0; i < kDots; ++i) {
        // The dot at the current step is fully lit; the ones behind it fade out.
        const int age = (m_step - i + kDots) % kDots;
        QColor col = kSpinnerColor;
        col.setAlphaF(qMax(0.15, 1.0 - age / double(kDots)));
        const double a = 2 * M_PI * i / kDots - M_PI / 2;
        const QPointF pos(c.x() + std::cos(a) * (radius - dot / 2), c.y() + std::sin(a) * (radius - dot / 2));
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(pos, dot / 2, dot / 2);
    }
    if (!m_text.isEmpty()) {
        QFont f(QString::fromLatin1(VNFonts::family()));
        f.setPixelSize(qRound(VNFonts::size14));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, c.y() + radius + 10, width(), 30), Qt::AlignHCenter | Qt::AlignTop, m_text);
    }
}
