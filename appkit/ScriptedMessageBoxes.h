#pragma once

#include "appkit/MessageBoxes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

namespace appkit {

// A box as it was asked for, without its parent pointer.
struct BoxRecord {
    bool hasParent = false;
    QString parentName; // object name of the parent window, empty without one
    bool hasWindowIcon = false;
    QIcon windowIcon;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    QString detailedText;
    QStringList buttonTexts; // standard buttons without a text of ours: their enum name
    QList<QMessageBox::ButtonRole> buttonRoles;

    static BoxRecord Of(const BoxRequest& request);
    // One line of JSON.
    QByteArray ToJson() const;
};

// Boxes for tests: each box takes the next scripted answer and is recorded;
// nothing is shown. An answer names a button by its text (or a standard
// button's enum name, e.g. "Retry"), or by its index as "#0", "#1"...
// With no answer left, or an answer that matches no button, the box is
// answered as closed without a button (index -1) and marked unanswered.
class ScriptedMessageBoxes : public MessageBoxes {
public:
    ScriptedMessageBoxes() = default;
    explicit ScriptedMessageBoxes(const QStringList& answers);

    void Script(const QString& answer) { answers_.push_back(answer); }
    BoxAnswer Show(const BoxRequest& request) override;

    const QList<BoxRecord>& Shown() const { return shown_; }
    // Boxes that found no matching answer.
    int Unanswered() const { return unanswered_; }

protected:
    virtual void Recorded(const BoxRecord&) {}

private:
    std::deque<QString> answers_;
    QList<BoxRecord> shown_;
    int unanswered_ = 0;
};

// The boxes a program uses: the real ones, or in a test build, when
// TAVRO_TEST_BOXES names a file, scripted ones that append each box as a JSON
// line to that file and take their answers from TAVRO_TEST_BOX_ANSWERS
// (answers separated by "|", see ScriptedMessageBoxes).
std::unique_ptr<MessageBoxes> MakeMessageBoxes();

} // namespace appkit
