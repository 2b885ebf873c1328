#pragma once

#include "rapsend/RapsendForm.h"

#include <QMainWindow>
#include <QString>

#include <string>

// The report sender's window. It is never shown: it holds the values of the
// command line, sends the report and parents the failure box.
class Rapsend : public QMainWindow {
    Q_OBJECT

public:
    Rapsend();
    ~Rapsend() override;

    // Fills the members from the joined command line.
    void ParseArgs(const QString& text);

    // Collects and sends the report; false after the failure box.
    bool SendRPT();

private:
    void ShowFailure(const QString& details);

    Ui::RapsendClass ui;
    QString dir;
    QString upload;
    std::string ver;
    std::string nat;
    std::string userID;
    std::string charID;
    std::string comment;
};
