#pragma once

#include <QProcess>
#include <QString>

// The publisher program serving one folder on 127.0.0.1 for the length of the
// bench; stopped when the object goes.
class PublisherServer {
public:
    explicit PublisherServer(const QString& root);
    ~PublisherServer();
    PublisherServer(const PublisherServer&) = delete;
    PublisherServer& operator=(const PublisherServer&) = delete;

    // "http://127.0.0.1:<port>/", empty when the server did not start.
    const QString& BaseUrl() const { return baseUrl_; }

private:
    QProcess process_;
    QString baseUrl_;
};
