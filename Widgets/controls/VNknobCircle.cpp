#include "Widgets/controls/VNknobCircle.h"

#include "Widgets/controls/KnobAppearance.h"
#include "Widgets/controls/NumericField.h"
#include "Widgets/controls/RotateContainer.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "res/VNFonts.h"

#include <QPainter>

VNknobCircle::VNknobCircle(int type, int categoryIndex, const QString& name, double min, double max, double value,
                           double step, int knobIndex, const QString& conversionId, OnChanged onChanged,
                           OnDrag onDrag, QWidget* parent, KnobLogic::Clock clock)
    : QWidget(parent)
    , m_logic(KnobLogic::Spec{type, min, max, step, conversionId}, value, std::move(clock))
    , m_name(name)
    , m_knobIndex(knobIndex)
    , m_categoryIndex(categoryIndex)
    , m_onChanged(std::move(onChanged))
    , m_onDrag(std::move(onDrag))
{
    setFixedSize(kWidth, kHeight);
    const auto categoryName = VNModelManagerCenter::sharedInstance()->getCategoryName(categoryIndex);
    const QList<QColor> colours = KnobAppearance::colours(categoryName);

    m_face = new RotateContainer(m_logic, colours, KnobAppearance::pointerAsset(categoryIndex, categoryName), this);
    m_face->move((kWidth - m_face->width()) / 2, kNameHeight + kNameGap);

    m_field = new NumericField(this);
    m_field->setGeometry(0, kNameHeight + kNameGap + m_face->height(), kWidth, kFieldHeight);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFilter(ValueFieldFilter(m_logic.maxTextLength()));
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(int(VNFonts::size14));
    m_field->setFont(f);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                               .arg(colours.first().name(QColor::HexArgb)));
    m_field->showValueText(m_logic.valueText());

    connect(m_face, &RotateContainer::pressed, this, [this](bool down) {
        if (m_onDrag)
            m_onDrag(down, m_logic.value(), m_knobIndex);
    });
    connect(m_face, &RotateContainer::dragged, this, [this](double dy) {
        turnStarts();
        afterReport(m_logic.drag(dy));
    });
    connect(m_face, &RotateContainer::wheeled, this, [this](int delta) {
        turnStarts();
        const auto reports = m_logic.wheel(delta);
        m_face->refresh();
        for (double r : reports)
            afterReport(r);
    });
    connect(m_face, &RotateContainer::longPressed, this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
    connect(m_field, &NumericField::committed, this, &VNknobCircle::onCommitted);
}

VNknobCircle::~VNknobCircle()
{
    m_destroying = true;
    m_field->blockCommits();
}

void VNknobCircle::setValue(double value)
{
    m_logic.setValue(value);
    m_face->refresh();
    m_field->showValueText(m_logic.valueText());
}

QList<QColor> VNknobCircle::colours() const { return m_face->colours(); }

QRect VNknobCircle::faceRect() const { return m_face->geometry(); }

void VNknobCircle::turnStarts()
{
    // The turn wins over a value being typed: the typed text is dropped unsent.
    if (m_field->hasFocus())
        m_field->dropFocusWithoutCommit(m_logic.valueText());
}

void VNknobCircle::afterReport(std::optional<double> reported)
{
    m_face->refresh();
    if (!reported)
        return;
    m_field->showValueText(m_logic.valueText());
    if (m_onChanged)
        m_onChanged(*reported);
}

void VNknobCircle::onCommitted(const QString& text)
{
    if (m_destroying)
        return;
    const auto v = m_logic.commitText(text);
    m_face->refresh();
    m_field->showValueText(m_logic.valueText());
    if (v && m_onChanged)
        m_onChanged(*v);
}

void VNknobCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(int(VNFonts::size14));
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFFCCCCCC));
    const QRect nameRect(0, 0, kWidth, kNameHeight);
    p.drawText(nameRect, Qt::AlignCenter, p.fontMetrics().elidedText(m_name, Qt::ElideRight, kWidth));
}
