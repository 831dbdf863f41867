/*
 * Each accessor makes its flag on first use and returns that same object on later calls.
 */
#include "Widgets/controls/HoverFlag.h"

HoverFlag& rotateContainer::knobHover()
{
    static HoverFlag* flag = new HoverFlag;
    return *flag;
}

HoverFlag& vn_slider_app::sliderMouseOnScroll()
{
    static HoverFlag* flag = new HoverFlag;
    return *flag;
}
