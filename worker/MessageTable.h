#pragma once

#include <QString>

// The user text for a message id: an override loaded from the multilingual
// text file when there is one, else the built-in Korean text for ids 0 to 61,
// else an empty text.
QString GetMessageText(unsigned id);

// Replaces the overrides with the texts of a multilingual text file
// (root <multilingualtext>, children <text id="" string=""/>). Answers false
// when the file cannot be read or a <text> lacks an attribute; the entries
// read before that stay. Call it before any worker or window exists.
bool LoadMultilingualText(const QString& path);
