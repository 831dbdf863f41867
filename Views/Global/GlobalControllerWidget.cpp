#include "Views/Global/GlobalControllerWidget.h"

GlobalControllerWidget::GlobalControllerWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GlobalControllerWidget"));
}
