#include "Views/Editor/VNEditorPage.h"

VNEditorPage::VNEditorPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VNEditorPage"));
}
