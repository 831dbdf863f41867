#include "Views/Editor/factory/ParameterDropDown.h"

#include <QPainter>

namespace {

// Stands in for the drop-down until the control kit's drop-down is joined:
// it shows the selected entry and a tap picks the next one.
class ParameterDropDownSeam : public QWidget
{
public:
    ParameterDropDownSeam(const ParameterControlFactory::DropDownRequest& req, QWidget* parent)
        : QWidget(parent)
        , m_req(req)
    {
        setObjectName(QStringLiteral("parameterDropDownSeam"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(m_req.background);
        p.drawRoundedRect(QRectF(rect()), m_req.radius, m_req.radius);
        p.setPen(m_req.textColour);
        const QString t = m_req.selected >= 0 && m_req.selected < m_req.entries.size()
                              ? m_req.entries.at(m_req.selected).text
                              : QString();
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, t);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_req.entries.isEmpty() || !m_req.onPick)
            return;
        m_req.selected = (m_req.selected + 1) % int(m_req.entries.size());
        update();
        m_req.onPick(m_req.selected);
    }

private:
    ParameterControlFactory::DropDownRequest m_req;
};

} // namespace

QWidget* makeParameterDropDown(const ParameterControlFactory::DropDownRequest& request, QWidget* parent)
{
    return new ParameterDropDownSeam(request, parent);
}
