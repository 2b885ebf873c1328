#include "ClientWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ClientWindow::ClientWindow(const StartRecord& record, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sampleClient"));
    setWindowTitle(QStringLiteral("TAVRO 2 (sample game)"));
    setFixedSize(460, 300);
    setStyleSheet(QStringLiteral(
        "#sampleClient { background: #1d2230; }"
        "QLabel { color: #e8ecf4; }"
        "QLabel#title { color: #f3b34a; font-size: 20px; font-weight: bold; }"
        "QListWidget { background: #121620; color: #c9d3e6; border: 1px solid #3a4560;"
        " border-radius: 4px; font-family: monospace; }"
        "QPushButton { background: #2f3a55; color: #e8ecf4; border: 1px solid #4a5a80;"
        " border-radius: 4px; padding: 4px 18px; }"
        "QPushButton:hover { background: #3b4a6c; }"));

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("TAVRO 2"), this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    layout->addWidget(
        new QLabel(QStringLiteral("Sample game client, version %1")
                       .arg(record.version.isEmpty() ? QStringLiteral("unknown") : record.version),
                   this));
    const qsizetype count = record.arguments.size();
    layout->addWidget(new QLabel(count == 1
                                     ? QStringLiteral("Started with 1 argument:")
                                     : QStringLiteral("Started with %1 arguments:").arg(count),
                                 this));
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("arguments"));
    for (const QString& argument : record.arguments)
        list->addItem(argument);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(list, 1);
    auto* quit = new QPushButton(QStringLiteral("Quit"), this);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(quit, 0, Qt::AlignRight);
}
