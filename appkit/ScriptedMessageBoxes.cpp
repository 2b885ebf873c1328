/*
 * Records each requested box and answers it from a queue of scripted answers, without showing
 * anything. Show turns a request into a BoxRecord, stores it, passes it to the Recorded hook, and
 * only then pops the front answer and matches it to a button. An answer matches by "#index", by
 * the shown text, or by a standard button's enum name. RecordingMessageBoxes overrides the hook to
 * append each record as a JSON line to a file. MakeMessageBoxes picks that class in test builds
 * when the environment names a file, and the real boxes otherwise.
 */
#include "appkit/ScriptedMessageBoxes.h"

#include "appkit/AppkitLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QWidget>

namespace appkit {

namespace {

// Qt's meta-enum turns a standard button into its enumerator key, so QMessageBox::Retry gives
// "Retry".
QString StandardName(QMessageBox::StandardButton button) {
    return QString::fromLatin1(
        QMetaEnum::fromType<QMessageBox::StandardButtons>().valueToKey(button));
}

// A standard button with no text of ours is known by its enum name, both in the record and when
// matching answers; a text of ours wins even on a standard button.
QString ButtonText(const BoxButton& button) {
    if (button.standard != QMessageBox::NoButton && button.text.isEmpty())
        return StandardName(button.standard);
    return button.text;
}

// Enumerator names for the JSON record; any value not listed here falls to the default.
QString RoleName(QMessageBox::ButtonRole role) {
    switch (role) {
    case QMessageBox::AcceptRole:
        return QStringLiteral("AcceptRole");
    case QMessageBox::RejectRole:
        return QStringLiteral("RejectRole");
    case QMessageBox::DestructiveRole:
        return QStringLiteral("DestructiveRole");
    case QMessageBox::ActionRole:
        return QStringLiteral("ActionRole");
    case QMessageBox::HelpRole:
        return QStringLiteral("HelpRole");
    case QMessageBox::YesRole:
        return QStringLiteral("YesRole");
    case QMessageBox::NoRole:
        return QStringLiteral("NoRole");
    case QMessageBox::ResetRole:
        return QStringLiteral("ResetRole");
    case QMessageBox::ApplyRole:
        return QStringLiteral("ApplyRole");
    default:
        break;
    }
    return QStringLiteral("InvalidRole");
}

// Returns the index of the chosen button, or -1. With three buttons, "#2" gives 2, while "#3" or
// "#x" gives -1. Other answers are compared with each button's text and then its enum name, and
// the first match wins, so duplicate texts resolve to the lower index.
int MatchAnswer(const QString& answer, const BoxRequest& request) {
    if (answer.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        // mid(1) drops the '#'; a button whose own text begins with '#' can therefore be picked
        // only by index.
        const int index = answer.mid(1).toInt(&ok);
        return ok && index >= 0 && index < request.buttons.size() ? index : -1;
    }
    for (int i = 0; i < request.buttons.size(); ++i) {
        const BoxButton& button = request.buttons[i];
        if (ButtonText(button) == answer ||
            (button.standard != QMessageBox::NoButton && StandardName(button.standard) == answer))
            return i;
    }
    return -1;
}

// Scripted boxes of a program run by a test: every box goes to a file.
class RecordingMessageBoxes final : public ScriptedMessageBoxes {
public:
    RecordingMessageBoxes(const QStringList& answers, const QString& recordPath)
        : ScriptedMessageBoxes(answers), recordPath_(recordPath) {}

protected:
    // The file is opened anew and appended to for each box, so earlier lines are kept; when it
    // cannot be opened, this only logs, and the box is still answered.
    void Recorded(const BoxRecord& record) override {
        QFile file(recordPath_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            qCWarning(lcAppkit) << "cannot record a box in" << recordPath_ << file.errorString();
            return;
        }
        // Compact JSON has no line breaks, so each box takes exactly one line.
        file.write(record.ToJson() + '\n');
    }

private:
    const QString recordPath_;
};

} // namespace

// Keeps only whether there is a parent and its object name, not the pointer, so a record can
// outlive the parent window; button texts go through ButtonText, so standard buttons get their
// enum name.
BoxRecord BoxRecord::Of(const BoxRequest& request) {
    BoxRecord record;
    record.hasParent = request.parent != nullptr;
    record.parentName = request.parent != nullptr ? request.parent->objectName() : QString();
    record.hasWindowIcon = !request.windowIcon.isNull();
    record.windowIcon = request.windowIcon;
    record.icon = request.icon;
    record.title = request.title;
    record.text = request.text;
    record.informativeText = request.informativeText;
    record.detailedText = request.detailedText;
    for (const BoxButton& button : request.buttons) {
        record.buttonTexts << ButtonText(button);
        record.buttonRoles << button.role;
    }
    return record;
}

QByteArray BoxRecord::ToJson() const {
    QJsonArray buttons;
    for (const QString& text : buttonTexts)
        buttons.append(text);
    QJsonArray roles;
    for (QMessageBox::ButtonRole role : buttonRoles)
        roles.append(RoleName(role));
    const QJsonObject object{
        {QStringLiteral("hasParent"), hasParent},
        {QStringLiteral("parent"), parentName},
        {QStringLiteral("windowIcon"), hasWindowIcon},
        {QStringLiteral("icon"),
         QString::fromLatin1(QMetaEnum::fromType<QMessageBox::Icon>().valueToKey(icon))},
        {QStringLiteral("title"), title},
        {QStringLiteral("text"), text},
        {QStringLiteral("informativeText"), informativeText},
        {QStringLiteral("detailedText"), detailedText},
        {QStringLiteral("buttons"), buttons},
        {QStringLiteral("roles"), roles},
    };
    // Compact form, one line; the icon is written as its Icon enumerator key.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The answers are used in the order given, the first for the first box.
ScriptedMessageBoxes::ScriptedMessageBoxes(const QStringList& answers)
    : answers_(answers.begin(), answers.end()) {}

// Each box consumes at most one answer, even one that matches no button, so a wrong answer is not
// carried on to the next box.
BoxAnswer ScriptedMessageBoxes::Show(const BoxRequest& request) {
    const BoxRecord record = BoxRecord::Of(request);
    shown_.append(record);
    Recorded(record);
    int index = -1;
    if (!answers_.empty()) {
        index = MatchAnswer(answers_.front(), request);
        answers_.pop_front();
    }
    if (index < 0) {
        ++unanswered_;
        // The default answer stands for a box closed without a button.
        return {};
    }
    // MatchAnswer has already checked the index against the button count, so this lookup stays in
    // range.
    return {index, request.buttons[index].standard};
}

std::unique_ptr<MessageBoxes> MakeMessageBoxes() {
#ifdef TAVRO_TEST_BUILD
    // Scripted boxes only when this variable is non-empty; answers "a|b" become two answers.
    const QString recordPath = qEnvironmentVariable("TAVRO_TEST_BOXES");
    if (!recordPath.isEmpty()) {
        const QString answers = qEnvironmentVariable("TAVRO_TEST_BOX_ANSWERS");
        // An empty answers variable gives an empty list, not a list of one empty answer as split
        // would return.
        return std::make_unique<RecordingMessageBoxes>(
            answers.isEmpty() ? QStringList() : answers.split(QLatin1Char('|')), recordPath);
    }
#endif
    // Outside test builds, or without the variable, the real Qt boxes.
    return std::make_unique<QtMessageBoxes>();
}

} // namespace appkit
