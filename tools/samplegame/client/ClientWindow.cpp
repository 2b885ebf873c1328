/*
 * Builds the sample client's single fixed-size window from a StartRecord: a styled title, the
 * version line, an argument count, a read-only list of the arguments and a Quit button that closes
 * the window. Every child widget is parented to the window, so Qt deletes them with it.
 */
#include "ClientWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ClientWindow::ClientWindow(const StartRecord& record, QWidget* parent) : QWidget(parent) {
    // The stylesheet's #sampleClient selector matches this object name, so renaming it loses the
    // panel background.
    setObjectName(QStringLiteral("sampleClient"));
    setWindowTitle(QStringLiteral("TAVRO 2 (sample game)"));
    setFixedSize(460, 300);
    // The launcher's family: dark brown panel, orange accents.
    setStyleSheet(QStringLiteral(
        "#sampleClient { background: #2b2219; }"
        "QLabel { color: #e9dfd2; }"
        "QLabel#title { color: #ff7a1a; font-size: 20px; font-weight: bold; }"
        "QListWidget { background: #1d1711; color: #d8cbbb; border: 1px solid #4d3d2c;"
        " border-radius: 4px; font-family: monospace; }"
        "QPushButton { background: #e8680f; color: #ffffff; border: none;"
        " border-radius: 4px; padding: 5px 20px; font-weight: bold; }"
        "QPushButton:hover { background: #ff7a1a; }"
        "QPushButton:pressed { background: #c85a0d; }"));

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("TAVRO 2"), this);
    // This name is what the QLabel#title rule matches, which gives the label its orange heading
    // style.
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    layout->addWidget(
        new QLabel(QStringLiteral("Sample game client, version %1")
                       .arg(record.version.isEmpty() ? QStringLiteral("unknown") : record.version),
                   this));
    const qsizetype count = record.arguments.size();
    // Only exactly one argument takes the singular wording; zero reads "Started with 0
    // arguments:".
    layout->addWidget(new QLabel(count == 1
                                     ? QStringLiteral("Started with 1 argument:")
                                     : QStringLiteral("Started with %1 arguments:").arg(count),
                                 this));
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("arguments"));
    for (const QString& argument : record.arguments)
        list->addItem(argument);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Stretch factor 1 gives the list all spare height, so the label rows and the button keep
    // their natural size.
    layout->addWidget(list, 1);
    auto* quit = new QPushButton(QStringLiteral("Quit"), this);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(quit, 0, Qt::AlignRight);
}
