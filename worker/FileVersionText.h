#pragma once

#include <QFileInfo>
#include <QString>

// The file version of a program file as "a.b.c.d", or an empty text when the
// file is missing or carries no version.
QString GetFileVersionText(const QFileInfo& file);
