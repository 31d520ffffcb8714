#pragma once
// What push sends its requests through. Qt Network (and the TLS library it
// loads) lives in a plugin, loaded at the first push only: a Klaxor that
// pushes nothing never maps it.

#include "core/said.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

namespace klaxor {

// The most of an answer read; the rest is not waited for.
inline constexpr qint64 kMaxAnswer = qint64{64} * 1024;
// No answer, but one may come if asked again: refused, reset, unreachable.
inline constexpr int kPushTransient = -1;

// One request, as it goes out.
struct PushRequest {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Sends requests. Plain C++, so that nothing of the programs' own code
// needs to be visible to the plugin.
class PushTransport {
public:
    // status: the HTTP status, 0 when none came, kPushTransient when the
    // connection was refused or broke before an answer; error: why not,
    // when it failed.
    using Done = std::function<void(int status, const QString &error)>;
    virtual ~PushTransport() = default;
    // A POST of the request; done is called once, from the event loop,
    // after an abort() too (never from within post()). No redirect is
    // followed (it could carry a token to another host), and HTTPS checks
    // the peer against the system's certificates.
    virtual quint64 post(const PushRequest &request, Done done) = 0;
    virtual void abort(quint64 id) = 0;
};

class PushTransportFactory {
public:
    virtual ~PushTransportFactory() = default;
    virtual PushTransport *create() = 0;
};

// The transport from the plugin (core/plugins.h); nullptr, with why (the
// file and what is wrong), when it cannot be loaded.
std::unique_ptr<PushTransport> loadPushTransport(Phrase *why);

}  // namespace klaxor

#define KLAXOR_PUSH_IID "org.klaxor.Push/1"
Q_DECLARE_INTERFACE(klaxor::PushTransportFactory, KLAXOR_PUSH_IID)
