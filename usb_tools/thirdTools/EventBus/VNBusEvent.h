#pragma once

#include <QString>

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

// One object fired on GlobalEventBus, with its runtime type kept so that a
// subscription for one type never sees another. Copies share the fired value.
class VNBusEvent
{
public:
    template <class T>
    static VNBusEvent make(T value)
    {
        return VNBusEvent(typeid(T), std::make_shared<const T>(std::move(value)));
    }

    std::type_index type() const { return m_type; }

    template <class T>
    bool is() const
    {
        return m_type == std::type_index(typeid(T));
    }

    // The fired value when it is a T, else null.
    template <class T>
    const T* as() const
    {
        return is<T>() ? static_cast<const T*>(m_value.get()) : nullptr;
    }

    bool isText() const { return is<QString>(); }
    QString text() const { return isText() ? *as<QString>() : QString(); }

private:
    VNBusEvent(std::type_index type, std::shared_ptr<const void> value)
        : m_type(type), m_value(std::move(value))
    {
    }

    std::type_index m_type;
    std::shared_ptr<const void> m_value;
};
