#pragma once

#include <QIcon>
#include <QList>
#include <QMessageBox>
#include <QString>

#include <utility>

class QWidget;

namespace appkit {

// One button of a box: a standard button (its own text unless `text` is
// given), or a button of ours with a text and a role.
struct BoxButton {
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::ActionRole;
    QMessageBox::StandardButton standard = QMessageBox::NoButton;

    static BoxButton Action(const QString& text) { return {text, QMessageBox::ActionRole}; }
    static BoxButton Standard(QMessageBox::StandardButton button, const QString& text = {}) {
        return {text, QMessageBox::InvalidRole, button};
    }
};

// Everything a window says with one box.
struct BoxRequest {
    QWidget* parent = nullptr;
    QIcon windowIcon;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    QString detailedText;
    QList<BoxButton> buttons;
};

// A box: where it shows, its icon, title, text and buttons; informative and
// detailed texts and the window icon are set on the result where a box has
// them.
inline BoxRequest MakeBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                          const QString& text, QList<BoxButton> buttons) {
    BoxRequest request;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = std::move(buttons);
    return request;
}

// The player's answer: the index of the chosen button in the request (-1 when
// the box was closed without one) and, for a standard button, its value.
struct BoxAnswer {
    int index = -1;
    QMessageBox::StandardButton standard = QMessageBox::NoButton;

    bool operator==(const BoxAnswer&) const = default;
};

// Every box the installer and launcher show goes through this interface, so
// that tests can answer them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally and returns the chosen button.
    virtual BoxAnswer Show(const BoxRequest& request) = 0;
};

// The real boxes: a QMessageBox per request, run with exec().
class QtMessageBoxes final : public MessageBoxes {
public:
    BoxAnswer Show(const BoxRequest& request) override;
};

} // namespace appkit
