#include "Views/Manage/PatchManage.h"

PatchManage::PatchManage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PatchManage"));
}
