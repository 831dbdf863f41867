/*
 * Builds asset paths as plain text; only shownModelPicture looks at the resources, to choose
 * between a model's own picture and that of its classify.
 */
#include "Views/Editor/picker/EffectPictures.h"

#include "model/catalogue/VNModel.h"
#include "vn_components_package/AppImages.h"

namespace {
QString noBlanks(QString path)
{
    return path.replace(QLatin1Char(' '), QLatin1Char('_'));
}
} // namespace

QString EffectPictures::categoryIcon(const QString& categoryName)
{
    return noBlanks(QStringLiteral("assets/image/Edit-ParaEdit/edit_para_icon_") + categoryName.toLower()
                    + QStringLiteral(".png"));
}

QString EffectPictures::modelPicture(const VNModel& model)
{
    const QString folder = QStringLiteral("assets/image/EffectIcons/") + model.module.toUpper() + QLatin1Char('/');
    // A model without a classify counts as having an empty one, so it falls through to the picture
    // under its own name. The comparison is case-sensitive.
    if (model.classify.value_or(QString()) == QLatin1String("User IR"))
        return noBlanks(folder + QStringLiteral("User IR.png"));
    return noBlanks(folder + model.getName() + QStringLiteral(".png"));
}

QString EffectPictures::classifyPicture(const QString& module, const QString& classify)
{
    return noBlanks(QStringLiteral("assets/image/EffectIcons/") + module.toUpper() + QStringLiteral("/classify_")
                    + classify + QStringLiteral(".png"));
}

QString EffectPictures::shownModelPicture(const VNModel& model)
{
    const QString own = modelPicture(model);
    // An empty resource means the model has no picture of its own. The classify path is returned
    // without the same lookup, so a result is not proof that the picture exists.
    if (AppImages::resourceFor(own).isEmpty())
        return classifyPicture(model.module, model.classify.value_or(QString()));
    return own;
}
