/*
 * Builds catalogue JSON from the inside out: knobs go into a model's widget value, models into a
 * category's array, and categories into a document that comes back as compact bytes ready to
 * parse. The helpers share no state and return fresh objects, so a test can alter one level before
 * wrapping it in the next. IDs, codes and indexes are written as decimal text.
 */
#pragma once

// Writers of small catalogue texts for the tests: the asset's shape with every
// scalar as a string, and knobs in either of the two forms.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace fixture {

inline QJsonObject knob(const QString &name, int id, const QString &codeing = QStringLiteral("ValToStr_071"),
                        int type = 0)
{
    return QJsonObject{{"Name", name},
                       {"DefaultValue", "1"},
                       {"DisplayMin", "0"},
                       {"DisplayMax", "10"},
                       {"Codeing", codeing},
                       {"ID", QString::number(id)},
                       {"Type", QString::number(type)}};
}

// The widget value goes in as given, so the caller decides its form.
inline QJsonObject model(const QString &name, int code, const QJsonValue &widget,
                         const QJsonValue &classify = QJsonValue::Undefined, const QString &module = QString())
{
    QJsonObject m{{"Name", name},
                  {"Module", module},
                  {"Code", QString::number(code)},
                  {"descriptionEN", name + " en"},
                  {"descriptionCN", name + QString::fromUtf8(" 中文")},
                  {"desInforCN", QString::fromUtf8("说明")},
                  {"desInforEN", "info"},
                  {"Widget", widget}};
    // An undefined value leaves the key out, while a JSON null is stored as null.
    if (!classify.isUndefined())
        m.insert("classify", classify);
    return m;
}

inline QJsonObject category(const QString &name, int index, const QJsonArray &models)
{
    return QJsonObject{{"Name", name}, {"Index", QString::number(index)}, {"Alg", models}};
}

inline QByteArray document(const QJsonArray &categories)
{
    QJsonObject modules{{"Catalog", categories}};
    QJsonObject props{{"Modules", modules}};
    return QJsonDocument(QJsonObject{{"PluginProperties", props}}).toJson(QJsonDocument::Compact);
}

} // namespace fixture
