#pragma once

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

// Makes one observable model visible to every view below it. The model is created
// once, when the provider is made, and lives as long as the provider. A model tells
// of its changes through a Qt signal that the provider is given; views that watch the
// model are called back on every change, views that only get it are not.
class ProviderCarrier : public QWidget {
    Q_OBJECT
public:
    QObject* model() const { return m_model.get(); }
    QWidget* child() const { return m_child; }

Q_SIGNALS:
    // Every change notification of the model.
    void modelChanged();

protected:
    ProviderCarrier(std::unique_ptr<QObject> model, QWidget* child, QWidget* parent)
        : QWidget(parent)
        , m_model(std::move(model))
        , m_child(child)
    {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        if (child)
            lay->addWidget(child);
    }

private:
    std::unique_ptr<QObject> m_model;
    QPointer<QWidget> m_child;
};

template <class T>
class Provider : public ProviderCarrier {
public:
    // notify is the model's change signal, e.g. &EffectChainProvider::changed.
    template <typename Signal>
    Provider(std::function<std::unique_ptr<T>()> create, Signal notify, QWidget* child, QWidget* parent = nullptr)
        : ProviderCarrier(create(), child, parent)
    {
        QObject::connect(static_cast<T*>(model()), notify, this, &ProviderCarrier::modelChanged);
    }

    T* typedModel() const { return static_cast<T*>(model()); }

    // The model of the nearest provider of T above context, or null.
    static Provider<T>* carrierOf(const QWidget* context)
    {
        for (const QWidget* w = context; w; w = w->parentWidget()) {
            if (auto* c = qobject_cast<const ProviderCarrier*>(w)) {
                if (qobject_cast<T*>(c->model()))
                    return static_cast<Provider<T>*>(const_cast<ProviderCarrier*>(c));
            }
        }
        return nullptr;
    }

    // listen = false only looks the model up; listen = true also calls onChange
    // (while context lives) at every change of the model.
    static T* of(QWidget* context, bool listen = false, std::function<void()> onChange = {})
    {
        Provider<T>* c = carrierOf(context);
        if (!c)
            return nullptr;
        if (listen && onChange)
            QObject::connect(c, &ProviderCarrier::modelChanged, context, std::move(onChange));
        return c->typedModel();
    }
};

// The two lookups available from any view.
namespace Consumer {
template <class T>
T* get(QWidget* context)
{
    return Provider<T>::of(context, false);
}
template <class T>
T* watch(QWidget* context, std::function<void()> rebuild)
{
    return Provider<T>::of(context, true, std::move(rebuild));
}
}  // namespace Consumer
