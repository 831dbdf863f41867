#pragma once

#include <QObject>

// An application-wide observable truth value. Scroll areas that hold knobs or
// slider rows read these to leave the wheel to the control under the pointer.
class HoverFlag : public QObject
{
    Q_OBJECT
public:
    explicit HoverFlag(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    bool value() const { return m_value; }
    void set(bool on)
    {
        if (on == m_value)
            return;
        m_value = on;
        Q_EMIT changed(on);
    }

Q_SIGNALS:
    void changed(bool on);

private:
    bool m_value = false;
};

namespace rotateContainer {
// True while the pointer is over any knob face.
HoverFlag& knobHover();
}

namespace vn_slider_app {
// True while the pointer is over any bar slider row.
HoverFlag& sliderMouseOnScroll();
}
