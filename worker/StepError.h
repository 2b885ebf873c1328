#pragma once

#include <QString>

#include <exception>

// The error text a step raises; the caller that catches it writes it as its
// error line (or fails quietly where the caller wants no line).
class StepError : public std::exception {
public:
    explicit StepError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString& Text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};
