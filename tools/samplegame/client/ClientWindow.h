#pragma once

#include "StartRecord.h"

#include <QWidget>

// The sample game's only window: its name, the version the client carries
// and the arguments it was started with.
class ClientWindow : public QWidget {
    Q_OBJECT

public:
    explicit ClientWindow(const StartRecord& record, QWidget* parent = nullptr);
};
