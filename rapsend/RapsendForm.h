#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

namespace Ui {

// The report sender's window form. The window is never shown; it only
// parents the failure box.
class RapsendClass {
public:
    QMenuBar* menuBar = nullptr;
    QToolBar* mainToolBar = nullptr;
    QWidget* centralWidget = nullptr;
    QStatusBar* statusBar = nullptr;

    void setupUi(QMainWindow* window) {
        if (window->objectName().isEmpty())
            window->setObjectName("RapsendClass");
        window->resize(600, 400);
        menuBar = new QMenuBar(window); // owned by the window, like every child below
        menuBar->setObjectName("menuBar");
        window->setMenuBar(menuBar);
        mainToolBar = new QToolBar(window);
        mainToolBar->setObjectName("mainToolBar");
        window->addToolBar(mainToolBar);
        centralWidget = new QWidget(window);
        centralWidget->setObjectName("centralWidget");
        window->setCentralWidget(centralWidget);
        statusBar = new QStatusBar(window);
        statusBar->setObjectName("statusBar");
        window->setStatusBar(statusBar);
        retranslateUi(window);
        QMetaObject::connectSlotsByName(window);
    }

    void retranslateUi(QMainWindow* window) {
        window->setWindowTitle(QCoreApplication::translate("RapsendClass", "Rapsend"));
    }
};

} // namespace Ui
