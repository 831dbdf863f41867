#pragma once

#include <QLineEdit>
#include <QValidator>
#include <functional>

class VNModelPresetControl;

// The rule every preset and template name field of the editor shares: at most 16
// characters (11 for routing templates), printable ASCII from the space to the
// tilde except "$" and "/". An edit that would break it is refused and the text
// before it stays, so a stray character never costs the user what was typed.
class PresetNameValidator : public QValidator {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 16;
    static constexpr int kTemplateMaxLength = 11;
    explicit PresetNameValidator(QObject* parent = nullptr, int maxLength = kMaxLength)
        : QValidator(parent)
        , m_maxLength(maxLength)
    {
    }

    static bool allowedChar(QChar c);
    // A name that may be sent: not empty, within the length, allowed characters only.
    static bool acceptable(const QString& name, int maxLength = kMaxLength);

    State validate(QString& input, int& pos) const override;

    // Applies the rule to a field: the validator and the length limit.
    static void install(QLineEdit* field, int maxLength = kMaxLength);

private:
    int m_maxLength;
};

// The tool bar's name field: renames the preset that was current when editing
// began. Enter and focus loss commit; a commit whose preset is no longer current
// is dropped, an empty name is refused with the error toast.
class PresetNameField : public QLineEdit {
    Q_OBJECT
public:
    explicit PresetNameField(VNModelPresetControl& control, QWidget* parent = nullptr);

    // The preset's name; a field being edited keeps the user's text.
    void showName(const QString& name);

    enum class Outcome { Renamed, Unchanged, Refused, Dropped };
    Outcome commit(bool byEnter);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void beginEditing();
    // Cursor home, so the name's start is what shows.
    void showStart();

    VNModelPresetControl& m_control;
    int m_editingIndex = -1;
};
