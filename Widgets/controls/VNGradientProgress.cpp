#include "Widgets/controls/VNGradientProgress.h"

VNGradientProgress::VNGradientProgress(int height, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kBarWidth + 2 * kMargin, height);
}
